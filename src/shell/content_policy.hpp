#pragma once
#include <string>
#include <string_view>

namespace tarsel::shell {

// The page's content security policy; `service_origin` is the platform service origin
// ("https://host[:port]"), allowed for https and wss connections.
std::string content_security_policy(std::string_view service_origin);

// The platform origin in force: TARSEL_PLATFORM_ORIGIN from the environment when set
// (local development and tests), else the build setting.
std::string platform_origin();

}  // namespace tarsel::shell

#pragma once
#include <string>
#include <string_view>

namespace tarsel::shell {

// The page's content security policy; `service_origin` is the platform service origin
// ("https://host[:port]"), allowed for https and wss connections. A service on this machine
// ("http://127.0.0.1:port", localhost, [::1]) may also be plain http and ws: nothing leaves
// the machine. Any other http origin is still only allowed over https and wss.
std::string content_security_policy(std::string_view service_origin);

// The platform origin in force: TARSEL_PLATFORM_ORIGIN from the environment when set
// (local development and tests), else the build setting.
std::string platform_origin();

}  // namespace tarsel::shell

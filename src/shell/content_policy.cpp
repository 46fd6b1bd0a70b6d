#include "shell/content_policy.hpp"

#include <cstdlib>

#include "build_config.hpp"

namespace tarsel::shell {

std::string content_security_policy(std::string_view service_origin) {
    std::string host(service_origin);
    if (auto scheme = host.find("://"); scheme != std::string::npos) host.erase(0, scheme + 3);
    while (!host.empty() && host.back() == '/') host.pop_back();
    const std::string https = "https://" + host;
    const std::string wss = "wss://" + host;
    return "default-src 'self'; "
           "script-src 'self' 'wasm-unsafe-eval'; "
           "style-src 'self' 'unsafe-inline'; "
           "img-src 'self' data: blob: asset: https://asset.localhost; "
           "font-src 'self' data:; "
           "connect-src 'self' ipc: http://ipc.localhost https://ipc.localhost " +
           https + " " + wss +
           "; "
           "frame-src http: https:; "
           "worker-src 'self' blob:; "
           "child-src 'self' blob:; "
           "object-src 'none'; "
           "base-uri 'self'";
}

std::string platform_origin() {
    const char* env = std::getenv("TARSEL_PLATFORM_ORIGIN");
    return (env && *env) ? env : build::kPlatformOrigin;
}

}  // namespace tarsel::shell

/*
 * Builds the page's content security policy string. It allows connections to one service origin,
 * over http and ws only when that origin is an http loopback host. It also picks the service
 * origin from the environment or the build setting.
 */
#include "shell/content_policy.hpp"

#include <cstdlib>

#include "build_config.hpp"

namespace tarsel::shell {
namespace {

bool is_loopback_host(std::string_view host) {
    if (host.starts_with("[::1]"))
        host.remove_prefix(5);
    else if (host.starts_with("127.0.0.1"))
        host.remove_prefix(9);
    else if (host.starts_with("localhost"))
        host.remove_prefix(9);
    else
        return false;
    return host.empty() || host.front() == ':';
}

}  // namespace

std::string content_security_policy(std::string_view service_origin) {
    std::string host(service_origin);
    std::string scheme;
    if (auto end = host.find("://"); end != std::string::npos) {
        scheme = host.substr(0, end);
        host.erase(0, end + 3);
    }
    while (!host.empty() && host.back() == '/') host.pop_back();
    const bool plain = scheme == "http" && is_loopback_host(host);
    const std::string web = (plain ? "http://" : "https://") + host;
    const std::string socket = (plain ? "ws://" : "wss://") + host;
    return "default-src 'self'; "
           "script-src 'self' 'wasm-unsafe-eval'; "
           "style-src 'self' 'unsafe-inline'; "
           "img-src 'self' data: blob: asset: https://asset.localhost; "
           "font-src 'self' data:; "
           "connect-src 'self' ipc: http://ipc.localhost https://ipc.localhost " +
           web + " " + socket +
           "; "
           "frame-src http: https:; "
           "worker-src 'self' blob:; "
           "child-src 'self' blob:; "
           "object-src 'none'; "
           "base-uri 'self'";
}

std::string platform_origin() {
    const char* env = std::getenv("TARSEL_PLATFORM_ORIGIN");
    // An unset or empty variable falls back to the build setting.
    return (env && *env) ? env : build::kPlatformOrigin;
}

}  // namespace tarsel::shell

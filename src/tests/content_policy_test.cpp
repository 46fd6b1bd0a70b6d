/*
 * Checks three pure functions: content_security_policy, which builds a fixed policy text where
 * only the connect-src list depends on the service origin; platform_origin, which reads
 * TARSEL_PLATFORM_ORIGIN and falls back to build::kPlatformOrigin; and content_type_for, which
 * picks a MIME type from a path's last extension. The cases are independent. The only shared state
 * is the environment variable, which the origin test sets per case through test::ScopedEnv. Each
 * table case runs under SCOPED_TRACE, so a failure names its input.
 */
#include "shell/content_policy.hpp"

#include <gtest/gtest.h>

#include "build_config.hpp"
#include "host_test_support.hpp"
#include "shell/content_types.hpp"

namespace tarsel::shell {
namespace {

TEST(ContentPolicy, AllowsTheServiceOriginForHttpsAndWssOnly) {
    // Every directive is constant except connect-src, which ends with the service host and port,
    // listed once as https and once as wss.
    const std::string expected =
        "default-src 'self'; "
        "script-src 'self' 'wasm-unsafe-eval'; "
        "style-src 'self' 'unsafe-inline'; "
        "img-src 'self' data: blob: asset: https://asset.localhost; "
        "font-src 'self' data:; "
        "connect-src 'self' ipc: http://ipc.localhost https://ipc.localhost "
        "https://platform.example.test:8443 wss://platform.example.test:8443; "
        "frame-src http: https:; "
        "worker-src 'self' blob:; "
        "child-src 'self' blob:; "
        "object-src 'none'; "
        "base-uri 'self'";
    EXPECT_EQ(content_security_policy("https://platform.example.test:8443"), expected);
    // The scheme given is not copied through, and a trailing slash is not part of the host.
    EXPECT_EQ(content_security_policy("http://platform.example.test:8443/"), expected);
}

TEST(ContentPolicy, AllowsPlainHttpOnlyForAServiceOnThisMachine) {
    struct Case {
        const char* origin;
        const char* allowed;
    };
    const Case cases[] = {
        {"http://127.0.0.1:4100", "http://127.0.0.1:4100 ws://127.0.0.1:4100;"},
        {"http://localhost:4100/", "http://localhost:4100 ws://localhost:4100;"},
        {"http://[::1]:4100", "http://[::1]:4100 ws://[::1]:4100;"},
        {"http://localhost", "http://localhost ws://localhost;"},
        {"https://127.0.0.1:4100", "https://127.0.0.1:4100 wss://127.0.0.1:4100;"},
        // Names that only start like a loopback host are somewhere else.
        {"http://localhost.example.test", "https://localhost.example.test wss://localhost.example.test;"},
        {"http://127.0.0.1.example.test:80", "https://127.0.0.1.example.test:80 wss://127.0.0.1.example.test:80;"},
        {"http://10.0.0.5:4100", "https://10.0.0.5:4100 wss://10.0.0.5:4100;"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.origin);
        // The search text starts with the last fixed ipc entry and ends with ";". A match
        // therefore proves the two origin entries come right after the ipc entries and close the
        // connect-src list.
        EXPECT_NE(content_security_policy(c.origin)
                      .find(std::string("https://ipc.localhost ") + c.allowed),
                  std::string::npos)
            << content_security_policy(c.origin);
    }
}

// A non-empty value wins. Unset and empty both fall back to the build default.
TEST(ContentPolicy, PlatformOriginComesFromTheEnvironmentWhenSet) {
    struct Case {
        std::optional<std::string> env;
        std::string expected;
    };
    const Case cases[] = {
        {"http://127.0.0.1:4100", "http://127.0.0.1:4100"},
        {std::nullopt, build::kPlatformOrigin},
        {"", build::kPlatformOrigin},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.env.value_or("(unset)"));
        // env is declared inside the loop, so each case sets, or for nullopt clears, the variable
        // just before its own platform_origin call.
        test::ScopedEnv env("TARSEL_PLATFORM_ORIGIN", c.env);
        EXPECT_EQ(platform_origin(), c.expected);
    }
}

// Only the final extension of the last path segment counts. "/archive.tar.gz" and
// "/notes.html.bak" end in unmapped extensions, "/assets.js/data" has its dot only in a directory
// name, and "/LICENSE" and "" have none. All of these fall back to application/octet-stream. The
// ".map" extension maps to application/json.
TEST(ContentTypes, ComeFromTheExtension) {
    struct Case {
        const char* path;
        const char* type;
    };
    const Case cases[] = {
        {"/index.html", "text/html"},
        {"/assets/index-3f2a.js", "text/javascript"},
        {"/assets/worker.mjs", "text/javascript"},
        {"/assets/app.css", "text/css"},
        {"/manifest.json", "application/json"},
        {"/assets/index.js.map", "application/json"},
        {"/logo.svg", "image/svg+xml"},
        {"/a.png", "image/png"},
        {"/a.jpg", "image/jpeg"},
        {"/a.jpeg", "image/jpeg"},
        {"/a.gif", "image/gif"},
        {"/a.webp", "image/webp"},
        {"/favicon.ico", "image/x-icon"},
        {"/f.woff2", "font/woff2"},
        {"/f.woff", "font/woff"},
        {"/f.ttf", "font/ttf"},
        {"/m.wasm", "application/wasm"},
        {"/robots.txt", "text/plain"},
        {"/LICENSE", "application/octet-stream"},
        {"/assets.js/data", "application/octet-stream"},
        {"/archive.tar.gz", "application/octet-stream"},
        {"/notes.html.bak", "application/octet-stream"},
        {"", "application/octet-stream"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(content_type_for(c.path), c.type);
    }
}

}  // namespace
}  // namespace tarsel::shell

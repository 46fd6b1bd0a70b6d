#include <gtest/gtest.h>

#include "shell/ipc_bridge.hpp"

namespace tarsel::shell {
namespace {

TEST(OriginOf, IsSchemeHostAndPortLowerCased) {
    struct Case {
        const char* url;
        const char* origin;
    };
    const Case cases[] = {
        {"tarsel://localhost/index.html", "tarsel://localhost"},
        {"tarsel://localhost", "tarsel://localhost"},
        {"TARSEL://LOCALHOST/x", "tarsel://localhost"},
        {"http://127.0.0.1:8080/a?b", "http://127.0.0.1:8080"},
        {"http://127.0.0.1:8080?b", "http://127.0.0.1:8080"},
        {"http://127.0.0.1:8080#/route", "http://127.0.0.1:8080"},
        {"tarsel://localhost@evil.com/", ""},
        {"tarsel://user:pw@localhost/", ""},
        {"about:blank", ""},
        {"://localhost/", ""},
        {"", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        EXPECT_EQ(origin_of(c.url), c.origin);
    }
}

}  // namespace
}  // namespace tarsel::shell

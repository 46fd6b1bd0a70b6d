#include "app/main_navigation.hpp"

#include <gtest/gtest.h>

namespace tarsel::app {
namespace {

TEST(MainNavigation, ResponsesThatWouldLeaveThePageOrDownloadAreStopped) {
    struct Case {
        const char* uri;
        bool main_frame;
        bool showable;
        bool app_page;
        MainResponse expected;
    };
    using enum MainResponse;
    // clang-format off
    const Case cases[] = {
        {"tarsel://localhost/index.html",   true,  true,  true,  Show},
        {"http://127.0.0.1:1420/",          true,  true,  true,  Show},         // the trusted dev page
        {"https://example.invalid/a?b=1",   true,  true,  false, OpenOutside},  // link, top.location, redirect
        {"HTTP://example.invalid/",         true,  true,  false, OpenOutside},
        {"file:///etc/passwd",              true,  true,  false, Refuse},       // not for the browser either
        {"data:text/html,<b>x</b>",         true,  true,  false, Refuse},
        {"https://example.invalid/a b",     true,  true,  false, Refuse},       // not a plain link
        {"http://127.0.0.1:8000/preview",   false, true,  false, Show},         // a framed preview moves on
        {"https://example.invalid/report.zip", true,  false, false, Refuse},    // downloads, from anywhere
        {"https://example.invalid/report.zip", false, false, false, Refuse},
        {"tarsel://localhost/data.bin",     true,  false, true,  Refuse},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.uri) + (c.main_frame ? " main" : " framed"));
        EXPECT_EQ(main_window_response(c.uri, c.main_frame, c.showable, c.app_page), c.expected);
    }
}

TEST(MainNavigation, OnlyADevelopmentPageOnThisMachineIsTrusted) {
    for (const char* url :
         {"http://localhost:1420", "http://LOCALHOST:1420/index.html", "https://localhost",
          "http://127.0.0.1:5173/", "http://127.8.9.10", "http://[::1]:1420/"}) {
        EXPECT_EQ(dev_url_problem(url), "") << url;
    }
    for (const char* url :
         {"http://example.invalid:1420", "http://127.0.0.1.example.invalid/",
          "http://localhost:1420@example.invalid/", "http://user@localhost:1420/",
          "http://128.0.0.1/", "http://10.0.0.1:1420", "http://[::2]/", "http://0.0.0.0:1420",
          "file:///tmp/index.html", "ftp://localhost/", "localhost:1420", "", "not a url"}) {
        EXPECT_NE(dev_url_problem(url), "") << url;
    }
    EXPECT_EQ(dev_url_problem("http://192.168.1.2:1420"),
              "only a page on this machine (localhost, 127.0.0.0/8 or [::1]) may be trusted");
}

}  // namespace
}  // namespace tarsel::app

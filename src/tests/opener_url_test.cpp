#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "plugins/opener_plugin.hpp"
#include "shell/command_registry.hpp"

namespace tarsel::plugins {
namespace {

struct Case {
    std::string url;
    std::optional<std::string> link;  // what is handed to the desktop; nullopt: refused
};

class OpenerLinks : public ::testing::TestWithParam<Case> {};

TEST_P(OpenerLinks, AcceptsOnlyWellFormedLinksOfTheFourSchemes) {
    const Case& c = GetParam();
    EXPECT_EQ(openable_url(c.url), c.link);
}

INSTANTIATE_TEST_SUITE_P(
    Table, OpenerLinks,
    ::testing::Values(
        Case{"mailto:dev@example.com?subject=Hi%20there",
             "mailto:dev@example.com?subject=Hi%20there"},
        Case{"tel:+1-555-0100", "tel:+1-555-0100"},
        Case{"http://example.com/a?b=1#c", "http://example.com/a?b=1#c"},
        Case{"https://[::1]:8443/", "https://[::1]:8443/"},
        // The scheme in any case; handlers are registered in lower case.
        Case{"HTTP://X", "http://X"}, Case{"MailTo:a@b.c", "mailto:a@b.c"},
        Case{"file:///etc/passwd", std::nullopt}, Case{"javascript:alert(1)", std::nullopt},
        Case{"data:text/html,<script>alert(1)</script>", std::nullopt},
        Case{"tarsel://localhost/index.html", std::nullopt}, Case{"ftp://x", std::nullopt},
        Case{"smb://host/share", std::nullopt}, Case{"http:/x", std::nullopt},
        Case{"https:x", std::nullopt}, Case{"https://", std::nullopt},
        Case{"https:///path", std::nullopt}, Case{"mailto:", std::nullopt},
        Case{" https://x", std::nullopt}, Case{"https://x\n", std::nullopt},
        Case{"https://x/\r\nInjected: 1", std::nullopt}, Case{"https://x/a b", std::nullopt},
        Case{std::string("https://x/\0y", 11), std::nullopt}, Case{"https://x/\x7f", std::nullopt},
        // Read as host "x" by browsers and as host "evil" by URI parsers.
        Case{"https://x\\@evil/", std::nullopt}, Case{"https://x/%zz", std::nullopt},
        Case{"https://ex.com/K\xc3\xb6ln", std::nullopt}, Case{"example.com", std::nullopt},
        Case{"//example.com/x", std::nullopt}, Case{"", std::nullopt}),
    [](const ::testing::TestParamInfo<Case>& info) { return "case" + std::to_string(info.index); });

TEST(OpenerScope, WebUrlsAreHttpAndHttpsOnly) {
    EXPECT_EQ(web_url("HTTPS://example.com/"), "https://example.com/");
    EXPECT_EQ(web_url("mailto:a@b.c"), std::nullopt);
    EXPECT_EQ(web_url("tel:+15550100"), std::nullopt);
}

// A refusal happens while the arguments are read, before anything is launched, and the
// message names the URL with its control characters visible.
TEST(OpenerScope, RefusalNamesTheUrlBeforeAnythingRuns) {
    shell::CommandRegistry registry;
    register_opener_plugin(registry);
    const struct {
        const char* command;
        const char* arg;
    } commands[] = {{"plugin:opener|open_url", "url"}, {"plugin:shell|open", "path"}};
    for (const auto& c : commands) {
        const shell::Json args{{c.arg, "javascript:alert(1)\n"}};
        shell::ArgReader reader(c.command, args);
        try {
            registry.find(c.command)->decode(reader);
            ADD_FAILURE() << c.command << " accepted a javascript: URL";
        } catch (const shell::CommandError& e) {
            EXPECT_EQ(std::string(e.what()).rfind(
                          std::string(c.command) + " refused \"javascript:alert(1)\\n\"", 0),
                      0u)
                << e.what();
            EXPECT_NE(std::string(e.what()).find("mailto:, tel:, http:// and https://"),
                      std::string::npos);
        }
    }
}

TEST(OpenerScope, RevealNeedsAnExistingAbsolutePath) {
    shell::CommandRegistry registry;
    register_opener_plugin(registry);
    const struct {
        shell::Json args;
        const char* message;
    } cases[] = {
        {{{"path", "/nonexistent/tarsel-reveal"}},
         "reveal_item_in_dir: no such file or folder: \"/nonexistent/tarsel-reveal\""},
        {{{"paths", {"/", "relative/item"}}},
         "reveal_item_in_dir needs an absolute path, got \"relative/item\""},
    };
    for (const auto& c : cases) {
        shell::ArgReader reader("plugin:opener|reveal_item_in_dir", c.args);
        auto work = registry.find("plugin:opener|reveal_item_in_dir")->decode(reader);
        try {
            work();
            ADD_FAILURE() << "revealed " << c.args.dump();
        } catch (const shell::CommandError& e) {
            EXPECT_STREQ(e.what(), c.message);
        }
    }
}

}  // namespace
}  // namespace tarsel::plugins

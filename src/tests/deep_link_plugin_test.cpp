#include "plugins/deep_link_plugin.hpp"

#include <gtest/gtest.h>

#include "shell/utf8.hpp"

#include <string>
#include <utility>
#include <vector>

namespace tarsel::plugins {
namespace {

using Emitted = std::vector<std::pair<std::string, shell::Json>>;

TEST(DeepLink, OnlyTheApplicationSchemeAsTextIsALink) {
    struct Case {
        std::string arg;
        bool link;
    };
    // A link must have "://" directly after the scheme name with nothing before it. That rules out
    // "tarselspace:auth", a leading space or dash, a path prefix, or the scheme buried inside
    // another URL. A valid two-byte UTF-8 sequence in the query is accepted, but a lone 0xff byte
    // is not.
    const Case cases[] = {
        {"tarselspace://auth?token=x&state=y", true},
        {"TarselSpace://auth", true},
        {"TARSELSPACE://", true},
        {"tarselspace:auth", false},
        {"tarselspace:/auth", false},
        {"tarselspacex://auth", false},
        {"xtarselspace://auth", false},
        {" tarselspace://auth", false},
        {"https://example.test/?u=tarselspace://auth", false},
        {"tarselvoice://open", false},
        {"--tarselspace://auth", false},
        {"/home/me/tarselspace://", false},
        {"tarselspace://auth\n--evil", false},
        {"tarselspace://auth\x7f", false},
        {std::string("tarselspace://auth\0x", 19), false},
        {"tarselspace://auth?name=\xff", false},
        {"tarselspace://auth?name=\xc3\xa9", true},
        {"", false},
    };
    for (const Case& c : cases) {
        // The argument is made readable through utf8_lossy and a JSON dump, so NUL and invalid
        // bytes show plainly in failure output.
        SCOPED_TRACE(shell::Json(shell::utf8_lossy(c.arg)).dump());
        EXPECT_EQ(is_app_link(c.arg), c.link);
    }
}

TEST(DeepLink, AFirstLaunchKeepsItsLinksAndASecondLaunchSendsThem) {
    struct Case {
        const char* name;
        std::vector<std::string> argv;
        shell::Json links;  // null: none
    };
    const Case cases[] = {
        {"program only", {"tarsel"}, nullptr},
        {"folder and flags", {"tarsel", "--automation", ".", "/tmp"}, nullptr},
        {"the program path is never a link", {"tarselspace://auth"}, nullptr},
        {"one link among other arguments",
         {"tarsel", "--automation", "tarselspace://auth?token=x&state=y", "https://a.test"},
         {"tarselspace://auth?token=x&state=y"}},
        {"several links in order",
         {"tarsel", "TARSELSPACE://b", "tarselspace://a"},
         {"TARSELSPACE://b", "tarselspace://a"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Emitted emitted;
        // The callback records every emitted event, so the test can check both what was sent and
        // that nothing was sent.
        DeepLinks links([&](const std::string& event, const shell::Json& payload) {
            emitted.emplace_back(event, payload);
        });
        links.launched_with(c.argv);
        EXPECT_EQ(links.current(), c.links);
        // launched_with only stores the links; it never emits.
        EXPECT_TRUE(emitted.empty());

        links.opened(c.argv);
        // A launch without links sends no event at all, not an empty one.
        if (c.links.is_null()) {
            EXPECT_TRUE(emitted.empty());
        } else {
            // All links of one launch arrive together in a single event whose payload is the array
            // in argv order.
            ASSERT_EQ(emitted.size(), 1u);
            EXPECT_EQ(emitted[0].first, "deep-link://new-url");
            EXPECT_EQ(emitted[0].second, c.links);
        }
        // What a second launch brings does not change what the application started with.
        EXPECT_EQ(links.current(), c.links);
    }
}

}  // namespace
}  // namespace tarsel::plugins

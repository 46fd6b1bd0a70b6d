/*
 * Checks the webview plugin's input rules: which window labels are allowed, which URIs a webview
 * may navigate to, and that create_webview_window refuses bad arguments while they are decoded.
 * The last test registers the plugin against a PluginContext whose window factory only counts its
 * calls. It runs each request through the registered command's decode, and at the end requires
 * that no window was opened, not even for the accepted request.
 */
#include <gtest/gtest.h>

#include <string>

#include "plugins/webview_plugin.hpp"
#include "shell/command_registry.hpp"

namespace tarsel::plugins {
namespace {

using shell::Json;

// The cases accept 1 to 64 ASCII letters, digits, '-' and '_'. They refuse "main", spaces, '/',
// '.', non-ASCII letters and control characters.
TEST(WebviewRules, Labels) {
    const struct {
        std::string label;
        bool ok;
    } cases[] = {
        {"docs", true},  {"preview-2_b", true}, {std::string(64, 'a'), true},
        {"main", false}, {"", false},           {std::string(65, 'a'), false},
        {"a b", false},  {"a/b", false},        {"a.b", false},
        {"über", false}, {"x\n", false},
    };
    // An empty problem string means the label is acceptable.
    for (const auto& c : cases) EXPECT_EQ(webview_label_problem(c.label).empty(), c.ok) << c.label;
}

// The cases allow http and https in any letter case, plus exactly two about pages. Every other
// scheme and the empty string are refused.
TEST(WebviewRules, NavigationsStayOnTheWeb) {
    const struct {
        const char* uri;
        bool ok;
    } cases[] = {
        {"https://example.com/", true},
        {"HTTP://example.com/", true},
        {"about:blank", true},
        {"about:srcdoc", true},
        {"tarsel://localhost/index.html", false},
        {"file:///etc/passwd", false},
        {"data:text/html,x", false},
        {"blob:https://example.com/1", false},
        {"about:config", false},
        {"javascript:alert(1)", false},
        {"", false},
    };
    for (const auto& c : cases) EXPECT_EQ(webview_may_navigate(c.uri), c.ok) << c.uri;
}

// create_webview_window refuses bad requests while reading its arguments, before any
// window exists; the messages name what is wrong.
TEST(WebviewRules, CreateRefusesBeforeOpeningAnything) {
    shell::EventHub events;
    shell::WindowRegistry windows;
    int opened = 0;
    // The two empty braces default the context's remaining members. The factory returns nullptr
    // because it must never be reached.
    PluginContext context{events,
                          windows,
                          [&opened](const shell::WindowOptions&) -> shell::WebWindow* {
                              ++opened;
                              return nullptr;
                          },
                          {},
                          {}};
    shell::CommandRegistry registry;
    register_webview_plugin(registry, context);
    const char* name = "plugin:webview|create_webview_window";
    const struct {
        Json args;
        const char* message;  // expected start of the refusal; nullptr: accepted
    } cases[] = {
        {{{"label", "docs"}, {"options", {{"url", "https://example.com/"}}}}, nullptr},
        {{{"label", "docs"}, {"options", {{"url", "javascript:alert(1)"}}}},
         "plugin:webview|create_webview_window refused \"javascript:alert(1)\""},
        {{{"label", "docs"}, {"options", {{"url", "file:///etc/passwd"}}}},
         "plugin:webview|create_webview_window refused \"file:///etc/passwd\""},
        {{{"label", "docs"}, {"options", {{"url", "mailto:a@b.c"}}}},
         "plugin:webview|create_webview_window refused \"mailto:a@b.c\""},
        {{{"label", "main"}, {"options", {{"url", "https://example.com/"}}}},
         "invalid args `label` for command `plugin:webview|create_webview_window`: \"main\""},
        {{{"label", "../x"}, {"options", {{"url", "https://example.com/"}}}},
         "invalid args `label` for command `plugin:webview|create_webview_window`: only letters"},
        {{{"label", "docs"}, {"options", {{"url", "https://example.com/"}, {"width", 5}}}},
         "invalid args `width`"},
    };
    for (const auto& c : cases) {
        shell::ArgReader reader(name, c.args);
        try {
            // decode only reads and checks the arguments, so the accepted request neither throws
            // nor calls the factory.
            registry.find(name)->decode(reader);
            EXPECT_EQ(c.message, nullptr) << c.args.dump();
        } catch (const shell::CommandError& e) {
            // ASSERT ends the whole test at the first unexpected refusal.
            ASSERT_NE(c.message, nullptr) << e.what();
            // rfind with position 0 is a prefix test: it returns 0 only if the message starts with
            // the expected text.
            EXPECT_EQ(std::string(e.what()).rfind(c.message, 0), 0u) << e.what();
        }
    }
    // Zero means every refusal happened before a window was requested.
    EXPECT_EQ(opened, 0);
}

}  // namespace
}  // namespace tarsel::plugins

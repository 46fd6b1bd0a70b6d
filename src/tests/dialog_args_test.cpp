/*
 * Tests how dialog commands read their JSON arguments through shell::ArgReader. read_message
 * yields a MessageRequest: the kind maps to a GtkMessageType (info by default), the ok label
 * defaults to "_OK", and the cancel label is optional; having one means a second button. Labels
 * supplied by the caller have each underscore doubled so GTK shows it literally. read_file_dialog
 * yields a FileDialogRequest whose filter extensions become case-insensitive glob patterns. Bad
 * input in either reader throws shell::ArgError.
 */
#include <gtest/gtest.h>

#include <string>

#include "plugins/dialog_plugin.hpp"

namespace tarsel::plugins {
namespace {

using shell::Json;

TEST(DialogArgs, MessagesAndConfirmations) {
    const struct {
        Json args;
        GtkMessageType kind;
        const char* ok;
        const char* cancel;  // nullptr: a plain message with one button
    } cases[] = {
        {{{"message", "Saved"}}, GTK_MESSAGE_INFO, "_OK", nullptr},
        {{{"message", "Delete?"}, {"kind", "warning"}, {"cancelLabel", "Keep"}},
         GTK_MESSAGE_WARNING,
         "_OK",
         "Keep"},
        // Labels are shown as written: an underscore is not a mnemonic.
        {{{"message", "x"}, {"kind", "error"}, {"okLabel", "save_as"}, {"cancelLabel", "no_"}},
         GTK_MESSAGE_ERROR,
         "save__as",
         "no__"},
    };
    // A fresh reader per case; the command name given to the reader matches the one the dialog
    // plugin is called under.
    for (const auto& c : cases) {
        shell::ArgReader reader("plugin:dialog|message", c.args);
        const MessageRequest request = read_message(reader);
        EXPECT_EQ(request.kind, c.kind) << c.args.dump();
        EXPECT_EQ(request.ok_label, c.ok);
        EXPECT_EQ(request.cancel_label.has_value(), c.cancel != nullptr);
        if (c.cancel) {
            EXPECT_EQ(*request.cancel_label, c.cancel);
        }
    }
    // "question" is not an accepted kind and must be refused rather than mapped.
    const Json question{{"message", "x"}, {"kind", "question"}};
    shell::ArgReader reader("plugin:dialog|message", question);
    EXPECT_THROW(read_message(reader), shell::ArgError);
}

TEST(DialogArgs, FiltersMatchExtensionsInAnyCase) {
    const Json args{{"options",
                     {{"multiple", true},
                      {"filters",
                       {{{"name", "Images"}, {"extensions", {"png", ".JPG", "tar.gz"}}},
                        {{"name", "All"}, {"extensions", {"*"}}}}}}}};
    shell::ArgReader reader("plugin:dialog|open", args);
    const FileDialogRequest request = read_file_dialog(reader, false);
    EXPECT_TRUE(request.multiple);
    ASSERT_EQ(request.filters.size(), 2u);
    // Each letter becomes a bracket pair for both cases, a leading dot is dropped and inner dots
    // stay literal. For example, ".JPG" becomes "*.[jJ][pP][gG]" and "tar.gz" becomes
    // "*.[tT][aA][rR].[gG][zZ]".
    EXPECT_EQ(
        request.filters[0].patterns,
        (std::vector<std::string>{"*.[pP][nN][gG]", "*.[jJ][pP][gG]", "*.[tT][aA][rR].[gG][zZ]"}));
    // A lone "*" passes through unchanged as a match-all pattern.
    EXPECT_EQ(request.filters[1].patterns, std::vector<std::string>{"*"});

    // An empty extension, a path separator, or glob bracket characters are each refused with
    // ArgError instead of being turned into a pattern.
    for (const char* bad : {"", "a/b", "[ch]"}) {
        const Json wrong{{"options", {{"filters", {{{"name", "x"}, {"extensions", {bad}}}}}}}};
        shell::ArgReader wrong_reader("plugin:dialog|open", wrong);
        EXPECT_THROW(read_file_dialog(wrong_reader, false), shell::ArgError) << bad;
    }
}

}  // namespace
}  // namespace tarsel::plugins

/*
 * Drives the store plugin through the command registry the way the page does. Each call builds the
 * "plugin:store|" name, looks it up, decodes the JSON arguments with ArgReader and runs the
 * result, so argument checks and the JSON replies are tested together. load returns a resource id,
 * rid, that later commands use to name the store.
 */
#include "plugins/store_plugin.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "host_test_support.hpp"
#include "shell/command_error.hpp"

namespace tarsel::plugins {
namespace {

namespace fs = std::filesystem;
using shell::Json;
using test::TempDir;

class StorePluginTest : public ::testing::Test {
protected:
    // The commands are registered with the temporary folder as the data folder before any test
    // body runs.
    StorePluginTest() { register_store_plugin(registry, dir.path().string()); }

    Json call(const std::string& name, const Json& args) {
        const std::string command = "plugin:store|" + name;
        const shell::Command* entry = registry.find(command);
        if (!entry) throw std::runtime_error("no command " + command);
        shell::ArgReader reader(command, args);
        // decode returns a callable whose result is a variant. std::get<Json> throws
        // std::bad_variant_access if a command yields another alternative.
        return std::get<Json>(entry->decode(reader)());
    }
    // Turns a CommandError into its text, and a success into "(accepted)", so each table row
    // compares a single string. Other exceptions pass through.
    std::string refusal(const std::string& name, const Json& args) {
        try {
            call(name, args);
        } catch (const shell::CommandError& e) {
            return e.what();
        }
        return "(accepted)";
    }

    TempDir dir;
    shell::CommandRegistry registry;
};

TEST_F(StorePluginTest, EveryCommandOnAStore) {
    // Before any load, get_store answers null rather than failing.
    EXPECT_EQ(call("get_store", {{"path", "ui.json"}}), Json());
    const Json rid =
        call("load", {{"path", "ui.json"}, {"options", {{"defaults", {{"zoom", 1}}}}}});
    const Json store = {{"rid", rid}};
    EXPECT_EQ(call("get_store", {{"path", "ui.json"}}), rid);
    // Loading the same path again, even without options, returns the rid already given out.
    EXPECT_EQ(call("load", {{"path", "ui.json"}}), rid);

    EXPECT_EQ(call("set", {{"rid", rid}, {"key", "panes"}, {"value", {{"left", {1, 2}}}}}), Json());
    // A key set to null is kept, and it differs from an absent key: get replies [value, found], so
    // "none" gives [null, true] and "absent" gives [null, false].
    EXPECT_EQ(call("set", {{"rid", rid}, {"key", "none"}, {"value", nullptr}}), Json());
    EXPECT_EQ(call("get", {{"rid", rid}, {"key", "panes"}}),
              Json::parse(R"([{"left": [1, 2]}, true])"));
    EXPECT_EQ(call("get", {{"rid", rid}, {"key", "none"}}), Json::parse("[null, true]"));
    EXPECT_EQ(call("get", {{"rid", rid}, {"key", "absent"}}), Json::parse("[null, false]"));
    EXPECT_EQ(call("has", {{"rid", rid}, {"key", "zoom"}}), true);
    // Keys come in insertion order: the default "zoom" first, then "panes" and "none" in the order
    // they were set.
    EXPECT_EQ(call("keys", store), Json::parse(R"(["zoom", "panes", "none"])"));
    EXPECT_EQ(call("values", store), Json::parse(R"([1, {"left": [1, 2]}, null])"));
    EXPECT_EQ(call("entries", store),
              Json::parse(R"([["zoom", 1], ["panes", {"left": [1, 2]}], ["none", null]])"));
    EXPECT_EQ(call("length", store), 3);
    EXPECT_EQ(call("delete", {{"rid", rid}, {"key", "none"}}), true);
    EXPECT_EQ(call("delete", {{"rid", rid}, {"key", "none"}}), false);

    // After the delete, save writes only zoom and panes to ui.json in the data folder.
    EXPECT_EQ(call("save", store), Json());
    std::ifstream in(dir / "ui.json");
    EXPECT_EQ(Json::parse(in), Json::parse(R"({"zoom": 1, "panes": {"left": [1, 2]}})"));
    EXPECT_EQ(call("clear", store), Json());
    EXPECT_EQ(call("length", store), 0);
    // clear changes only memory, so reload brings back the two saved entries. reset then returns
    // to the defaults alone, not to the file's contents.
    EXPECT_EQ(call("reload", store), Json());
    EXPECT_EQ(call("length", store), 2);
    EXPECT_EQ(call("reset", store), Json());
    EXPECT_EQ(call("entries", store), Json::parse(R"([["zoom", 1]])"));
}

TEST_F(StorePluginTest, MistakesAreClearErrors) {
    struct Case {
        const char* command;
        Json args;
        const char* message;
    };
    // Each row trips a different check: an unknown rid, a path climbing out, a wrongly typed
    // option, a missing argument and an argument of the wrong type. Argument errors name both the
    // argument and the full command.
    const Case table[] = {
        {"get", {{"rid", 42}, {"key", "a"}}, "store 42 is not loaded"},
        {"load",
         {{"path", "../escape.json"}},
         "store path \"../escape.json\" must not contain \"..\""},
        {"load",
         {{"path", "a.json"}, {"options", {{"defaults", {1, 2}}}}},
         "invalid args `options` for command `plugin:store|load`: `defaults` must be an object"},
        {"load",
         {{"path", "a.json"}, {"options", {{"autoSave", "often"}}}},
         "invalid args `options` for command `plugin:store|load`: `autoSave` must be a boolean or "
         "a "
         "whole number of milliseconds from 0 to 3600000"},
        {"set",
         {{"rid", 1}, {"key", "a"}},
         "invalid args `value` for command `plugin:store|set`: missing required key"},
        {"keys",
         {{"rid", "1"}},
         "invalid args `rid` for command `plugin:store|keys`: expected a whole number, got text"},
    };
    for (const Case& c : table) EXPECT_EQ(refusal(c.command, c.args), c.message) << c.command;
    // None of the refused calls may leave a file in the data folder.
    EXPECT_TRUE(fs::is_empty(dir.path()));
}

}  // namespace
}  // namespace tarsel::plugins

/*
 * Runs the fs plugin's commands end to end through a CommandRegistry, the way a page call would,
 * with a temporary home folder and an appdata folder as the allowed roots. The fixture registers
 * the plugin, plants protected files and a link into them, and calls commands by name with JSON
 * arguments and optional side buffers; results come back as Json or Bytes, refusals as
 * CommandError messages. Tests cover plain reads and writes, path policy (protected places, links
 * into them, outside roots, relative paths), copying, walking, the read byte budget, argument
 * checks, and watching. Watching needs a MainLoop that owns the default GLib context so debounced
 * events reach the EventHub's delivery callback.
 */
#include "plugins/fs_plugin.hpp"

#include <gtest/gtest.h>

#include <glib.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>

#include "host_test_support.hpp"
#include "shell/command_error.hpp"

namespace tarsel::plugins {
namespace {

namespace fs = std::filesystem;
using shell::Json;
using test::put;
using test::slurp;
using test::TempDir;

// Members initialize in declaration order, so dir, home and the planted tree exist before events
// and registry, and the constructor body registers the plugin only after all of them.
class FsPluginTest : public ::testing::Test {
protected:
    // Plants a private key, a plain file, a folder laid out so that moving it onto .config would
    // place a gh/hosts.yml there, a file outside the roots and a link to .ssh; returns true only
    // to initialize made_.
    bool make_tree() {
        put(home / ".ssh" / "id_rsa", "PRIVATE KEY");
        put(home / "notes.txt", "notes");
        put(home / "plant" / "gh" / "hosts.yml", "planted");
        put(dir / "outside" / "secret.txt", "secret");
        fs::create_directory_symlink(home / ".ssh", home / "link_ssh");
        fs::create_directories(dir / "appdata");
        return true;
    }

    // The allowed roots are home and appdata; anything else, such as dir/outside, is refused.
    FsPluginTest() { register_fs_plugin(registry, events, {home, (dir / "appdata").string()}); }

    shell::CommandResult call(const std::string& name, const Json& args,
                              std::vector<shell::ByteVector> buffers = {}) {
        // Commands are looked up under "plugin:fs|<name>".
        const std::string command = "plugin:fs|" + name;
        const shell::Command* entry = registry.find(command);
        if (!entry) throw std::runtime_error("no command " + command);
        // decode turns the JSON and side buffers into a bound call, and the trailing () runs it.
        shell::ArgReader reader(command, args, std::move(buffers));
        return entry->decode(reader)();
    }
    Json json(const std::string& name, const Json& args) {
        // std::get throws if the command returned bytes instead of JSON.
        return std::get<Json>(call(name, args));
    }
    // Returns the CommandError message, or "(accepted)" if the call went through; other exception
    // types propagate.
    std::string refusal(const std::string& name, const Json& args) {
        try {
            call(name, args);
        } catch (const shell::CommandError& e) {
            return e.what();
        }
        return "(accepted)";
    }
    // at("") yields the home path with a trailing separator.
    std::string at(const std::string& relative) const { return (home / relative).string(); }

    TempDir dir;
    const fs::path home = dir / "home";
    // Declared after home so the tree is built under a home path that is already set.
    bool made_ = make_tree();
    shell::EventHub events;
    shell::CommandRegistry registry;
};

// A write into a missing folder fails until a recursive mkdir makes it; text round-trips
// unchanged, CRLF included, while the lines variant strips the endings.
TEST_F(FsPluginTest, ReadsAndWritesThroughTheCommands) {
    EXPECT_EQ(refusal("write_text_file", {{"path", at("docs/a.txt")}, {"data", "x"}}),
              "cannot write \"" + at("docs/a.txt") + "\": No such file or directory");
    EXPECT_EQ(json("mkdir", {{"path", at("docs")}, {"options", {{"recursive", true}}}}), Json());
    EXPECT_EQ(
        json("write_text_file", {{"path", at("docs/a.txt")}, {"data", "h\xC3\xA9llo\r\nworld\n"}}),
        Json());
    EXPECT_EQ(json("read_text_file", {{"path", at("docs/a.txt")}}), "h\xC3\xA9llo\r\nworld\n");
    EXPECT_EQ(json("read_text_file_lines", {{"path", at("docs/a.txt")}}),
              Json::array({"h\xC3\xA9llo", "world"}));
    EXPECT_EQ(json("write_text_file",
                   {{"path", at("docs/a.txt")}, {"data", "!"}, {"options", {{"append", true}}}}),
              Json());
    EXPECT_EQ(slurp(home / "docs" / "a.txt"), "h\xC3\xA9llo\r\nworld\n!");

    // Bytes arrive as a side buffer (Uint8Array) or a list of numbers, and leave as bytes.
    call("write_file", {{"path", at("docs/b.bin")}, {"data", Json::parse(R"({"$bytes": 0})")}},
         {{0, 1, 0xFF}});
    // The bytes sent as side buffer 0 come back as Bytes, unchanged.
    EXPECT_EQ(std::get<shell::Bytes>(call("read_file", {{"path", at("docs/b.bin")}})).data,
              (shell::ByteVector{0, 1, 0xFF}));
    call("write_file",
         {{"path", at("docs/b.bin")}, {"data", {7u, 8u}}, {"options", {{"append", true}}}});
    // Five bytes: the three from the buffer, then 7 and 8 appended from the number list (\10 is
    // octal for 8).
    EXPECT_EQ(slurp(home / "docs" / "b.bin"), std::string("\0\1\xFF\7\10", 5));
    put(home / "docs" / "bad.txt", "ok\xFF");
    // Invalid UTF-8 read as text is replaced, not refused.
    EXPECT_EQ(json("read_text_file", {{"path", at("docs/bad.txt")}}), "ok\xEF\xBF\xBD");

    EXPECT_EQ(json("exists", {{"path", at("docs/b.bin")}}), true);
    EXPECT_EQ(json("exists", {{"path", at("docs/none")}}), false);
    EXPECT_EQ(json("rename", {{"oldPath", at("docs/b.bin")}, {"newPath", at("docs/c.bin")}}),
              Json());
    EXPECT_EQ(json("remove", {{"path", at("docs/bad.txt")}}), Json());
    // Each entry maps onto isDirectory, isFile and isSymlink keys.
    EXPECT_EQ(json("read_dir", {{"path", at("docs")}}),
              Json::parse(R"([{"name":"a.txt","isDirectory":false,"isFile":true,"isSymlink":false},
                              {"name":"c.bin","isDirectory":false,"isFile":true,"isSymlink":false}])"));
    EXPECT_EQ(json("remove", {{"path", at("docs")}, {"options", {{"recursive", true}}}}), Json());
    EXPECT_FALSE(fs::exists(home / "docs"));
}

// Walking home: protected places, links to folders (the one to ~/.ssh, one back up the
// tree), heavy folders and hidden names stay out; folders come before files at each level.
TEST_F(FsPluginTest, WalkFilesStaysInsideTheTreeAndItsBounds) {
    for (const char* file : {"b.txt", "A.md", "src/z.ts", "src/deep/x.ts", "node_modules/m.js",
                             ".venv/lib.py", "src/dist"})
        put(home / file, "x");
    // A folder link back to home would loop without end if followed, while the file link
    // notes_link is listed.
    fs::create_directory_symlink(home, home / "src" / "loop");
    fs::create_symlink(home / "notes.txt", home / "src" / "notes_link");
    auto walk = [&](Json limits) {
        limits["path"] = at("");
        limits["hidden"] = {"node_modules", "dist"};
        limits["skipped"] = {".venv"};
        return json("walk_files", limits);
    };
    const auto under = [&](std::initializer_list<const char*> names) {
        Json out = Json::array();
        for (const char* name : names) out.push_back(at(name));
        return out;
    };
    // Folders come before files at each level and names sort by byte (A.md before b.txt); left out
    // are .ssh, link_ssh, node_modules, .venv, src/dist and src/loop.
    EXPECT_EQ(walk(Json::object()),
              under({"plant/gh/hosts.yml", "src/deep/x.ts", "src/notes_link", "src/z.ts", "A.md",
                     "b.txt", "notes.txt"}));
    // Depth counts folders below the root: root files are depth 0, src/z.ts depth 1, so
    // plant/gh/hosts.yml and src/deep/x.ts at depth 2 drop out.
    EXPECT_EQ(walk({{"maxDepth", 1}}), under({"src/notes_link", "src/z.ts", "A.md", "b.txt", "notes.txt"}));
    // The walk stops after the first two files in that same order.
    EXPECT_EQ(walk({{"maxFiles", 2}}), under({"plant/gh/hosts.yml", "src/deep/x.ts"}));
    // The doubled slash does not show up in the results, and with no hidden list src/dist appears.
    EXPECT_EQ(json("walk_files", {{"path", at("src/") + "/"}, {"maxDepth", 0}}),
              under({"src/dist", "src/notes_link", "src/z.ts"}));

    // Zero files, a negative depth, a hidden list given as a string, a protected root, a root
    // outside the allowed folders and a file as root are all refused.
    for (const Json& bad : {Json{{"path", at("")}, {"maxFiles", 0}}, Json{{"path", at("")}, {"maxDepth", -1}},
                            Json{{"path", at("")}, {"hidden", "node_modules"}},
                            Json{{"path", at(".ssh")}}, Json{{"path", (dir / "outside").string()}},
                            Json{{"path", at("notes.txt")}}})
        EXPECT_NE(refusal("walk_files", bad), "(accepted)") << bad;
}

// Each refused call must give the exact policy message with the path as passed, and the checks
// after the loop show nothing was read, written, created, moved or removed.
TEST_F(FsPluginTest, RefusedCallsTouchNothing) {
    const std::string kProtected = " is a protected location";
    const std::string kHolds = " contains a protected location";
    struct Case {
        const char* command;
        Json args;
        std::string message;
    };
    // A link counts as the place it leads to: link_ssh paths are protected though the name is not,
    // for reads, writes, renames and copies in either direction. A folder holding a protected
    // place cannot be removed recursively, nor a folder moved onto a name that holds one.
    const Case cases[] = {
        {"read_file", {{"path", at(".ssh/id_rsa")}}, "\"" + at(".ssh/id_rsa") + "\"" + kProtected},
        {"read_text_file",
         {{"path", at("link_ssh/id_rsa")}},
         "\"" + at("link_ssh/id_rsa") + "\"" + kProtected},
        {"exists", {{"path", at(".ssh/id_rsa")}}, "\"" + at(".ssh/id_rsa") + "\"" + kProtected},
        {"write_text_file",
         {{"path", at("link_ssh/id_rsa")}, {"data", "x"}},
         "\"" + at("link_ssh/id_rsa") + "\"" + kProtected},
        {"write_text_file",
         {{"path", at("link_ssh/authorized_keys")}, {"data", "x"}},
         "\"" + at("link_ssh/authorized_keys") + "\"" + kProtected},
        {"mkdir", {{"path", at(".ssh/sub")}}, "\"" + at(".ssh/sub") + "\"" + kProtected},
        {"remove", {{"path", at(".ssh/id_rsa")}}, "\"" + at(".ssh/id_rsa") + "\"" + kProtected},
        {"remove",
         {{"path", home.string()}, {"options", {{"recursive", true}}}},
         "\"" + home.string() + "\"" + kHolds},
        {"rename",
         {{"oldPath", at(".ssh/id_rsa")}, {"newPath", at("stolen")}},
         "\"" + at(".ssh/id_rsa") + "\"" + kProtected},
        {"rename",
         {{"oldPath", at("notes.txt")}, {"newPath", at("link_ssh/authorized_keys")}},
         "\"" + at("link_ssh/authorized_keys") + "\"" + kProtected},
        // Moving a folder onto ~/.config would plant files in ~/.config/gh.
        {"rename",
         {{"oldPath", at("plant")}, {"newPath", at(".config")}},
         "\"" + at(".config") + "\"" + kHolds},
        {"copy_file",
         {{"from", at(".ssh/id_rsa")}, {"to", at("stolen")}},
         "\"" + at(".ssh/id_rsa") + "\"" + kProtected},
        {"copy_file",
         {{"from", at("notes.txt")}, {"to", at("link_ssh/authorized_keys")}},
         "\"" + at("link_ssh/authorized_keys") + "\"" + kProtected},
        {"watch", {{"paths", {at(".ssh")}}}, "\"" + at(".ssh") + "\"" + kProtected},
        {"read_dir",
         {{"path", (dir / "outside").string()}},
         "\"" + (dir / "outside").string() + "\" is outside the folders TarselSpace may access"},
        {"read_text_file", {{"path", "notes.txt"}}, "\"notes.txt\" is not an absolute path"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(refusal(c.command, c.args), c.message) << c.command << " " << c.args;

    EXPECT_EQ(slurp(home / ".ssh" / "id_rsa"), "PRIVATE KEY");
    // Exactly one entry, id_rsa: no authorized_keys appeared through the link.
    EXPECT_EQ(std::distance(fs::directory_iterator(home / ".ssh"), fs::directory_iterator()), 1);
    EXPECT_EQ(slurp(home / "notes.txt"), "notes");
    EXPECT_EQ(slurp(home / "plant" / "gh" / "hosts.yml"), "planted");
    EXPECT_FALSE(fs::exists(home / "stolen"));
    EXPECT_FALSE(fs::exists(home / ".config"));
}

// A copied secret keeps its owner-only mode and its times (to the nanosecond: git compares
// them); nothing in the way of the copy is replaced.
TEST_F(FsPluginTest, CopyFileKeepsModeAndTimesAndNeverReplaces) {
    // Owner-only bits are set so the check proves the mode is copied, not produced by plain
    // creation.
    put(home / "app" / ".env", "TOKEN=1\n");
    fs::permissions(home / "app" / ".env", fs::perms::owner_read | fs::perms::owner_write);
    // Five seconds back plus 123 ns gives a time with a sub-second part, so the copy must carry
    // nanoseconds, not only whole seconds.
    const fs::file_time_type stamp = fs::last_write_time(home / "app" / ".env") -
                                     std::chrono::seconds(5) + std::chrono::nanoseconds(123);
    fs::last_write_time(home / "app" / ".env", stamp);
    fs::create_directories(home / "wt");
    EXPECT_EQ(json("copy_file", {{"from", at("app/.env")}, {"to", at("wt/.env")}}), Json());
    EXPECT_EQ(slurp(home / "wt" / ".env"), "TOKEN=1\n");
    // Masking with perms::all compares only the permission bits.
    EXPECT_EQ(fs::status(home / "wt" / ".env").permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(fs::last_write_time(home / "wt" / ".env"), stamp);

    // A linked env file is copied as the file it points at.
    fs::create_symlink(home / "app" / ".env", home / "app" / ".env.local");
    EXPECT_EQ(json("copy_file", {{"from", at("app/.env.local")}, {"to", at("wt/.env.local")}}),
              Json());
    // The destination is a regular file holding the target's content, not another link.
    EXPECT_FALSE(fs::is_symlink(home / "wt" / ".env.local"));
    EXPECT_EQ(slurp(home / "wt" / ".env.local"), "TOKEN=1\n");

    put(home / "wt" / "kept", "mine");
    fs::create_symlink(home / "notes.txt", home / "wt" / "link");
    struct Case {
        const char* from;
        const char* to;
        std::string message;
    };
    // An existing file, and even an existing link, at the destination gives EEXIST; a missing
    // source gives ENOENT and a folder source EISDIR.
    const Case cases[] = {
        {"app/.env", "wt/kept",
         "cannot copy \"" + at("app/.env") + "\" to \"" + at("wt/kept") + "\": File exists"},
        {"app/.env", "wt/link",
         "cannot copy \"" + at("app/.env") + "\" to \"" + at("wt/link") + "\": File exists"},
        {"app/none", "wt/none",
         "cannot copy \"" + at("app/none") + "\" to \"" + at("wt/none") +
             "\": No such file or directory"},
        {"app", "wt/dir",
         "cannot copy \"" + at("app") + "\" to \"" + at("wt/dir") + "\": Is a directory"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(refusal("copy_file", {{"from", at(c.from)}, {"to", at(c.to)}}), c.message)
            << c.to;
    EXPECT_EQ(slurp(home / "wt" / "kept"), "mine");
    // The link at wt/link was not written through into notes.txt.
    EXPECT_EQ(slurp(home / "notes.txt"), "notes");
    EXPECT_FALSE(fs::exists(home / "wt" / "none"));
    EXPECT_FALSE(fs::exists(home / "wt" / "dir"));
}

// A file's bytes hold their share of the read budget until the result is let go (sent to
// the page), so reads that pile up faster than they are sent cannot grow without limit.
TEST_F(FsPluginTest, ReadBytesHoldTheReadBudgetUntilTheResultIsGone) {
    using namespace std::chrono_literals;
    // A separate registry with a 96 << 10 = 98304-byte budget; max_wait of 50 ms bounds how long
    // the later reads may block.
    shell::CommandRegistry budgeted;
    register_fs_plugin(budgeted, events, {home.string(), std::nullopt},
                       {.bytes = 96 << 10, .max_waiting = 4, .max_wait = 50ms});
    // 64 KiB fits the 96 KiB budget once, but two such results (128 KiB) do not.
    put(home / "big.bin", std::string(64 << 10, 'b'));
    const Json args{{"path", at("big.bin")}};
    const auto read = [&](const char* command) {
        shell::ArgReader reader(command, args);
        return budgeted.find(command)->decode(reader)();
    };
    // Held in an optional so reset() can drop the result, and its share of the budget, at a chosen
    // point.
    auto first = std::make_optional(read("plugin:fs|read_file"));
    EXPECT_EQ(std::get<shell::Bytes>(*first).data.size(), 64u << 10);
    // Both the bytes read and the text read are refused while the first result holds 64 KiB.
    for (const char* command : {"plugin:fs|read_file", "plugin:fs|read_text_file"}) {
        try {
            read(command);
            ADD_FAILURE() << command << " did not wait for the budget";
        } catch (const shell::CommandError& e) {
            EXPECT_NE(std::string(e.what()).find("other reads did not finish in time"),
                      std::string::npos)
                << e.what();
        }
    }
    // Letting the result go returns its 64 KiB, so the next read fits.
    first.reset();
    EXPECT_EQ(std::get<Json>(read("plugin:fs|read_text_file")).get<std::string>().size(),
              64u << 10);
    // The text result just above was a temporary and is already released, so this read fits too.
    EXPECT_EQ(std::get<shell::Bytes>(read("plugin:fs|read_file")).data.size(), 64u << 10);
}

// Each case fails in argument decoding with a message naming the key and the command, and the file
// is unchanged afterward.
TEST_F(FsPluginTest, ArgumentMistakesAreReportedBeforeAnythingRuns) {
    struct Case {
        const char* command;
        Json args;
        const char* message;
    };
    const std::string file = at("notes.txt");
    // Caught cases: wrong types, a missing key, an empty paths list, and a fractional delayMs,
    // whose range 0 to 3600000 is one hour in milliseconds.
    const Case table[] = {
        {"remove",
         {{"path", file}, {"options", {{"recursive", "yes"}}}},
         "invalid args `options` for command `plugin:fs|remove`: `recursive` must be a boolean"},
        {"mkdir",
         {{"path", file}, {"options", 5}},
         "invalid args `options` for command `plugin:fs|mkdir`: expected an object"},
        {"write_text_file",
         {{"path", file}},
         "invalid args `data` for command `plugin:fs|write_text_file`: missing required key"},
        {"write_file",
         {{"path", file}, {"data", "text"}},
         "invalid args `data` for command `plugin:fs|write_file`: expected bytes, got text"},
        {"watch",
         {{"paths", Json::array()}},
         "invalid args `paths` for command `plugin:fs|watch`: expected at least one path"},
        {"watch",
         {{"paths", {file}}, {"options", {{"delayMs", 2.5}}}},
         "invalid args `options` for command `plugin:fs|watch`: `delayMs` must be a whole number "
         "from 0 to 3600000"},
        {"rename",
         {{"oldPath", file}},
         "invalid args `newPath` for command `plugin:fs|rename`: missing required key"},
    };
    for (const Case& c : table) EXPECT_EQ(refusal(c.command, c.args), c.message) << c.command;
    EXPECT_EQ(slurp(home / "notes.txt"), "notes");
}

// Owns the default main context, as the GTK main loop does in the application.
class MainLoop {
public:
    // g_main_context_acquire reports whether this thread now owns the default context; owned_
    // makes sure only what was acquired is released.
    MainLoop() : owned_(g_main_context_acquire(nullptr)) {}
    ~MainLoop() {
        run_for(std::chrono::milliseconds(0));
        if (owned_) g_main_context_release(nullptr);
    }
    // Dispatches until `done` holds or `limit` passes.
    template <class Done>
    void run_until(Done done, std::chrono::milliseconds limit) {
        const auto end = std::chrono::steady_clock::now() + limit;
        while (!done() && std::chrono::steady_clock::now() < end) {
            // A non-blocking iteration returns FALSE when nothing was dispatched; the 5 ms sleep
            // then keeps the loop from spinning.
            if (!g_main_context_iteration(nullptr, FALSE)) g_usleep(5000);
        }
    }
    void run_for(std::chrono::milliseconds limit) {
        run_until([] { return false; }, limit);
    }

private:
    // True only if the constructor acquired the default context.
    bool owned_;
};

// Five rounds of writes to two files, within the 100 ms delay, must arrive as one event listing
// each path once, with the protected .ssh change left out.
TEST_F(FsPluginTest, AWatchDeliversOneEventPerBurstToThePageUntilUnwatched) {
    MainLoop loop;
    std::vector<std::string> scripts;
    // Delivered scripts are collected instead of being run in a page.
    events.set_deliver([&](const std::string& script) { scripts.push_back(script); });
    events.page_ready();
    fs::create_directories(home / "proj");

    const Json id = json("watch", {{"paths", {home.string()}},
                                   {"options", {{"recursive", true}, {"delayMs", 100}}}});
    ASSERT_TRUE(id.is_number_unsigned());
    // The event name is the watch prefix followed by the returned id as JSON text.
    const std::string event = kFsWatchEventPrefix + id.dump();
    events.add_listener(event);
    for (int i = 0; i < 5; ++i) {
        put(home / "proj" / "a.txt", std::to_string(i));
        put(home / ".ssh" / "id_rsa", "REPLACED");  // protected: never reported
        put(home / "proj" / "b.txt", std::to_string(i));
    }
    // Waits for the first delivery, then 300 ms more, three times delayMs, to catch any second
    // event.
    loop.run_until([&] { return !scripts.empty(); }, std::chrono::seconds(5));
    loop.run_for(std::chrono::milliseconds(300));
    ASSERT_EQ(scripts.size(), 1u);
    EXPECT_EQ(scripts[0], shell::EventHub::dispatch_script(
                              event, {{"paths", {at("proj/a.txt"), at("proj/b.txt")}}}));

    // Unwatching twice is accepted; the second call does nothing.
    EXPECT_EQ(json("unwatch", {{"rid", id}}), Json());
    EXPECT_EQ(json("unwatch", {{"rid", id}}), Json());
    // A change after unwatching must produce no further script.
    put(home / "proj" / "a.txt", "after");
    loop.run_for(std::chrono::milliseconds(300));
    EXPECT_EQ(scripts.size(), 1u);
}

}  // namespace
}  // namespace tarsel::plugins

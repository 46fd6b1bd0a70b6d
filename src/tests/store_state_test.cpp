/*
 * Tests StoreRegistry and Store directly. The registry maps relative store paths to files inside
 * one data folder, hands out one rid per file, and schedules a delayed save after changed(). Each
 * Store holds a JSON object loaded from its file over defaults, and saving replaces the file
 * whole. The cases cover path checks, recovery from damaged files, concurrent use, and saves still
 * waiting when the registry goes away or is flushed.
 */
#include "plugins/store_state.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "host_test_support.hpp"
#include "shell/command_error.hpp"

namespace tarsel::plugins {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using shell::Json;
using test::TempDir;
using test::error_of;
using test::slurp;
using test::put;

TEST(StoreRegistry, StorePathsStayInsideTheDataFolder) {
    TempDir dir;
    const fs::path data = dir / "data";
    fs::create_directories(data);
    fs::create_directories(dir / "elsewhere");
    // Two links: "out" leads outside the data folder, while "in" leads to "inner" inside it, a
    // folder that is never created.
    fs::create_directory_symlink(dir / "elsewhere", data / "out");
    fs::create_directory_symlink(data / "inner", data / "in");
    StoreRegistry stores(data.string());

    // Accepted paths resolve to their real file. "." segments are dropped, and "in" is followed to
    // "inner" even though that folder does not exist yet.
    const std::pair<const char*, std::string> accepted[] = {
        {"settings.json", data / "settings.json"},
        {"sub/./x.json", data / "sub" / "x.json"},
        {"in/x.json", data / "inner" / "x.json"},
    };
    for (const auto& [path, file] : accepted) EXPECT_EQ(stores.file_for(path), file) << path;

    // Each refusal has its own message quoting the path. The refused kinds are absolute paths, any
    // "..", paths that name no file, and links that leave the folder.
    const std::pair<const char*, const char*> refused[] = {
        {"/etc/passwd",
         "store path \"/etc/passwd\" must be relative to the application data folder"},
        {"../x.json", "store path \"../x.json\" must not contain \"..\""},
        {"a/../../x.json", "store path \"a/../../x.json\" must not contain \"..\""},
        {"", "store path \"\" does not name a file"},
        {".", "store path \".\" does not name a file"},
        {"sub/", "store path \"sub/\" does not name a file"},
        {"out/x.json", "store path \"out/x.json\" leads outside the application data folder"},
    };
    for (const auto& [path, message] : refused)
        EXPECT_EQ(error_of([&] { stores.file_for(path); }), message);
    // Without a data folder, every lookup fails with the same sentence.
    EXPECT_EQ(error_of([] { StoreRegistry(std::nullopt).file_for("a.json"); }),
              "this system has no application data folder for stores");
}

TEST(StoreRegistry, OneFileIsOneStore) {
    TempDir dir;
    StoreRegistry stores(dir.path().string());
    const auto rid = stores.load("a.json", Json::object(), std::nullopt);
    // A second load of the same file, even spelled "./a.json", returns the first rid instead of
    // creating a new store.
    EXPECT_EQ(stores.load("./a.json", Json{{"ignored", 1}}, 10ms), rid);
    EXPECT_EQ(stores.find("a.json"), rid);
    EXPECT_EQ(stores.find("b.json"), std::nullopt);
    EXPECT_NE(stores.load("b.json", Json::object(), std::nullopt), rid);
    // An rid that was never handed out is refused with its number in the message.
    EXPECT_EQ(error_of([&] { stores.get(999); }), "store 999 is not loaded");
}

TEST(Store, SavingReplacesTheFileWholeAndAStrayTemporaryFileIsIgnored) {
    TempDir dir;
    const fs::path file = dir / "settings.json";
    {
        Store store(file, "settings.json", Json::object(), std::nullopt);
        store.set("theme", "dark");
        store.save();
    }
    // The inode is recorded so the next save can be shown to create a new file instead of
    // rewriting this one.
    struct stat before {};
    ::stat(file.c_str(), &before);
    // A save that crashed before its rename leaves a temporary file beside the store.
    put(dir / ".settings.json.tarsel-0123456789ab.tmp", "{\"theme\": \"li");

    // The new Store must read the last complete save and take no notice of the half-written
    // temporary file.
    Store store(file, "settings.json", Json::object(), std::nullopt);
    EXPECT_EQ(store.get("theme"), std::pair(Json("dark"), true));
    store.set("size", 12);
    store.save();
    struct stat after {};
    ::stat(file.c_str(), &after);
    EXPECT_NE(after.st_ino, before.st_ino);  // a new file renamed over the old one
    EXPECT_EQ(Json::parse(slurp(file)), (Json{{"theme", "dark"}, {"size", 12}}));
}

TEST(Store, ADamagedFileLoadsAsTheDefaultsAndIsKeptAside) {
    // None of these is a JSON object: a truncated object, an array, a string, empty text, and an
    // array nested 5000 levels deep.
    const std::string deep = std::string(5000, '[') + std::string(5000, ']');
    const std::string damaged[] = {"{\"theme\": ", "[1, 2]", "\"text\"", "", deep};
    TempDir dir;
    const fs::path file = dir / "s.json";
    for (std::size_t i = 0; i < std::size(damaged); ++i) {
        SCOPED_TRACE(damaged[i].substr(0, 20));
        put(file, damaged[i]);
        // Each damaged file loads as the defaults and is moved aside. i=0 is kept as
        // s.json.corrupt, i=1 as s.json.corrupt.1, and so on up to s.json.corrupt.4.
        Store store(file, "s.json", Json{{"theme", "light"}}, std::nullopt);
        EXPECT_EQ(store.entries(), Json::parse(R"([["theme", "light"]])"));
        // The damaged file is moved away rather than overwritten, so no store file exists until
        // the next save.
        EXPECT_FALSE(fs::exists(file));
        // Each damaged file is kept, none over an earlier one.
        const fs::path kept = dir / ("s.json.corrupt" + (i ? "." + std::to_string(i) : ""));
        EXPECT_EQ(slurp(kept), damaged[i]);
    }
}

TEST(Store, DefaultsFillWhatTheFileLacks) {
    TempDir dir;
    const fs::path file = dir / "s.json";
    put(file, R"({"a": 1, "c": {"x": [1, 2]}})");
    // Values from the file win over defaults, so "a" stays 1. Defaults fill what is missing ("b"),
    // and keys found only in the file ("c") are kept.
    Store store(file, "s.json", Json{{"a", 0}, {"b", 2}}, std::nullopt);
    EXPECT_EQ(store.entries(), Json::parse(R"([["a", 1], ["b", 2], ["c", {"x": [1, 2]}]])"));
    // reset drops the file-only "c" and restores "a" to its default. reload reads the file again
    // over the defaults, giving three keys.
    store.reset();
    EXPECT_EQ(store.entries(), Json::parse(R"([["a", 0], ["b", 2]])"));
    store.reload();
    EXPECT_EQ(store.length(), 3u);
    EXPECT_TRUE(store.erase("a"));
    EXPECT_FALSE(store.erase("a"));
    // clear removes the default keys as well, leaving no keys at all.
    store.clear();
    EXPECT_EQ(store.keys(), Json::array());
}

TEST(Store, ConcurrentChangesAndSavesLoseNothing) {
    TempDir dir;
    const fs::path file = dir / "s.json";
    Store store(file, "s.json", Json::object(), std::nullopt);
    std::vector<std::thread> threads;
    // Four threads set 200 distinct keys each, 800 in all, saving now and then while the others
    // write. Both the in-memory count and the final file must hold all 800.
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 200; ++i) {
                store.set(std::to_string(t) + ":" + std::to_string(i), i);
                if (i % 50 == 0) store.save();
            }
        });
    for (auto& thread : threads) thread.join();
    store.save();
    EXPECT_EQ(store.length(), 800u);
    EXPECT_EQ(Json::parse(slurp(file)).size(), 800u);
}

TEST(StoreRegistry, AutoSaveWaitsForAPauseAndPendingSavesAreFlushedOnShutdown) {
    TempDir dir;
    const fs::path quick = dir / "quick.json", slow = dir / "slow.json";
    {
        StoreRegistry stores(dir.path().string());
        // "quick" saves 150 ms after changes stop; "slow" waits an hour, so only the registry's
        // destruction can write it.
        const auto q = stores.load("quick.json", Json::object(), 150ms);
        const auto s = stores.load("slow.json", Json::object(), 1h);
        for (int i = 0; i < 5; ++i) {
            stores.get(q)->set("n", i);
            stores.changed(q);
        }
        stores.get(s)->set("kept", true);
        stores.changed(s);
        // At 50 ms the pause after the last of the five changes is not yet over, so no file may
        // exist.
        std::this_thread::sleep_for(50ms);
        EXPECT_FALSE(fs::exists(quick));
        // Polls for up to 100 × 20 ms = 2 s. The file must then hold only the last value set, 4.
        for (int i = 0; i < 100 && !fs::exists(quick); ++i) std::this_thread::sleep_for(20ms);
        EXPECT_EQ(Json::parse(slurp(quick)), (Json{{"n", 4}}));
        EXPECT_FALSE(fs::exists(slow));
    }
    // Leaving the scope destroyed the registry, and that wrote the hour-long pending save.
    EXPECT_EQ(Json::parse(slurp(slow)), (Json{{"kept", true}}));
}

TEST(StoreRegistry, FlushWritesWaitingSavesAtOnce) {
    // The process ends without unwinding: a save still waiting for its pause must be
    // written by the flush that runs just before.
    TempDir dir;
    StoreRegistry stores(dir.path().string());
    // The hour-long delay means only the explicit flush can have written the file.
    const auto rid = stores.load("settings.json", Json::object(), 1h);
    stores.get(rid)->set("theme", "Paper");
    stores.changed(rid);
    EXPECT_FALSE(fs::exists(dir / "settings.json"));
    stores.flush();
    EXPECT_EQ(Json::parse(slurp(dir / "settings.json")), (Json{{"theme", "Paper"}}));
}

}  // namespace
}  // namespace tarsel::plugins

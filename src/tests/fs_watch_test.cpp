/*
 * Tests FsWatcher, which gets a sink and a path filter at construction and then watches, per add()
 * call, a set of paths, recursively or not, with a quiet period. Changes within that period are
 * merged into one batch of distinct, filtered paths, which goes to the sink with the id that add()
 * returned. Batches records those calls under a mutex and lets the test thread block on a
 * condition variable until a given number have arrived. Each test changes files after add()
 * returns and inspects the batches in arrival order.
 */
#include "plugins/fs_watch.hpp"

#include <gtest/gtest.h>

#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>

#include "host_test_support.hpp"
#include "plugins/fs_io.hpp"
#include "plugins/fs_scope.hpp"
#include "shell/command_error.hpp"

namespace tarsel::plugins {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::TempDir;
using Paths = std::vector<std::string>;

void put(const fs::path& file, const std::string& text) { std::ofstream(file) << text; }

// Batches as the watcher hands them on.
class Batches {
public:
    FsWatcher::Sink sink() {
        // The sink may be called from another thread, hence the lock; notify_all wakes any
        // wait_for blocked on the count.
        return [this](std::uint64_t id, Paths paths) {
            std::lock_guard lock(mutex_);
            got_.emplace_back(id, std::move(paths));
            changed_.notify_all();
        };
    }
    // Waits for the `n`th batch (1-based), then returns all so far.
    std::vector<std::pair<std::uint64_t, Paths>> wait_for(std::size_t n,
                                                          std::chrono::milliseconds limit = 5s) {
        std::unique_lock lock(mutex_);
        // Returns once the limit passes even when fewer batches came, so callers assert the size
        // rather than hang.
        changed_.wait_for(lock, limit, [&] { return got_.size() >= n; });
        return got_;
    }
    // Everything that arrived within `quiet`, which should add nothing.
    std::size_t count_after(std::chrono::milliseconds quiet) {
        // Sleeps the whole `quiet` time before counting, so a late extra batch would show up as a
        // larger total.
        std::this_thread::sleep_for(quiet);
        std::lock_guard lock(mutex_);
        return got_.size();
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::pair<std::uint64_t, Paths>> got_;
};

// A filter that accepts every path.
const auto kEverything = [](std::string_view) { return true; };

TEST(FsWatcher, ABurstOfChangesArrivesAsOneBatchOfDistinctPaths) {
    TempDir dir;
    Batches batches;
    FsWatcher watcher(batches.sink(), kEverything);
    // The six writes in the loop below come well within the 150 ms quiet period, so they must form
    // one batch naming a.txt and b.txt once each, in that order.
    const auto id = watcher.add({dir.path()}, false, 150ms);
    for (int round = 0; round < 3; ++round) {
        put(dir / "a.txt", "round " + std::to_string(round));
        put(dir / "b.txt", "round " + std::to_string(round));
    }
    const auto got = batches.wait_for(1);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].first, id);
    EXPECT_EQ(got[0].second, (Paths{dir / "a.txt", dir / "b.txt"}));
    // 400 ms is over twice the quiet period, so a second batch from the same burst would have
    // arrived by then.
    EXPECT_EQ(batches.count_after(400ms), 1u);

    // A later change is a batch of its own.
    fs::remove(dir / "a.txt");
    const auto again = batches.wait_for(2);
    ASSERT_EQ(again.size(), 2u);
    EXPECT_EQ(again[1].second, Paths{dir / "a.txt"});
}

TEST(FsWatcher, RecursiveWatchesFollowNewFoldersButSkipRefusedOnes) {
    TempDir dir;
    fs::create_directories(dir / "secret");
    fs::create_directories(dir / "old" / "deep");
    Batches batches;
    const std::string refused = dir / "secret";
    FsWatcher watcher(batches.sink(),
                      [&](std::string_view p) { return !fs_is_within(p, refused); });
    watcher.add({dir.path()}, true, 100ms);

    put(dir / "secret" / "key", "x");
    put(dir / "old" / "deep" / "file.txt", "x");
    // The first batch must hold only the deep file from the folder present before add(); the write
    // under secret is filtered out.
    ASSERT_EQ(batches.wait_for(1).size(), 1u);
    fs::create_directories(dir / "new" / "inner");
    put(dir / "new" / "inner" / "early.txt", "x");  // possibly before the folder is watched
    const auto first = batches.wait_for(2);
    ASSERT_EQ(first.size(), 2u);
    put(dir / "new" / "inner" / "late.txt", "x");
    const auto got = batches.wait_for(3);
    ASSERT_EQ(got.size(), 3u);

    EXPECT_EQ(got[0].second, Paths{dir / "old" / "deep" / "file.txt"});
    const Paths& created = got[1].second;
    // Whether early.txt is noticed by the new folder's watch or not, it is expected in the batch
    // that reports the new folders.
    for (const fs::path& p :
         {dir / "new", dir / "new" / "inner", dir / "new" / "inner" / "early.txt"})
        EXPECT_NE(std::find(created.begin(), created.end(), p.string()), created.end()) << p;
    // The third batch shows the new folder is now watched directly.
    EXPECT_EQ(got[2].second, Paths{dir / "new" / "inner" / "late.txt"});
    for (const auto& [id, paths] : got)
        for (const std::string& p : paths) EXPECT_FALSE(fs_is_within(p, refused)) << p;
}

TEST(FsWatcher, AWatchedFileIsStillSeenAfterItWasReplacedByRename) {
    TempDir dir;
    put(dir / "watched.txt", "v1");
    put(dir / "other.txt", "x");
    Batches batches;
    FsWatcher watcher(batches.sink(), kEverything);
    // Only this file is watched, though it sits in a folder with another file.
    watcher.add({dir / "watched.txt"}, false, 80ms);

    put(dir / "other.txt", "not reported");
    // fs_write_atomic replaces the file by rename, so the watched name ends up on a different file
    // than the one present at add().
    fs_write_atomic(dir / "watched.txt", "watched.txt", "v2");
    ASSERT_EQ(batches.wait_for(1).size(), 1u);
    // A second replacement checks that the watch survived the first one.
    fs_write_atomic(dir / "watched.txt", "watched.txt", "v3");
    const auto got = batches.wait_for(2);
    ASSERT_EQ(got.size(), 2u);
    // Neither the other file nor the temporary file of the atomic write is reported.
    EXPECT_EQ(got[0].second, Paths{dir / "watched.txt"});
    EXPECT_EQ(got[1].second, Paths{dir / "watched.txt"});
}

TEST(FsWatcher, NothingArrivesAfterRemovalAndTheNumberOfWatchesIsCapped) {
    TempDir dir;
    Batches batches;
    // The third argument caps the number of active watches at 2.
    FsWatcher watcher(batches.sink(), kEverything, 2);
    const auto first = watcher.add({dir.path()}, false, 50ms);
    // The same folder may be watched again; each add() counts toward the cap.
    watcher.add({dir.path()}, true, 50ms);
    try {
        watcher.add({dir.path()}, false, 50ms);
        ADD_FAILURE() << "a third watch was accepted";
    } catch (const shell::CommandError& e) {
        EXPECT_STREQ(e.what(), "cannot watch: 2 watches are active already; stop one first");
    }
    EXPECT_TRUE(watcher.remove(first));
    // Removing an id that is already gone returns false.
    EXPECT_FALSE(watcher.remove(first));
    // Removal frees a slot, so a new add() succeeds under the cap.
    const auto replacement = watcher.add({dir.path()}, false, 50ms);
    EXPECT_TRUE(watcher.remove(replacement));

    put(dir / "file", "x");
    const auto got = batches.wait_for(1);
    ASSERT_EQ(got.size(), 1u);
    // The first and the replacement watches are removed, so the one batch must come from the
    // recursive watch.
    EXPECT_NE(got[0].first, first);  // only the second watch is left
    EXPECT_EQ(batches.count_after(300ms), 1u);
}

}  // namespace
}  // namespace tarsel::plugins

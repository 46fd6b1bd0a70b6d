#include "pty_sessions.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <future>
#include <map>
#include <mutex>
#include <set>

#include "pty_test_support.hpp"
#include "shell/command_error.hpp"
#include "tests/host_test_support.hpp"

namespace tarsel::pty {
namespace {

using namespace std::chrono_literals;
using test::eventually;
using test::live_members;
using test::read_to_end;
using test::read_until;
using test::shell;

SpawnRequest program(std::string file, std::vector<std::string> args = {}) {
    SpawnRequest request;
    request.file = std::move(file);
    request.args = std::move(args);
    return request;
}

// The process's children and descriptors before a table of sessions is made.
struct Leftovers {
    std::size_t fds = test::open_fd_count();
    std::size_t children = test::child_count();

    // With the table still there, all its sessions killed. Kill returns before the hung-up
    // children are gone; the reaper catches up. Its scans of /proc open a descriptor for a
    // moment, so the counts are only compared once everything has settled: a leak never
    // settles.
    void expect_settled() const {
        EXPECT_TRUE(eventually([&] {
            return test::child_count() == children && test::open_fd_count() == fds + 1;
        })) << "children "
            << test::child_count() << " (before: " << children << "), descriptors "
            << test::open_fd_count() << " (before: " << fds << ", plus the reaper's eventfd)";
    }
};

template <class Call>
std::string error_of(Call call) {
    try {
        call();
    } catch (const shell::CommandError& e) {
        return e.what();
    }
    return "(no error)";
}

TEST(PtySessions, IdsCountUpFromZeroAndAreNeverReused) {
    PtySessions sessions;
    for (std::uint32_t expected : {0u, 1u, 2u})
        EXPECT_EQ(sessions.spawn(program("true")), expected);
    sessions.kill(1);
    EXPECT_EQ(sessions.spawn(program("true")), 3u);
    EXPECT_EQ(error_of([&] { sessions.kill(1); }), "Unavaliable pid");
    EXPECT_EQ(sessions.exitstatus(2), 0u);  // the others are untouched
}

// What `seq 1 <last>` shows on a terminal.
std::string seq_output(int last) {
    std::string lines;
    for (int i = 1; i <= last; ++i) lines += std::to_string(i) + "\n";
    return test::as_terminal_output(lines);
}

// Where two long texts first differ, for a message that does not print them whole.
std::string difference(const std::string& got, const std::string& expected) {
    const auto at = std::mismatch(got.begin(), got.end(), expected.begin(), expected.end());
    const auto offset = at.first - got.begin();
    return "got " + std::to_string(got.size()) + " bytes, expected " +
           std::to_string(expected.size()) + ", first difference at " + std::to_string(offset);
}

TEST(PtySessions, ReadsReturnTheOutputExactlyOnceThenEndOfOutput) {
    const std::string expected = seq_output(20000);  // ~108 KB, many chunks
    const struct {
        std::size_t cap;
        bool after_exit;  // the child has ended before the first read: all of it was held
    } cases[] = {{kReadCap, false}, {7, false}, {kReadCap, true}, {7, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE("cap " + std::to_string(c.cap) + (c.after_exit ? ", after the exit" : ""));
        PtySessions sessions;
        const auto id = sessions.spawn(shell("seq 1 20000"));
        if (c.after_exit) {
            auto status = std::async(std::launch::async, [&] { return sessions.exitstatus(id); });
            ASSERT_EQ(status.wait_for(10s), std::future_status::ready);
            EXPECT_EQ(status.get(), 0u);
        }
        std::vector<std::size_t> sizes;
        EXPECT_EQ(read_to_end(sessions, id, c.cap, &sizes), expected);
        for (std::size_t size : sizes) EXPECT_LE(size, c.cap);
        EXPECT_TRUE(sessions.read(id, c.cap).empty()) << "the end stays the end";
        EXPECT_EQ(sessions.exitstatus(id), 0u);
    }
}

TEST(PtySessions, OutputIsHeldUpToTheLimitWhileNobodyReadsThenArrivesWholeInLargeReads) {
    const std::string expected = seq_output(2500000);  // ~21 MB: more than the limit holds
    PtySessions sessions;
    const auto id = sessions.spawn(shell("seq 1 2500000"));
    ASSERT_TRUE(eventually([&] { return sessions.buffered(id) >= kOutputLimit; }))
        << sessions.buffered(id) << " bytes held";
    auto status = std::async(std::launch::async, [&] { return sessions.exitstatus(id); });
    EXPECT_EQ(status.wait_for(300ms), std::future_status::timeout)
        << "the child should wait on its terminal while the output is held";
    EXPECT_LE(sessions.buffered(id), kOutputLimit + kReadStep);

    std::vector<std::size_t> sizes;
    const std::string all = read_to_end(sessions, id, kReadCap, &sizes);
    EXPECT_TRUE(all == expected) << difference(all, expected);
    ASSERT_FALSE(sizes.empty());
    EXPECT_EQ(*std::max_element(sizes.begin(), sizes.end()), kReadCap);
    ASSERT_EQ(status.wait_for(10s), std::future_status::ready);
    EXPECT_EQ(status.get(), 0u);
}

TEST(PtySessions, KillEndsHeldBackChildrenAndWaitingReadsAndStopsTheirThreads) {
    const Leftovers before;
    {
        PtySessions sessions;
        // Two children held back by a full buffer, one waiting for input with a read
        // waiting for its output.
        const std::uint32_t full[] = {sessions.spawn(program("yes")),
                                      sessions.spawn(program("yes"))};
        const auto idle = sessions.spawn(shell("read x"));
        for (auto id : full)
            ASSERT_TRUE(eventually([&] { return sessions.buffered(id) >= kOutputLimit; }));
        auto pending = std::async(std::launch::async, [&] { return sessions.read(idle); });
        std::this_thread::sleep_for(100ms);  // let the read wait
        ASSERT_EQ(test::threads_named("tarsel-pty-out"), 3u);

        for (auto id : full) sessions.kill(id);
        sessions.kill(idle);
        EXPECT_EQ(test::threads_named("tarsel-pty-out"), 0u) << "kill returned before the join";
        ASSERT_EQ(pending.wait_for(10s), std::future_status::ready);
        EXPECT_TRUE(pending.get().empty());
        before.expect_settled();
    }
    EXPECT_EQ(test::open_fd_count(), before.fds);
}

TEST(PtySessions, IdleSessionsUseNoProcessorTime) {
    PtySessions sessions;
    for (int i = 0; i < 16; ++i) {
        const auto id = sessions.spawn(shell("echo ready; read x"));
        ASSERT_NE(read_until(sessions, id, "ready").find("ready"), std::string::npos);
    }
    const long before = test::cpu_ticks();
    std::this_thread::sleep_for(1s);
    // Sixteen threads spinning would take every tick of the second; idle ones take none.
    EXPECT_LT(test::cpu_ticks() - before, ::sysconf(_SC_CLK_TCK) / 4);
}

TEST(PtySessions, ExitStatusIsTheCodeOr128PlusTheSignal) {
    const struct {
        const char* script;
        std::uint32_t code;
    } cases[] = {
        {"exit 0", 0},
        {"exit 3", 3},
        {"kill -KILL $$", 128 + SIGKILL},
        {"kill -TERM $$", 128 + SIGTERM},
    };
    PtySessions sessions;
    for (const auto& c : cases) {
        const auto id = sessions.spawn(shell(c.script));
        EXPECT_EQ(sessions.exitstatus(id), c.code) << c.script;
        EXPECT_EQ(sessions.exitstatus(id), c.code) << "asked again: " << c.script;
    }
}

TEST(PtySessions, ExitStatusResolvesWhenTheSessionIsKilledMeanwhile) {
    const struct {
        const char* script;
        std::uint32_t code;
    } cases[] = {
        {"echo ready; exec sleep 1000", 128 + SIGHUP},
        // Ignores the hangup, so only the SIGKILL after the grace ends it.
        {"trap '' HUP; echo ready; exec sleep 1000", 128 + SIGKILL},
    };
    for (const auto& c : cases) {
        PtySessions sessions;
        const auto id = sessions.spawn(shell(c.script));
        ASSERT_NE(read_until(sessions, id, "ready").find("ready"), std::string::npos);
        auto status = std::async(std::launch::async, [&] { return sessions.exitstatus(id); });
        std::this_thread::sleep_for(100ms);  // let the wait begin before the kill
        sessions.kill(id);
        ASSERT_EQ(status.wait_for(10s), std::future_status::ready) << c.script;
        EXPECT_EQ(status.get(), c.code) << c.script;
    }
}

TEST(PtySessions, KillAllEndsEverySessionAndTheTableGoesOn) {
    const Leftovers before;
    {
        PtySessions sessions;
        // A flooding child, one waiting for input with a read waiting for its output, and
        // one immune to the hangup with a wait for its exit status.
        const std::uint32_t ids[] = {
            sessions.spawn(program("yes")), sessions.spawn(shell("echo ready; read x")),
            sessions.spawn(shell("trap '' HUP; echo ready; exec sleep 1000"))};
        for (auto id : {ids[1], ids[2]})
            ASSERT_NE(read_until(sessions, id, "ready").find("ready"), std::string::npos);
        auto read = std::async(std::launch::async, [&] { return sessions.read(ids[1]); });
        auto status = std::async(std::launch::async, [&] { return sessions.exitstatus(ids[2]); });
        std::this_thread::sleep_for(100ms);  // let both wait

        EXPECT_EQ(sessions.kill_all(), 3u);
        ASSERT_EQ(read.wait_for(10s), std::future_status::ready);
        EXPECT_TRUE(read.get().empty());
        ASSERT_EQ(status.wait_for(10s), std::future_status::ready);
        EXPECT_EQ(status.get(), 128u + SIGKILL);
        for (auto id : ids) EXPECT_EQ(error_of([&] { sessions.kill(id); }), "Unavaliable pid");
        EXPECT_EQ(sessions.kill_all(), 0u);

        const auto next = sessions.spawn(shell("echo again; read x"));
        EXPECT_EQ(next, 3u) << "ids are not reused";
        EXPECT_NE(read_until(sessions, next, "again").find("again"), std::string::npos);
        sessions.kill(next);
        before.expect_settled();
    }
}

TEST(PtySessions, KillEndsEveryProcessOfTheSession) {
    // Job control puts each job in a process group of its own: one plain, one immune to
    // the hangup, one stopped.
    const std::string script =
        "set -m; sleep 1000 & (trap '' HUP; echo immune; exec sleep 1000) & "
        "sleep 1000 & kill -STOP $!; echo \"ready $$.\"; read x";
    for (const char* shell_program : {"/bin/sh", "bash"}) {
        PtySessions sessions;
        const auto id = sessions.spawn(program(shell_program, {"-c", script}));
        std::string seen = read_until(sessions, id, ".");
        if (seen.find("immune") == std::string::npos) seen += read_until(sessions, id, "immune");
        const auto at = seen.find("ready ");
        ASSERT_NE(at, std::string::npos) << seen;
        const pid_t sid = std::atoi(seen.c_str() + at + 6);
        ASSERT_TRUE(eventually([&] { return live_members(sid).size() == 4; })) << shell_program;
        std::set<pid_t> groups;
        for (const auto& p : live_members(sid)) groups.insert(p.pgrp);
        ASSERT_EQ(groups.size(), 4u) << "the fixture needs jobs in other process groups";

        sessions.kill(id);
        EXPECT_TRUE(eventually([&] { return live_members(sid).empty(); }))
            << live_members(sid).size() << " processes of the " << shell_program
            << " session still alive";
    }
}

TEST(PtySessions, KillEndsAReadEvenWhileAnEscapedProcessHoldsTheTerminal) {
    PtySessions sessions;
    // setsid leaves the session but keeps the terminal as stdout, so no end of output comes.
    const auto id = sessions.spawn(shell("setsid sleep 1000 & echo \"escaped $!.\"; read x"));
    const std::string seen = read_until(sessions, id, ".");
    const auto at = seen.find("escaped ");
    ASSERT_NE(at, std::string::npos) << seen;
    const pid_t escaped = std::atoi(seen.c_str() + at + 8);
    ASSERT_GT(escaped, 0);

    auto rest = std::async(std::launch::async, [&] { return read_to_end(sessions, id); });
    std::this_thread::sleep_for(100ms);  // let the read wait
    sessions.kill(id);
    EXPECT_EQ(rest.wait_for(10s), std::future_status::ready);
    ::kill(escaped, SIGKILL);
    rest.wait();
}

TEST(PtySessions, PendingReadAndExitWaitDoNotHoldUpWriteOrResize) {
    PtySessions sessions;
    SpawnRequest request = shell("stty size; read x; stty size; echo \"got $x\"");
    request.cols = 80;
    request.rows = 24;
    const auto id = sessions.spawn(request);
    auto output =
        std::async(std::launch::async, [&] { return read_until(sessions, id, "got hi"); });
    auto status = std::async(std::launch::async, [&] { return sessions.exitstatus(id); });
    std::this_thread::sleep_for(100ms);  // both are waiting now

    sessions.resize(id, 100, 30);
    const std::string line = "hi\r";
    sessions.write(id, {reinterpret_cast<const std::uint8_t*>(line.data()), line.size()});
    ASSERT_EQ(output.wait_for(10s), std::future_status::ready);
    const std::string text = output.get();
    EXPECT_NE(text.find("24 80\r\n"), std::string::npos) << text;
    EXPECT_NE(text.find("30 100\r\n"), std::string::npos) << text;
    EXPECT_LT(text.find("24 80"), text.find("30 100"));
    ASSERT_EQ(status.wait_for(10s), std::future_status::ready);
    EXPECT_EQ(status.get(), 0u);
}

// Answers of parked reads and exit waits, as they arrive from other threads.
struct Answers {
    std::mutex mutex;
    std::map<std::uint32_t, std::string> output;
    std::map<std::uint32_t, int> ends;  // empty answers
    std::map<std::uint32_t, std::uint32_t> status;
    std::vector<std::string> errors;

    ReadDone read_done(std::uint32_t id) {
        return [this, id](ReadAnswer a) {
            std::lock_guard lock(mutex);
            if (a.error) errors.push_back(*a.error);
            if (a.bytes.empty()) ++ends[id];
            output[id] += test::text_of(a.bytes);
        };
    }
    ExitDone exit_done(std::uint32_t id) {
        return [this, id](std::optional<std::uint32_t> code) {
            std::lock_guard lock(mutex);
            status[id] = code.value_or(9999);
        };
    }
    template <class F>
    auto with(F f) {
        std::lock_guard lock(mutex);
        return f();
    }
};

TEST(PtySessions, ParkedReadsAndExitWaitsOfManySessionsHoldNoThreadAndAreAnsweredOnce) {
    constexpr std::uint32_t kSessions = 64;
    PtySessions sessions;
    Answers answers;
    std::vector<std::uint32_t> ids;
    for (std::uint32_t i = 0; i < kSessions; ++i)
        ids.push_back(sessions.spawn(shell("stty -echo; read x; echo \"got $x.\"; exit 3")));
    const std::size_t threads = test::thread_count();
    for (auto id : ids) {
        sessions.read_async(id, kReadCap, answers.read_done(id));
        sessions.exitstatus_async(id, answers.exit_done(id));
    }
    EXPECT_EQ(test::thread_count(), threads) << "a parked call took a thread";

    // Half answer and end; the other half are killed with their read and wait parked.
    const std::string line = "hi\r";
    for (std::uint32_t i = 0; i < kSessions; i += 2)
        sessions.write(ids[i], {reinterpret_cast<const std::uint8_t*>(line.data()), line.size()});
    for (std::uint32_t i = 1; i < kSessions; i += 2) {
        // The parked read may already have had the (empty) echo setting's output; park one
        // more so a read is certainly waiting when the kill comes.
        sessions.read_async(ids[i], kReadCap, answers.read_done(ids[i]));
        sessions.kill(ids[i]);
    }
    // Keep reading the live half until their output ends.
    for (std::uint32_t i = 0; i < kSessions; i += 2) {
        const auto id = ids[i];
        while (answers.with([&] { return answers.ends[id]; }) == 0) {
            std::promise<void> answered;
            sessions.read_async(id, kReadCap, [&](ReadAnswer a) {
                answers.read_done(id)(std::move(a));
                answered.set_value();
            });
            ASSERT_EQ(answered.get_future().wait_for(10s), std::future_status::ready);
        }
    }
    ASSERT_TRUE(eventually(
        [&] { return answers.with([&] { return answers.status.size(); }) == kSessions; }));
    answers.with([&] {
        EXPECT_TRUE(answers.errors.empty()) << answers.errors.front();
        for (std::uint32_t i = 0; i < kSessions; ++i) {
            const auto id = ids[i];
            if (i % 2 == 0) {
                EXPECT_NE(answers.output[id].find("got hi."), std::string::npos)
                    << answers.output[id];
                EXPECT_EQ(answers.ends[id], 1) << "the end is answered once";
                EXPECT_EQ(answers.status[id], 3u);
            } else {
                EXPECT_GE(answers.ends[id], 1)
                    << "a read parked at the kill is answered with the end";
                EXPECT_EQ(answers.status[id], 128u + SIGHUP);
            }
        }
        return 0;
    });
}

TEST(PtySessions, ParkedReadsAreAnsweredInTheOrderTheyWereMadeEachByteOnce) {
    const std::string expected = seq_output(20000);
    PtySessions sessions;
    const auto id = sessions.spawn(shell("stty -echo; echo ready; read x; seq 1 20000"));
    ASSERT_EQ(read_until(sessions, id, "ready\r\n"), "ready\r\n");
    // Many reads parked at once, before any output, with caps that cut lines apart; their
    // answers come from the output thread while this thread adds more.
    std::mutex mutex;
    std::vector<std::pair<int, std::string>> got;
    const auto read = [&](int index, std::size_t cap) {
        sessions.read_async(id, cap, [&, index](ReadAnswer a) {
            std::lock_guard lock(mutex);
            got.emplace_back(index, test::text_of(a.bytes));
        });
    };
    int index = 0;
    for (; index < 200; ++index) read(index, 7 + index % 5);
    const std::string line = "go\r";
    sessions.write(id, {reinterpret_cast<const std::uint8_t*>(line.data()), line.size()});
    for (; index < 400; ++index) read(index, 4096);
    ASSERT_TRUE(eventually([&] {
        std::lock_guard lock(mutex);
        return got.size() == 400 || (!got.empty() && got.back().second.empty());
    }));
    std::string all;
    {
        std::lock_guard lock(mutex);
        for (std::size_t i = 0; i < got.size(); ++i) {
            ASSERT_EQ(got[i].first, static_cast<int>(i)) << "answered out of order";
            all += got[i].second;
        }
        // The first 200 answers are cut at their caps.
        for (int i = 0; i < 200 && i < static_cast<int>(got.size()); ++i)
            ASSERT_LE(got[static_cast<std::size_t>(i)].second.size(), 7u + i % 5);
    }
    all += read_to_end(sessions, id);
    EXPECT_TRUE(all == expected) << difference(all, expected);
}

TEST(PtySessions, FloodingSessionsShareTheReplyBudgetAndHoldBoundedOutput) {
    constexpr std::size_t kFlooding = 40;
    PtySessions sessions;
    std::vector<std::uint32_t> ids;
    // Each starts flooding only once all exist: a session that filled up while there were
    // fewer of them had a larger share, which it keeps.
    for (std::size_t i = 0; i < kFlooding; ++i)
        ids.push_back(sessions.spawn(shell("stty -echo; read x; exec yes")));
    const std::string go = "go\r";
    for (auto id : ids)
        sessions.write(id, {reinterpret_cast<const std::uint8_t*>(go.data()), go.size()});
    const std::size_t limit = std::max(kOutputBudget / kFlooding, kMinOutputLimit);
    ASSERT_LT(limit, kOutputLimit) << "the fixture needs more sessions than the budget fits";
    for (auto id : ids) ASSERT_TRUE(eventually([&] { return sessions.buffered(id) >= limit; }));
    std::size_t held = 0;
    for (auto id : ids) held += sessions.buffered(id);
    EXPECT_LE(held, kFlooding * (limit + kReadStep));

    // Once each has answered a large read, all count as busy and each reply is a share.
    for (auto id : ids) sessions.read(id, kReadCap);
    EXPECT_EQ(sessions.busy(), kFlooding);
    const std::size_t share = std::max(kReadBudget / kFlooding, kMinReadShare);
    for (auto id : ids) EXPECT_EQ(sessions.read(id, kReadCap).size(), share);

    // A session that has caught up no longer counts, and a lone busy one gets the full cap.
    for (std::size_t i = 1; i < kFlooding; ++i) sessions.kill(ids[i]);
    EXPECT_EQ(sessions.busy(), 1u);
    EXPECT_EQ(sessions.read(ids[0], kReadCap).size(), kReadCap);
    EXPECT_EQ(sessions.count(), 1u);
}

TEST(PtySessions, ChildStartsInTheGivenDirectoryOrTheApplications) {
    tarsel::test::TempDir dir;
    const std::string here = std::filesystem::canonical(std::filesystem::current_path()).string();
    const struct {
        std::optional<std::string> cwd;
        std::string expected;
    } cases[] = {{std::nullopt, here}, {dir.path().string(), dir.path().string()}};
    PtySessions sessions;
    for (const auto& c : cases) {
        SpawnRequest request = shell("pwd -P");
        request.cwd = c.cwd;
        const auto id = sessions.spawn(request);
        EXPECT_EQ(read_to_end(sessions, id), c.expected + "\r\n");
    }
}

TEST(PtySessions, FailedSpawnsExplainAndTakeNoId) {
    tarsel::test::TempDir dir;
    const auto not_executable = (dir / "script").string();
    { std::ofstream(not_executable) << "echo never\n"; }
    ::chmod(not_executable.c_str(), 0644);

    SpawnRequest bad_cwd = shell("true");
    bad_cwd.cwd = "/nonexistent-tarsel-dir";
    SpawnRequest bad_env = shell("true");
    bad_env.env = {{"A=B", "c"}};
    const struct {
        SpawnRequest request;
        std::string message;
    } cases[] = {
        {program("tarsel-no-such-program"),
         "failed to spawn tarsel-no-such-program: No such file or directory"},
        {program("/nonexistent/program"),
         "failed to spawn /nonexistent/program: No such file or directory"},
        {program(not_executable), "failed to spawn " + not_executable + ": Permission denied"},
        {bad_cwd,
         "failed to spawn /bin/sh: cannot use directory /nonexistent-tarsel-dir: No such file or "
         "directory"},
        {bad_env, "failed to spawn /bin/sh: invalid environment variable name `A=B`"},
    };
    PtySessions sessions;
    const std::size_t children = test::child_count();
    for (const auto& c : cases) {
        EXPECT_EQ(error_of([&] { sessions.spawn(c.request); }), c.message);
    }
    EXPECT_EQ(test::child_count(), children) << "a failed child was left unreaped";
    EXPECT_EQ(sessions.spawn(program("true")), 0u);
}

TEST(PtySessions, ChildHasOnlyTheTerminalAsDescriptors) {
    // Opened without close-on-exec on purpose, as other code in the process might.
    tarsel::pty::UniqueFd leaky(::open("/dev/null", O_RDONLY));
    ASSERT_TRUE(leaky);
    PtySessions sessions;
    const auto id = sessions.spawn(program("ls", {"-1", "/proc/self/fd"}));
    // 3 is the directory ls itself reads.
    EXPECT_EQ(read_to_end(sessions, id), "0\r\n1\r\n2\r\n3\r\n");
}

TEST(PtySessions, ChildStartsWithNoBlockedOrIgnoredSignals) {
    sigset_t block, previous_mask;
    sigemptyset(&block);
    sigaddset(&block, SIGINT);
    ASSERT_EQ(::pthread_sigmask(SIG_BLOCK, &block, &previous_mask), 0);
    struct sigaction ignore {
    }, previous_action{};
    ignore.sa_handler = SIG_IGN;
    ASSERT_EQ(::sigaction(SIGTERM, &ignore, &previous_action), 0);

    PtySessions sessions;
    const auto id = sessions.spawn(program("cat", {"/proc/self/status"}));
    ::sigaction(SIGTERM, &previous_action, nullptr);
    ::pthread_sigmask(SIG_SETMASK, &previous_mask, nullptr);

    const std::string status = read_to_end(sessions, id);
    EXPECT_NE(status.find("SigBlk:\t0000000000000000\r\n"), std::string::npos) << status;
    EXPECT_NE(status.find("SigIgn:\t0000000000000000\r\n"), std::string::npos) << status;
}

TEST(PtySessions, ThousandSpawnKillCyclesLeaveNoDescriptorOrChildBehind) {
    const Leftovers before;
    {
        PtySessions sessions;
        for (int i = 0; i < 1000; ++i) {
            // Alternately a child that already ended and one that is killed while running.
            const auto id = sessions.spawn(i % 2 ? program("sleep", {"100"}) : program("true"));
            sessions.kill(id);
        }
        before.expect_settled();
    }
    EXPECT_EQ(test::open_fd_count(), before.fds);
}

}  // namespace
}  // namespace tarsel::pty

/*
 * Tests CommandDispatcher. It finds a command in a CommandRegistry, refuses plugin commands
 * outside the permission grant, and decodes the JSON arguments through the command's decoder. It
 * then runs the resulting work on an executor picked by CommandKind and reports one CallOutcome
 * through a CallDone callback. Outcomes collects those callbacks by index and turns the main
 * context while waiting, which Main-kind work needs. The tests cover refusal before decoding,
 * argument errors, key order, depth limits, Sync ordering, Blocking calls not starving others,
 * Deferred calls answered later from any thread, exception mapping and Main-kind work.
 */
#include "shell/command_dispatcher.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <latch>
#include <map>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

#include <glib.h>

namespace tarsel::shell {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Collects the outcomes of numbered calls. While waiting it runs the default main
// context, which is where Main-kind work and its outcome go.
class Outcomes {
public:
    // A slot callback may run on any thread, so it locks. A second outcome for the same index is
    // not stored; it is only counted in duplicates_.
    CallDone slot(int index) {
        return [this, index](CallOutcome outcome) {
            std::lock_guard lock(mutex_);
            if (!got_.emplace(index, std::move(outcome)).second) ++duplicates_;
            cv_.notify_all();
        };
    }

    // Returns false once limit passes with fewer than count outcomes collected.
    bool wait_for(std::size_t count, std::chrono::milliseconds limit = 10s) {
        const auto deadline = Clock::now() + limit;
        std::unique_lock lock(mutex_);
        while (got_.size() < count) {
            // The lock is dropped while the main context runs, because outcomes delivered there
            // call slot callbacks that take this same mutex.
            lock.unlock();
            // Each non-blocking iteration dispatches ready sources; the loop stops when none is
            // ready.
            while (g_main_context_iteration(nullptr, FALSE)) {
            }
            lock.lock();
            if (Clock::now() > deadline) return false;
            // The 1 ms wait bounds how long main-context work can sit unrun, while a worker's
            // notify still wakes the loop at once.
            cv_.wait_for(lock, 1ms);
        }
        return true;
    }

    std::size_t size() {
        std::lock_guard lock(mutex_);
        return got_.size();
    }

    // The error text of call `index`, or "(ok) <result JSON>".
    std::string text(int index) {
        std::lock_guard lock(mutex_);
        auto it = got_.find(index);
        if (it == got_.end()) return "(pending)";
        // An error is shown as its message alone, with no marker, so tests compare it directly
        // with the expected text.
        if (auto* error = std::get_if<CallError>(&it->second)) return error->message;
        const auto& result = std::get<CommandResult>(it->second);
        // A Json result prints as its dump; a byte result prints only as "bytes".
        return "(ok) " + (std::holds_alternative<Json>(result) ? std::get<Json>(result).dump()
                                                               : std::string("bytes"));
    }

    int duplicates() {
        std::lock_guard lock(mutex_);
        return duplicates_;
    }

private:
    std::mutex mutex_;
    std::condition_variable cv_;
    std::map<int, CallOutcome> got_;
    int duplicates_ = 0;
};

// Owns the default main context for the test's duration, as the GTK main loop does in
// the application, so other threads' posts to the main thread are queued for it.
class MainContextOwner {
public:
    // Acquiring fails when another thread owns the default context; tests check owned() before
    // relying on it.
    MainContextOwner() { owned_ = g_main_context_acquire(nullptr); }
    ~MainContextOwner() {
        // Pending main-context work runs before release, so none is left queued.
        while (g_main_context_iteration(nullptr, FALSE)) {
        }
        if (owned_) g_main_context_release(nullptr);
    }
    bool owned() const { return owned_; }

private:
    bool owned_ = false;
};

// Builds a decoder that ignores its arguments and whose work returns value.
CommandDecoder returns(Json value) {
    return
        [value](ArgReader&) -> CommandWork { return [value]() -> CommandResult { return value; }; };
}

// The grant covers plugin:fs|read_dir as an exact name. Other fs commands, a case change, a
// trailing space and an empty plugin name are all refused although registered, and their decoder
// never runs.
TEST(CommandDispatcher, RefusesPluginCommandsOutsideTheGrantBeforeDecoding) {
    Outcomes outcomes;
    Executors executors;
    CommandRegistry registry;
    std::atomic<int> decoded{0};
    const CommandDecoder recording = [&](ArgReader&) -> CommandWork {
        ++decoded;
        return [] { return CommandResult{Json("ran")}; };
    };
    const char* refused[] = {"plugin:fs|delete_everything", "plugin:FS|read_dir",
                             "plugin:fs|read_dir ", "plugin:|read_dir"};
    for (const char* name : refused) registry.add(name, CommandKind::Sync, recording);
    registry.add("plugin:fs|read_dir", CommandKind::Sync, recording);
    CommandDispatcher dispatcher(registry, executors);

    for (int i = 0; i < static_cast<int>(std::size(refused)); ++i)
        dispatcher.dispatch(refused[i], "{}", {}, outcomes.slot(i));
    ASSERT_TRUE(outcomes.wait_for(std::size(refused)));
    for (int i = 0; i < static_cast<int>(std::size(refused)); ++i) {
        SCOPED_TRACE(refused[i]);
        EXPECT_EQ(outcomes.text(i), std::string(refused[i]) +
                                        " not allowed by the permission grant of window \"main\"");
    }
    // decoded staying 0 shows the grant check comes before decoding.
    EXPECT_EQ(decoded, 0);

    // The granted command then decodes once and runs.
    dispatcher.dispatch("plugin:fs|read_dir", "{}", {}, outcomes.slot(100));
    ASSERT_TRUE(outcomes.wait_for(std::size(refused) + 1));
    EXPECT_EQ(outcomes.text(100), "(ok) \"ran\"");
    EXPECT_EQ(decoded, 1);
}

TEST(CommandDispatcher, RejectsUnknownCommandsAndBadArgumentsWithoutRunningWork) {
    Outcomes outcomes;
    Executors executors;
    CommandRegistry registry;
    std::atomic<int> worked{0};
    // The argument is read while decoding, so a bad one fails before any work is scheduled; the
    // work keeps its own copy of text.
    registry.add("echo", CommandKind::Async, [&](ArgReader& args) -> CommandWork {
        auto text = args.string("text");
        return [&, text]() -> CommandResult {
            ++worked;
            return Json(text);
        };
    });
    registry.add("odd_decoder", CommandKind::Async,
                 [](ArgReader&) -> CommandWork { throw std::runtime_error("decoder gave up"); });
    CommandDispatcher dispatcher(registry, executors);

    struct Case {
        const char* command;
        const char* args;
        const char* message;
    };
    // Argument errors come from three places. The dispatcher's own check rejects text that is not
    // exactly one JSON object: unparsable, empty, a list, or trailing text as in "{} {}".
    // ArgReader errors name the argument; null counts as empty arguments, so it fails on the
    // missing key. Any other decoder exception is reported without an argument name.
    const Case cases[] = {
        {"nope", "{}", "command nope not found"},
        {"plugin:pty|spawn", "{}", "command plugin:pty|spawn not found"},
        {"echo", "{", "invalid args for command `echo`: the arguments must be one JSON object"},
        {"echo", "", "invalid args for command `echo`: the arguments must be one JSON object"},
        {"echo", "[\"a\"]",
         "invalid args for command `echo`: the arguments must be one JSON object"},
        {"echo", "{} {}", "invalid args for command `echo`: the arguments must be one JSON object"},
        {"echo", "{}", "invalid args `text` for command `echo`: missing required key"},
        {"echo", "null", "invalid args `text` for command `echo`: missing required key"},
        {"echo", "{\"text\":1}",
         "invalid args `text` for command `echo`: expected text, got a number"},
        {"odd_decoder", "{}", "invalid args for command `odd_decoder`: decoder gave up"},
    };
    for (int i = 0; i < static_cast<int>(std::size(cases)); ++i)
        dispatcher.dispatch(cases[i].command, cases[i].args, {}, outcomes.slot(i));
    ASSERT_TRUE(outcomes.wait_for(std::size(cases)));
    for (int i = 0; i < static_cast<int>(std::size(cases)); ++i) {
        SCOPED_TRACE(std::string(cases[i].command) + " " + cases[i].args);
        EXPECT_EQ(outcomes.text(i), cases[i].message);
    }
    // worked staying 0 shows no rejected call reached its work.
    EXPECT_EQ(worked, 0);

    dispatcher.dispatch("echo", R"({"text":"hi"})", {}, outcomes.slot(100));
    ASSERT_TRUE(outcomes.wait_for(std::size(cases) + 1));
    EXPECT_EQ(outcomes.text(100), "(ok) \"hi\"");
}

// Keys of nested objects in arguments keep document order, as z, a, m and y, b show, rather than
// being sorted.
TEST(CommandDispatcher, ArgumentObjectsKeepDocumentOrder) {
    Outcomes outcomes;
    Executors executors;
    CommandRegistry registry;
    registry.add("show", CommandKind::Async, [](ArgReader& args) -> CommandWork {
        Json value = args.value("v");
        return [value]() -> CommandResult { return value; };
    });
    CommandDispatcher dispatcher(registry, executors);
    // A repeated key keeps its first place and takes its last value.
    dispatcher.dispatch("show", R"({"v":{"z":1,"a":[{"y":0,"b":1}],"z":3,"m":{}}})", {},
                        outcomes.slot(0));
    ASSERT_TRUE(outcomes.wait_for(1));
    EXPECT_EQ(outcomes.text(0), R"((ok) {"z":3,"a":[{"y":0,"b":1}],"m":{}})");
}

// 200 levels pass, and the work reports 400, the dump length of 200 "[" and 200 "]". 100000 levels
// are refused at argument parsing with a message about nesting.
TEST(CommandDispatcher, RejectsArgumentsNestedTooDeeply) {
    Outcomes outcomes;
    Executors executors;
    CommandRegistry registry;
    registry.add("keep", CommandKind::Async, [](ArgReader& args) -> CommandWork {
        Json value = args.value("v");
        return [value]() -> CommandResult { return Json(value.dump().size()); };
    });
    CommandDispatcher dispatcher(registry, executors);
    auto nested = [](int depth) {
        return "{\"v\":" + std::string(depth, '[') + std::string(depth, ']') + "}";
    };
    dispatcher.dispatch("keep", nested(200), {}, outcomes.slot(0));
    dispatcher.dispatch("keep", nested(100000), {}, outcomes.slot(1));
    ASSERT_TRUE(outcomes.wait_for(2));
    EXPECT_EQ(outcomes.text(0), "(ok) 400");
    EXPECT_TRUE(outcomes.text(1).starts_with("invalid args for command `keep`: "))
        << outcomes.text(1);
    EXPECT_NE(outcomes.text(1).find("nested"), std::string::npos) << outcomes.text(1);
}

// Sync work must run in dispatch order, never overlapping, always on one thread that is not the
// caller's.
TEST(CommandDispatcher, SyncCommandsRunOneAtATimeInArrivalOrderOnOneOtherThread) {
    struct Run {
        int index;
        std::thread::id thread;
        Clock::time_point start, end;
    };
    std::mutex mutex;
    std::vector<Run> runs;
    Outcomes outcomes;
    Executors executors;
    CommandRegistry registry;
    registry.add("step", CommandKind::Sync, [&](ArgReader& args) -> CommandWork {
        // The index is read while decoding, so each work item records the call it belongs to.
        const int index = static_cast<int>(args.integer("i", 0, 1000));
        return [&, index]() -> CommandResult {
            Run run{index, std::this_thread::get_id(), Clock::now(), {}};
            std::this_thread::sleep_for(2ms);  // long enough that an overlap would show
            run.end = Clock::now();
            std::lock_guard lock(mutex);
            runs.push_back(run);
            return Json(index);
        };
    });
    CommandDispatcher dispatcher(registry, executors);

    constexpr int kCalls = 30;
    for (int i = 0; i < kCalls; ++i)
        dispatcher.dispatch("step", "{\"i\":" + std::to_string(i) + "}", {}, outcomes.slot(i));
    ASSERT_TRUE(outcomes.wait_for(kCalls));
    std::lock_guard lock(mutex);
    ASSERT_EQ(runs.size(), static_cast<std::size_t>(kCalls));
    for (int i = 0; i < kCalls; ++i) {
        SCOPED_TRACE(i);
        // runs is filled as work finishes, so its order is the run order; each run must start no
        // earlier than the previous one ended.
        EXPECT_EQ(runs[i].index, i);
        EXPECT_EQ(runs[i].thread, runs[0].thread);
        if (i > 0) {
            EXPECT_GE(runs[i].start, runs[i - 1].end);
        }
    }
    EXPECT_NE(runs[0].thread, std::this_thread::get_id());
    EXPECT_EQ(outcomes.duplicates(), 0);
}

// 70 Blocking calls each wait on one latch. All must be running at once, and Async and Sync calls
// must still finish meanwhile.
TEST(CommandDispatcher, BlockedCallsDoNotStarveOtherCalls) {
    constexpr int kBlocked = 70;
    std::latch release(1);
    std::atomic<int> waiting{0};
    Outcomes outcomes;
    Executors executors;
    CommandRegistry registry;
    registry.add("wait", CommandKind::Blocking, [&](ArgReader&) -> CommandWork {
        return [&]() -> CommandResult {
            ++waiting;
            release.wait();
            return Json("released");
        };
    });
    registry.add("quick_async", CommandKind::Async, returns("async"));
    registry.add("quick_sync", CommandKind::Sync, returns("sync"));
    CommandDispatcher dispatcher(registry, executors);

    for (int i = 0; i < kBlocked; ++i) dispatcher.dispatch("wait", "{}", {}, outcomes.slot(i));
    const auto deadline = Clock::now() + 10s;
    while (waiting < kBlocked && Clock::now() < deadline) std::this_thread::sleep_for(1ms);
    // Reaching 70 shows all 70 Blocking calls are running at the same time.
    ASSERT_EQ(waiting, kBlocked) << "every blocked call holds a thread of its own";

    dispatcher.dispatch("quick_async", "{}", {}, outcomes.slot(1000));
    dispatcher.dispatch("quick_sync", "{}", {}, outcomes.slot(1001));
    ASSERT_TRUE(outcomes.wait_for(2));
    EXPECT_EQ(outcomes.text(1000), "(ok) \"async\"");
    EXPECT_EQ(outcomes.text(1001), "(ok) \"sync\"");
    // Only the two quick outcomes exist; none of the latch-bound calls has finished.
    EXPECT_EQ(outcomes.size(), 2u) << "the blocked calls are still waiting";

    // One count-down releases all 70 waiting calls at once.
    release.count_down();
    ASSERT_TRUE(outcomes.wait_for(kBlocked + 2));
    for (int i = 0; i < kBlocked; ++i) EXPECT_EQ(outcomes.text(i), "(ok) \"released\"");
}

// Deferred work gets a Reply it may keep and call later from any thread. 200 parked calls must
// hold no blocking thread, and each call must end with exactly one outcome.
TEST(CommandDispatcher, DeferredCallsHoldNoThreadAndAreAnsweredOnceFromAnyThread) {
    constexpr int kParked = 200;
    std::mutex mutex;
    // The pool may start parked calls in any order: each one names its slot.
    std::vector<std::pair<int, Reply>> parked;
    Outcomes outcomes;
    Executors executors;
    CommandRegistry registry;
    registry.add_deferred("park", [&](ArgReader& args) -> DeferredWork {
        const int slot = static_cast<int>(args.integer("slot", 0, kParked - 1));
        return [&, slot](const Reply& reply) {
            std::lock_guard lock(mutex);
            parked.emplace_back(slot, reply);
        };
    });
    registry.add_deferred("start_fails", [](ArgReader&) -> DeferredWork {
        // A CommandError thrown while the work starts is reported as its message alone.
        return [](const Reply&) { throw CommandError("Unavaliable pid"); };
    });
    // Work that returns without keeping or calling its Reply gets the outcome "internal error: the
    // command ended without an answer".
    registry.add_deferred("forgotten",
                          [](ArgReader&) -> DeferredWork { return [](const Reply&) {}; });
    registry.add_deferred("answers_twice", [](ArgReader&) -> DeferredWork {
        return [](const Reply& reply) {
            // Only the first reply counts; the second adds neither an outcome nor a duplicate.
            reply(CommandResult{Json("first")});
            reply(CallError{"second"});
        };
    });
    CommandDispatcher dispatcher(registry, executors);

    for (int i = 0; i < kParked; ++i)
        dispatcher.dispatch("park", "{\"slot\":" + std::to_string(i) + "}", {}, outcomes.slot(i));
    dispatcher.dispatch("start_fails", "{}", {}, outcomes.slot(1000));
    dispatcher.dispatch("forgotten", "{}", {}, outcomes.slot(1001));
    dispatcher.dispatch("answers_twice", "{}", {}, outcomes.slot(1002));
    // Only the three calls that are not parked can have an outcome at this point.
    ASSERT_TRUE(outcomes.wait_for(3));
    EXPECT_EQ(outcomes.text(1000), "Unavaliable pid");
    EXPECT_EQ(outcomes.text(1001), "internal error: the command ended without an answer");
    EXPECT_EQ(outcomes.text(1002), "(ok) \"first\"");
    const auto deadline = Clock::now() + 10s;
    // Parked calls may start in any order and on other threads, so this polls until all 200
    // Replies are stored or 10 s pass.
    while (Clock::now() < deadline) {
        std::lock_guard lock(mutex);
        if (parked.size() == kParked) break;
    }
    std::vector<std::pair<int, Reply>> replies;
    {
        std::lock_guard lock(mutex);
        replies.swap(parked);
    }
    ASSERT_EQ(replies.size(), static_cast<std::size_t>(kParked));
    EXPECT_EQ(outcomes.size(), 3u);
    // A thread_count() of 0 shows no parked call keeps a thread of the blocking executor.
    EXPECT_EQ(executors.blocking.thread_count(), 0u) << "a parked call holds a blocking thread";

    std::thread answerer([&] {
        // The Replies are called from a plain thread the dispatcher does not own, each with its
        // call's own slot number.
        for (const auto& [slot, reply] : replies) reply(CommandResult{Json(slot)});
    });
    answerer.join();
    replies.clear();  // answered copies going away add nothing
    ASSERT_TRUE(outcomes.wait_for(kParked + 3));
    // Each call gets its own slot number back, so no reply reached another call.
    for (int i = 0; i < kParked; ++i) EXPECT_EQ(outcomes.text(i), "(ok) " + std::to_string(i));
    EXPECT_EQ(outcomes.duplicates(), 0);
}

// Four kinds of throw are tried under every CommandKind. CommandError gives its message, ArgError
// its full argument sentence, std::exception "internal error: " plus what(), and anything else a
// plain "internal error".
TEST(CommandDispatcher, ExceptionsFromWorkBecomeCallErrorsOfEveryKind) {
    struct Throw {
        const char* name;
        std::function<void()> raise;
        const char* message;
    };
    const Throw throws[] = {
        {"command_error", [] { throw CommandError("disk full"); }, "disk full"},
        {"arg_error", [] { throw ArgError("x", "path", "gone"); },
         "invalid args `path` for command `x`: gone"},
        {"std_exception", [] { throw std::out_of_range("index 9"); }, "internal error: index 9"},
        {"other", [] { throw 7; }, "internal error"},
    };
    const CommandKind kinds[] = {CommandKind::Sync, CommandKind::Async, CommandKind::Blocking,
                                 CommandKind::Main};
    // Main-kind work needs this thread to own the main context, so its work and outcome run inside
    // wait_for.
    MainContextOwner main_context;
    ASSERT_TRUE(main_context.owned());
    Outcomes outcomes;
    Executors executors;
    CommandRegistry registry;
    for (const Throw& t : throws)
        for (CommandKind kind : kinds)
            registry.add(std::string(t.name) + std::to_string(static_cast<int>(kind)), kind,
                         [raise = t.raise](ArgReader&) -> CommandWork {
                             return [raise]() -> CommandResult {
                                 raise();
                                 // Never reached; it gives the lambda a CommandResult to return.
                                 return Json();
                             };
                         });
    CommandDispatcher dispatcher(registry, executors);

    // Dispatch and checking both walk throws, then kinds, in the same order, so index names the
    // same command both times.
    int index = 0;
    for (const Throw& t : throws)
        for (CommandKind kind : kinds)
            dispatcher.dispatch(std::string(t.name) + std::to_string(static_cast<int>(kind)), "{}",
                                {}, outcomes.slot(index++));
    ASSERT_TRUE(outcomes.wait_for(index));
    index = 0;
    for (const Throw& t : throws) {
        for (CommandKind kind : kinds) {
            SCOPED_TRACE(std::string(t.name) + " kind " + std::to_string(static_cast<int>(kind)));
            EXPECT_EQ(outcomes.text(index++), t.message);
        }
    }
    EXPECT_EQ(outcomes.duplicates(), 0);
}

// Main-kind work dispatched from another thread must wait for the main loop, then run on the
// thread that owns the main context.
TEST(CommandDispatcher, MainCommandsRunOnTheMainThread) {
    MainContextOwner main_context;
    ASSERT_TRUE(main_context.owned());
    Outcomes outcomes;
    Executors executors;
    CommandRegistry registry;
    std::atomic<std::thread::id> ran_on{};
    registry.add("on_main", CommandKind::Main, [&](ArgReader&) -> CommandWork {
        return [&]() -> CommandResult {
            ran_on = std::this_thread::get_id();
            return Json("main");
        };
    });
    CommandDispatcher dispatcher(registry, executors);

    // Dispatched from another thread, as replies and events are: the work waits for the
    // main loop to turn.
    std::thread([&] { dispatcher.dispatch("on_main", "{}", {}, outcomes.slot(0)); }).join();
    // No main-context iteration runs during these 20 ms, so the work cannot have run yet.
    std::this_thread::sleep_for(20ms);
    EXPECT_EQ(outcomes.size(), 0u);
    ASSERT_TRUE(outcomes.wait_for(1));
    EXPECT_EQ(outcomes.text(0), "(ok) \"main\"");
    // The work ran on this thread, which owns the main context and turned it inside wait_for.
    EXPECT_EQ(ran_on.load(), std::this_thread::get_id());
}

}  // namespace
}  // namespace tarsel::shell

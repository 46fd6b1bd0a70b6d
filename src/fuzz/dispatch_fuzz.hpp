#pragma once
// One fuzz input through the command dispatcher, shared by the libFuzzer entry point and
// the unit test that replays generated inputs. The input is "<command>\n<argument JSON>";
// the registry holds decoders that between them use every ArgReader method, with every
// command kind, so any decoding path is reachable from the bytes.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include <glib.h>

#include "shell/command_dispatcher.hpp"

namespace tarsel::fuzz {

using shell::ArgReader;
using shell::CallOutcome;
using shell::CommandKind;
using shell::CommandResult;
using shell::CommandWork;
using shell::Json;

// Outcomes delivered for a call that already had one; must stay 0.
inline std::atomic<int>& extra_outcomes() {
    static std::atomic<int> count{0};
    return count;
}

// True once a refused plugin command's decoder ran; must stay false.
inline std::atomic<bool>& refused_decoder_ran() {
    static std::atomic<bool> ran{false};
    return ran;
}

inline const shell::CommandRegistry& fuzz_registry() {
    static const shell::CommandRegistry registry = [] {
        shell::CommandRegistry r;
        r.add("text", CommandKind::Sync, [](ArgReader& a) -> CommandWork {
            auto s = a.string("s");
            auto os = a.optional_string("os");
            auto list = a.string_list("l");
            auto map = a.optional_string_map("m");
            return [s, os, list, map]() -> CommandResult {
                return Json{s.size(), os.value_or(""), list.size(), map ? map->size() : 0};
            };
        });
        r.add("numbers", CommandKind::Async, [](ArgReader& a) -> CommandWork {
            auto i = a.integer("i", -1000, 1000);
            auto oi = a.optional_integer("oi", 0, 10);
            auto u = a.u32("u");
            auto h = a.u16("h");
            auto n = a.number("n");
            return [=]() -> CommandResult { return Json{i, oi.value_or(-1), u, h, n}; };
        });
        r.add("bytes", CommandKind::Blocking, [](ArgReader& a) -> CommandWork {
            auto b = a.boolean("b");
            auto ob = a.optional_boolean("ob");
            auto data = a.bytes("x");
            return [b, ob, data]() -> CommandResult {
                if (b && ob.value_or(false)) throw shell::CommandError("asked to fail");
                return shell::Bytes{data};
            };
        });
        // Granted plugin command on the main thread; returns (so copies and prints) a value.
        r.add("plugin:event|emit", CommandKind::Main, [](ArgReader& a) -> CommandWork {
            const Json& v = a.value("v");
            const Json* ov = a.optional_value("ov");
            if (ov && ov->is_string()) a.fail("ov", "must not be text");
            Json copy = v;
            return [copy]() -> CommandResult { return Json(copy.dump()); };
        });
        r.add("plugin:fs|delete_everything", CommandKind::Sync, [](ArgReader&) -> CommandWork {
            refused_decoder_ran() = true;
            return [] { return CommandResult{Json()}; };
        });
        return r;
    }();
    return registry;
}

inline shell::CommandDispatcher& fuzz_dispatcher() {
    const auto& registry = fuzz_registry();  // first, so that it outlives the pools
    static shell::Executors executors;
    static shell::CommandDispatcher dispatcher(registry, executors);
    return dispatcher;
}

// Splits `input` at its first newline and dispatches it; waits up to `limit` for the
// outcome, running the default main context meanwhile so Main-kind work can finish.
// nullopt means no outcome arrived in time.
inline std::optional<CallOutcome> dispatch_input(std::string_view input,
                                                 std::chrono::milliseconds limit) {
    const auto cut = input.find('\n');
    const std::string command(input.substr(0, cut));
    const std::string args(cut == std::string_view::npos ? std::string_view()
                                                         : input.substr(cut + 1));

    struct State {
        std::mutex mutex;
        std::condition_variable cv;
        std::optional<CallOutcome> outcome;
        int calls = 0;
    };
    auto state = std::make_shared<State>();
    shell::ByteVector buffer{1, 2, 3};
    fuzz_dispatcher().dispatch(command, args, {buffer}, [state](CallOutcome outcome) {
        std::lock_guard lock(state->mutex);
        if (++state->calls > 1) {
            ++extra_outcomes();
            return;
        }
        state->outcome = std::move(outcome);
        state->cv.notify_all();
    });

    const auto deadline = std::chrono::steady_clock::now() + limit;
    std::unique_lock lock(state->mutex);
    while (!state->outcome) {
        lock.unlock();
        while (g_main_context_iteration(nullptr, FALSE)) {
        }
        lock.lock();
        if (state->cv.wait_for(lock, std::chrono::milliseconds(1),
                               [&] { return state->outcome.has_value(); }))
            break;
        if (std::chrono::steady_clock::now() > deadline) return std::nullopt;
    }
    return state->outcome;
}

}  // namespace tarsel::fuzz

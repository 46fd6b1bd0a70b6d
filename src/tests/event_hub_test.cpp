/*
 * Tests EventHub. emit may be called from any thread. Until page_ready, events are held in a queue
 * capped at kMaxQueued, with the oldest dropped first; page_ready then passes them in order to the
 * deliver callback at once. Once the page is ready, emits from other threads reach the callback
 * only when the GLib default main context runs. page_unloaded returns the hub to holding, drops
 * all listeners and runs the on_page_unloaded callbacks. The last test runs dispatch_script output
 * in a JavaScriptCore context to check that payload text arrives only as data.
 */
#include "shell/event_hub.hpp"

#include <gtest/gtest.h>

#include <jsc/jsc.h>

#include <thread>
#include <vector>

#include <glib.h>

namespace tarsel::shell {
namespace {

// Owns the default main context, as the GTK main loop does in the application, so that
// emits from other threads wait for the main thread.
class MainContextOwner {
public:
    // acquire fails if another thread already owns the default context, so callers check owned()
    // before relying on main-thread delivery.
    MainContextOwner() { owned_ = g_main_context_acquire(nullptr); }
    ~MainContextOwner() {
        drain();
        if (owned_) g_main_context_release(nullptr);
    }
    bool owned() const { return owned_; }
    // Runs every ready source without blocking until none is left, so each delivery posted so far
    // has happened on this thread.
    static void drain() {
        while (g_main_context_iteration(nullptr, FALSE)) {
        }
    }

private:
    bool owned_ = false;
};

struct Delivered {
    std::vector<std::string> scripts;
    std::vector<std::thread::id> threads;
};

// Records each delivered script together with the thread that ran the callback.
void hook(EventHub& hub, Delivered& out) {
    hub.set_deliver([&out](const std::string& script) {
        out.scripts.push_back(script);
        out.threads.push_back(std::this_thread::get_id());
    });
}

// Builds the expected scripts with the same event names and {"n": name} payloads that
// emit_from_another_thread sends.
std::vector<std::string> scripts_for(std::initializer_list<const char*> events) {
    std::vector<std::string> out;
    for (const char* event : events)
        out.push_back(EventHub::dispatch_script(event, Json{{"n", event}}));
    return out;
}

// join makes every emit finish before the test goes on, which also lets the thread capture by
// reference.
void emit_from_another_thread(EventHub& hub, std::initializer_list<const char*> events) {
    std::thread([&] {
        for (const char* event : events) hub.emit(event, Json{{"n", event}});
    }).join();
}

TEST(EventHub, HoldsEventsUntilThePageIsReadyThenDeliversThemInOrderOnTheMainThread) {
    MainContextOwner main_context;
    ASSERT_TRUE(main_context.owned());
    EventHub hub;
    Delivered delivered;
    hook(hub, delivered);

    emit_from_another_thread(hub, {"a", "b", "c"});
    MainContextOwner::drain();
    // Even with the main loop drained, nothing is delivered before page_ready.
    EXPECT_TRUE(delivered.scripts.empty());

    hub.page_ready();
    // page_ready flushes the held events itself, so no drain is needed here.
    EXPECT_EQ(delivered.scripts, scripts_for({"a", "b", "c"}));

    emit_from_another_thread(hub, {"d"});
    // Once ready, an emit from another thread is posted to the main context and waits there until
    // the next drain.
    EXPECT_EQ(delivered.scripts.size(), 3u) << "delivery waits for the main thread";
    MainContextOwner::drain();
    EXPECT_EQ(delivered.scripts, scripts_for({"a", "b", "c", "d"}));
    for (const auto& thread : delivered.threads) EXPECT_EQ(thread, std::this_thread::get_id());

    // A new page loads: events wait for it again.
    hub.page_unloaded();
    emit_from_another_thread(hub, {"e", "f"});
    MainContextOwner::drain();
    // After page_unloaded, "e" and "f" are held again despite the drain; only page_ready releases
    // them.
    EXPECT_EQ(delivered.scripts.size(), 4u);
    hub.page_ready();
    EXPECT_EQ(delivered.scripts, scripts_for({"a", "b", "c", "d", "e", "f"}));
}

TEST(EventHub, QueueKeepsOnlyTheNewestEvents) {
    MainContextOwner main_context;
    EventHub hub;
    Delivered delivered;
    hook(hub, delivered);
    constexpr std::size_t kExtra = 10;
    // These emits come from the main thread before page_ready, so every one goes into the capped
    // queue.
    for (std::size_t i = 0; i < EventHub::kMaxQueued + kExtra; ++i) hub.emit("tick", Json(i));
    MainContextOwner::drain();
    hub.page_ready();
    ASSERT_EQ(delivered.scripts.size(), EventHub::kMaxQueued);
    // With 10 extra emits, ticks 0 to 9 are dropped. The queue then runs from tick 10 to tick
    // kMaxQueued + 9.
    EXPECT_EQ(delivered.scripts.front(), EventHub::dispatch_script("tick", Json(kExtra)));
    EXPECT_EQ(delivered.scripts.back(),
              EventHub::dispatch_script("tick", Json(EventHub::kMaxQueued + kExtra - 1)));
}

// Listener ids are distinct even for the same event. has_listener stays true until the last one is
// removed. No main context is needed because nothing is delivered.
TEST(EventHub, UnloadForgetsListeners) {
    EventHub hub;
    const auto first = hub.add_listener("tarsel://open-folder");
    const auto second = hub.add_listener("tarsel://open-folder");
    EXPECT_NE(first, second);
    hub.remove_listener("tarsel://open-folder", first);
    EXPECT_TRUE(hub.has_listener("tarsel://open-folder"));
    hub.remove_listener("tarsel://open-folder", second);
    EXPECT_FALSE(hub.has_listener("tarsel://open-folder"));
    hub.add_listener("x");
    int unloads = 0;
    hub.on_page_unloaded([&unloads] { ++unloads; });
    hub.page_unloaded();
    EXPECT_FALSE(hub.has_listener("x"));
    EXPECT_EQ(unloads, 1) << "work tied to the page (file watches) must hear that it went";
}

// Runs `script` in a bare JavaScriptCore context whose page dispatcher records its
// arguments as JSON; returns that JSON and whether anything else ran.
struct ScriptRun {
    // JSON text of [event, payload, argument count]; it stays empty if the dispatcher was never
    // called.
    std::string arguments;
    // Set only if injected code assigned the global escaped.
    bool escaped = false;
    // Message of any exception pending after the two evaluations; empty if none.
    std::string exception;
};

// A fresh context per run, so no state from one script reaches another. evaluate drops each
// evaluation's result.
ScriptRun run_in_javascript(const std::string& script) {
    JSCContext* context = jsc_context_new();
    auto evaluate = [&](const std::string& code) {
        g_object_unref(
            jsc_context_evaluate(context, code.c_str(), static_cast<gssize>(code.size())));
    };
    // Makes window the global object and stubs __TARSEL_IPC__.__dispatch so it only records its
    // arguments.
    evaluate(
        "var window = this; var got = null; var escaped = false;"
        "window.__TARSEL_IPC__ = {__dispatch: function (e, p) {"
        "  got = JSON.stringify([e, p, arguments.length]); }};");
    evaluate(script);
    ScriptRun run;
    if (JSCException* exception = jsc_context_get_exception(context)) {
        run.exception = jsc_exception_get_message(exception);
    }
    JSCValue* got = jsc_context_get_value(context, "got");
    // got is still null unless __dispatch ran and stored a string.
    if (jsc_value_is_string(got)) {
        char* text = jsc_value_to_string(got);
        run.arguments = text;
        g_free(text);
    }
    g_object_unref(got);
    JSCValue* escaped = jsc_context_get_value(context, "escaped");
    run.escaped = jsc_value_to_boolean(escaped);
    g_object_unref(escaped);
    g_object_unref(context);
    return run;
}

TEST(EventHub, DispatchScriptPassesHostileTextAsPlainValues) {
    const std::string breakout = "\"),escaped=true,(\"";
    const std::string breakout_single = "'),escaped=true,('";
    const Json payload = {
        {"quotes", "a\"b'c`d\\"},
        {"breakout", breakout},
        {"single", breakout_single},
        {"tag", "</script><script>escaped=true</script>"},
        {"separators", "x\u2028y\u2029z"},
        {"control", std::string("nul\0end\n\r\t", 11)},
        {"invalid", "bad\xff\xfe utf8\xc3"},
        {"nested", {{"list", {1, 2.5, nullptr, true}}}},
    };
    // The event name also carries the breakout text plus a 0xc0 byte, which is invalid on its own
    // in UTF-8.
    const std::string event = "open" + breakout + "\xc0";
    const std::string script = EventHub::dispatch_script(event, payload);

    const std::string prefix = "window.__TARSEL_IPC__&&window.__TARSEL_IPC__.__dispatch(";
    ASSERT_TRUE(script.starts_with(prefix)) << script;
    ASSERT_TRUE(script.ends_with(")")) << script;
    // The script must be valid UTF-8 even though the event and payload contain invalid bytes.
    EXPECT_TRUE(g_utf8_validate(script.data(), static_cast<gssize>(script.size()), nullptr));
    // Between the parentheses: exactly two JSON values, the event name and the payload.
    const std::string inner = script.substr(prefix.size(), script.size() - prefix.size() - 1);
    // Injected commas or closing parentheses would make this parse fail or give more than two
    // elements.
    const Json as_json = Json::parse("[" + inner + "]");
    ASSERT_EQ(as_json.size(), 2u);

    const ScriptRun run = run_in_javascript(script);
    ASSERT_EQ(run.exception, "");
    EXPECT_FALSE(run.escaped);
    const Json got = Json::parse(run.arguments);
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[2], 2) << "two arguments";
    // The stray 0xc0 byte arrives as U+FFFD, encoded as EF BF BD, and the rest of the name is
    // unchanged.
    EXPECT_EQ(got[0], "open" + breakout + "\xef\xbf\xbd");
    EXPECT_EQ(got[1]["quotes"], payload["quotes"]);
    EXPECT_EQ(got[1]["breakout"], breakout);
    EXPECT_EQ(got[1]["single"], breakout_single);
    EXPECT_EQ(got[1]["tag"], payload["tag"]);
    EXPECT_EQ(got[1]["separators"], payload["separators"]);
    EXPECT_EQ(got[1]["control"], payload["control"]);
    EXPECT_EQ(got[1]["nested"], payload["nested"]);
    // The invalid bytes are replaced, and the text around them survives.
    const std::string invalid = got[1]["invalid"];
    EXPECT_TRUE(invalid.starts_with("bad\xef\xbf\xbd")) << "invalid bytes become U+FFFD";
    EXPECT_TRUE(invalid.find(" utf8") != std::string::npos);
}

}  // namespace
}  // namespace tarsel::shell

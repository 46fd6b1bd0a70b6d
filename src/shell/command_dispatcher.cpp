#include "shell/command_dispatcher.hpp"

#include <exception>
#include <memory>
#include <unordered_map>

#include "shell/permission_grant.hpp"

namespace tarsel::shell {
namespace {

CallOutcome run_work(const CommandWork& work) {
    try {
        return work();
    } catch (const CommandError& e) {
        return CallError{e.what()};
    } catch (const std::exception& e) {
        return CallError{std::string("internal error: ") + e.what()};
    } catch (...) {
        return CallError{"internal error"};
    }
}

// Deeper values are refused: copying, comparing and printing a value recurse once per
// level, and arguments nested this far are never legitimate.
constexpr std::size_t kMaxArgDepth = 256;

// Builds the argument value from parser events. The library's own builder inserts each
// member with a linear search of the ordered object (quadratic in its size, minutes for a
// few megabytes of members); this one keeps a key index per open object instead, with the
// same result: a repeated key keeps its first position and takes the last value.
class ArgsBuilder final : public nlohmann::json_sax<Json> {
public:
    explicit ArgsBuilder(Json& root) : root_(root) {}
    bool too_deep() const { return too_deep_; }

    bool null() override { return value(Json()); }
    bool boolean(bool v) override { return value(Json(v)); }
    bool number_integer(number_integer_t v) override { return value(Json(v)); }
    bool number_unsigned(number_unsigned_t v) override { return value(Json(v)); }
    bool number_float(number_float_t v, const string_t&) override { return value(Json(v)); }
    bool string(string_t& v) override { return value(Json(std::move(v))); }
    bool binary(binary_t& v) override { return value(Json::binary(std::move(v))); }
    bool start_object(std::size_t) override { return open(Json::object()); }
    bool start_array(std::size_t) override { return open(Json::array()); }
    bool key(string_t& v) override {
        open_.back().key = std::move(v);
        return true;
    }
    bool end_object() override { return close(); }
    bool end_array() override { return close(); }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
        return false;
    }

private:
    struct Open {
        Json* value;
        std::unordered_map<std::string, std::size_t> index;  // objects: key -> position
        std::string key;                                     // objects: the pending key
    };

    // Places `v` in the innermost open container; the pointer stays valid while `v` is
    // open, because its parent receives nothing else until then.
    Json* add(Json&& v) {
        if (open_.empty()) {
            root_ = std::move(v);
            return &root_;
        }
        Open& top = open_.back();
        if (top.value->is_array()) {
            auto& items = *top.value->get_ptr<Json::array_t*>();
            items.push_back(std::move(v));
            return &items.back();
        }
        auto& members = *top.value->get_ptr<Json::object_t*>();
        auto [at, fresh] = top.index.try_emplace(top.key, members.size());
        if (!fresh) {
            Json& slot = (members.begin() + static_cast<std::ptrdiff_t>(at->second))->second;
            slot = std::move(v);
            return &slot;
        }
        members.emplace_back(std::move(top.key), std::move(v));
        return &members.back().second;
    }

    bool value(Json&& v) {
        add(std::move(v));
        return true;
    }

    bool open(Json&& container) {
        if (open_.size() >= kMaxArgDepth) {
            too_deep_ = true;
            return false;
        }
        Json* placed = add(std::move(container));
        open_.push_back(Open{placed, {}, {}});
        return true;
    }

    bool close() {
        open_.pop_back();
        return true;
    }

    Json& root_;
    std::vector<Open> open_;
    bool too_deep_ = false;
};

}  // namespace

CommandDispatcher::CommandDispatcher(const CommandRegistry& registry, Executors& executors)
    : registry_(registry), executors_(executors) {}

void CommandDispatcher::dispatch(const std::string& command, const std::string& args_json,
                                 std::vector<ByteVector> buffers, CallDone done) {
    if (is_plugin_command(command) && !plugin_command_granted(command)) {
        done(CallError{command + " not allowed by the permission grant of window \"main\""});
        return;
    }
    const Command* entry = registry_.find(command);
    if (!entry) {
        done(CallError{"command " + command + " not found"});
        return;
    }
    Json args;
    ArgsBuilder builder(args);
    const bool parsed = Json::sax_parse(args_json, &builder);
    if (builder.too_deep()) {
        done(CallError{"invalid args for command `" + command +
                       "`: the arguments are nested more than " + std::to_string(kMaxArgDepth) +
                       " levels deep"});
        return;
    }
    if (!parsed || !(args.is_object() || args.is_null())) {
        done(CallError{"invalid args for command `" + command +
                       "`: the arguments must be one JSON object"});
        return;
    }
    CommandWork work;
    DeferredWork start;
    try {
        ArgReader reader(command, args, std::move(buffers));
        if (entry->kind == CommandKind::Deferred)
            start = entry->decode_deferred(reader);
        else
            work = entry->decode(reader);
    } catch (const CommandError& e) {
        done(CallError{e.what()});
        return;
    } catch (const std::exception& e) {
        done(CallError{"invalid args for command `" + command + "`: " + e.what()});
        return;
    }

    if (entry->kind == CommandKind::Deferred) {
        executors_.workers.post([start = std::move(start), reply = Reply(std::move(done))] {
            // Whatever the start throws answers the call; once it has handed the reply on,
            // a later answer wins over nothing here.
            CallOutcome failed = run_work([&]() -> CommandResult {
                start(reply);
                return Json();
            });
            if (std::holds_alternative<CallError>(failed)) reply(std::move(failed));
        });
        return;
    }
    auto job = [work = std::move(work), done = std::move(done)] { done(run_work(work)); };
    switch (entry->kind) {
        case CommandKind::Sync:
            executors_.command.post(std::move(job));
            break;
        case CommandKind::Async:
            executors_.workers.post(std::move(job));
            break;
        case CommandKind::Blocking:
            executors_.blocking.post(std::move(job));
            break;
        case CommandKind::Main:
            post_to_main(std::move(job));
            break;
        case CommandKind::Deferred:
            break;
    }
}

}  // namespace tarsel::shell

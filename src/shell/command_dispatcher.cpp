#include "shell/command_dispatcher.hpp"

#include <exception>
#include <memory>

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
    Json args = Json::parse(args_json, nullptr, /*allow_exceptions=*/false);
    if (args.is_discarded() || !(args.is_object() || args.is_null())) {
        done(CallError{"invalid args for command `" + command +
                       "`: the arguments must be one JSON object"});
        return;
    }
    CommandWork work;
    try {
        ArgReader reader(command, args, std::move(buffers));
        work = entry->decode(reader);
    } catch (const CommandError& e) {
        done(CallError{e.what()});
        return;
    } catch (const std::exception& e) {
        done(CallError{"invalid args for command `" + command + "`: " + e.what()});
        return;
    }

    auto job = [work = std::move(work), done = std::move(done)] { done(run_work(work)); };
    switch (entry->kind) {
        case CommandKind::Sync: executors_.command.post(std::move(job)); break;
        case CommandKind::Async: executors_.workers.post(std::move(job)); break;
        case CommandKind::Blocking: executors_.blocking.post(std::move(job)); break;
        case CommandKind::Main: post_to_main(std::move(job)); break;
    }
}

}  // namespace tarsel::shell

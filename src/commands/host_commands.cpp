#include "commands/host_commands.hpp"

#include "commands/dir_links.hpp"
#include "commands/git_runner.hpp"
#include "commands/login_shells.hpp"

namespace tarsel::commands {

// Arguments are read in statements of their own, not in lambda captures, because the
// order of capture initialization is unspecified and a call with several mistakes must
// always report the same one.
void register_host_commands(shell::CommandRegistry& registry) {
    using shell::ArgReader;
    using shell::CommandKind;
    using shell::CommandResult;
    using shell::CommandWork;
    using shell::Json;

    registry.add("run_git", CommandKind::Sync, [](ArgReader& reader) -> CommandWork {
        auto cwd = reader.string("cwd");
        auto args = reader.string_list("args");
        auto env = reader.optional_string_map("env");
        return
            [cwd = std::move(cwd), args = std::move(args),
             env = std::move(env)]() -> CommandResult { return to_json(run_git(cwd, args, env)); };
    });

    registry.add("link_dir", CommandKind::Sync, [](ArgReader& reader) -> CommandWork {
        auto link = reader.string("link");
        auto target = reader.string("target");
        return [link = std::move(link), target = std::move(target)]() -> CommandResult {
            link_dir(link, target);
            return Json(nullptr);
        };
    });

    registry.add("unlink_dir", CommandKind::Sync, [](ArgReader& reader) -> CommandWork {
        return [link = reader.string("link")]() -> CommandResult {
            unlink_dir(link);
            return Json(nullptr);
        };
    });

    // The page picks its default shell from this before the settings load.
    registry.add("available_shells", CommandKind::Async, [](ArgReader&) -> CommandWork {
        return []() -> CommandResult { return Json(available_login_shells()); };
    });

    // Routines are scheduled through the Windows task scheduler. The arguments are still
    // decoded so a malformed call is reported as such on every platform.
    registry.add("run_schtasks", CommandKind::Sync, [](ArgReader& reader) -> CommandWork {
        reader.string_list("args");
        return []() -> CommandResult {
            throw shell::CommandError(
                "schtasks is Windows-only; routines are not available on this platform");
        };
    });
}

}  // namespace tarsel::commands

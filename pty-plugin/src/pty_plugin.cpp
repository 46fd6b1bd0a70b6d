/*
 * Registers the pty plugin's terminal commands on a shell command registry, each one a thin
 * adapter from named call arguments to a PtySessions method. Arguments are read and checked when a
 * call arrives. The work returned captures only plain values and the session table pointer, so it
 * can run later on another thread. spawn, resize and kill are Async and write is Blocking. read
 * and exitstatus are deferred: they hand a reply callback to the session table, which answers once
 * data or an exit code exists. register_pty_plugin owns one process-wide table and picks the read
 * cap from the options.
 */
#include "pty_plugin.hpp"

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <string>

namespace tarsel::pty {
namespace {

using shell::ArgReader;
using shell::Bytes;
using shell::CallError;
using shell::CommandKind;
using shell::CommandResult;
using shell::CommandWork;
using shell::DeferredWork;
using shell::Json;
using shell::Reply;

// 16 << 20 is 16 MiB, the upper bound both for the environment override and for a cap a page asks
// for.
constexpr std::size_t kMaxBenchReadCap = std::size_t{16} << 20;
constexpr std::size_t kMinAskedReadCap = 1024;

}  // namespace

// The variable counts only in automation mode. Unset, empty, non-numeric, zero or over 16 MiB all
// fall back to kReadCap. Example: "65536" returns 65536, but "64k" stops at 'k', so *end is not
// '\0' and kReadCap is returned.
std::size_t read_cap_for(const PtyPluginOptions& options) {
    if (!options.automation) return kReadCap;
    const char* text = std::getenv("TARSEL_PTY_READ_CAP");
    if (text == nullptr || *text == '\0') return kReadCap;
    char* end = nullptr;
    unsigned long long cap = std::strtoull(text, &end, 10);
    if (*end != '\0' || cap < 1 || cap > kMaxBenchReadCap) return kReadCap;
    return static_cast<std::size_t>(cap);
}

void register_pty_commands(shell::CommandRegistry& registry, PtySessions& sessions,
                           std::size_t read_cap) {
    // The commands hold only this raw pointer, so the table must outlive the registry's commands;
    // register_pty_plugin makes sure of that by never destroying its table.
    PtySessions* table = &sessions;
    registry.add("plugin:pty|spawn", CommandKind::Async, [table](ArgReader& args) -> CommandWork {
        SpawnRequest request;
        request.file = args.string("file");
        request.args = args.string_list("args");
        args.optional_string("termName");  // checked, not used: TERM comes from the environment
        request.cols = args.u16("cols");
        request.rows = args.u16("rows");
        request.cwd = args.optional_string("cwd");
        if (auto env = args.optional_string_map("env")) request.env = std::move(*env);
        // Checked, not used: output is passed on undecoded, flow control characters as is.
        args.optional_string("encoding");
        args.optional_boolean("handleFlowControl");
        args.optional_string("flowControlPause");
        args.optional_string("flowControlResume");
        // The request is moved into the work, so nothing refers to the call arguments once parsing
        // is done.
        return [table, request = std::move(request)]() -> CommandResult {
            return Json(table->spawn(request));
        };
    });
    // Reads and exit waits last as long as the session: they are parked with it and
    // answered when it has something to say, holding no thread meanwhile.
    registry.add_deferred("plugin:pty|read", [table, read_cap](ArgReader& args) -> DeferredWork {
        const std::uint32_t id = args.u32("pid");
        // A page may ask for less (a pane nobody looks at reads in small pieces).
        const auto asked = args.optional_integer("cap", kMinAskedReadCap, kMaxBenchReadCap);
        // The smaller of the two wins, so a page can lower the cap but never raise it. With
        // read_cap 65536, an ask of 4096 gives 4096, an ask of 1 MiB still gives 65536, and no ask
        // gives 65536.
        const std::size_t cap = std::min<std::size_t>(read_cap, asked.value_or(read_cap));
        return [table, id, cap](const Reply& reply) {
            // The reply is copied into the callback, so it stays valid after this lambda returns;
            // an answer carries either an error or bytes.
            table->read_async(id, cap, [reply](ReadAnswer answer) {
                if (answer.error)
                    reply(CallError{std::move(*answer.error)});
                else
                    reply(CommandResult{Bytes{std::move(answer.bytes)}});
            });
        };
    });
    registry.add("plugin:pty|write", CommandKind::Blocking,
                 [table](ArgReader& args) -> CommandWork {
                     const std::uint32_t id = args.u32("pid");
                     shell::ByteVector data;
                     // A JSON string is sent as its UTF-8 bytes unchanged; any other value goes
                     // through args.bytes.
                     if (const Json& value = args.value("data"); value.is_string()) {
                         const auto& text = value.get_ref<const std::string&>();
                         data.assign(text.begin(), text.end());
                     } else {
                         data = args.bytes("data");
                     }
                     return [table, id, data = std::move(data)]() -> CommandResult {
                         table->write(id, data);
                         return Json();
                     };
                 });
    registry.add("plugin:pty|resize", CommandKind::Async, [table](ArgReader& args) -> CommandWork {
        const std::uint32_t id = args.u32("pid");
        const std::uint16_t cols = args.u16("cols");
        const std::uint16_t rows = args.u16("rows");
        return [table, id, cols, rows]() -> CommandResult {
            table->resize(id, cols, rows);
            return Json();
        };
    });
    registry.add("plugin:pty|kill", CommandKind::Async, [table](ArgReader& args) -> CommandWork {
        const std::uint32_t id = args.u32("pid");
        return [table, id]() -> CommandResult {
            table->kill(id);
            return Json();
        };
    });
    registry.add_deferred("plugin:pty|exitstatus", [table](ArgReader& args) -> DeferredWork {
        const std::uint32_t id = args.u32("pid");
        return [table, id](const Reply& reply) {
            // No exit code means the status was lost, and the call fails with kExitStatusLost.
            table->exitstatus_async(id, [reply](std::optional<std::uint32_t> code) {
                if (code)
                    reply(CommandResult{Json(*code)});
                else
                    reply(CallError{kExitStatusLost});
            });
        };
    });
}

// The table is created on the first call; any later call shares it and registers the commands on
// the given registry again.
PtySessions& register_pty_plugin(shell::CommandRegistry& registry,
                                 const PtyPluginOptions& options) {
    // Never destroyed: pool threads may still be inside a call while the process exits.
    static PtySessions* const sessions = new PtySessions();
    // The read cap comes from read_cap_for, so the environment is read on every call.
    register_pty_commands(registry, *sessions, read_cap_for(options));
    return *sessions;
}

}  // namespace tarsel::pty

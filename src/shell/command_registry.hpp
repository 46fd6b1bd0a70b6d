#pragma once
// The table of commands the page may call by name. A command is registered with a
// decoder that reads its arguments (on receipt, before anything runs) and returns the
// work to do; the kind says where that work runs.
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <variant>

#include "shell/args.hpp"

namespace tarsel::shell {

enum class CommandKind {
    Sync,      // one at a time, in arrival order, on the dedicated command thread
    Async,     // on the worker pool; may overlap
    Blocking,  // on the elastic blocking pool (calls that wait: reads, child waits)
    Main,      // on the GTK main thread (window, clipboard)
    Deferred,  // started on the worker pool; answers later through a Reply, holding no
               // thread while it waits (PTY reads and exit waits, one per session)
};

// What a command returns: a JSON value, or bytes that reach the page as a Uint8Array.
struct Bytes {
    ByteVector data;
    // Whatever must live as long as `data` is on its way (a memory budget's reservation).
    std::shared_ptr<const void> hold = nullptr;
};
using CommandResult = std::variant<Json, Bytes>;

// A command that failed: its finished message for the page.
struct CallError {
    std::string message;
};
using CallOutcome = std::variant<CommandResult, CallError>;

// The one answer of a deferred call, given from whichever thread has it. Copies share the
// answer: the first call counts and later ones are ignored; when the last copy goes
// without an answer the call fails, so the page is never left waiting.
class Reply {
public:
    explicit Reply(std::function<void(CallOutcome)> done);
    void operator()(CallOutcome outcome) const;

private:
    struct State;
    std::shared_ptr<State> state_;
};

using CommandWork = std::function<CommandResult()>;
using CommandDecoder = std::function<CommandWork(ArgReader&)>;
// Starts a deferred call; throwing CommandError answers with its text.
using DeferredWork = std::function<void(const Reply&)>;
using DeferredDecoder = std::function<DeferredWork(ArgReader&)>;

struct Command {
    CommandKind kind;
    CommandDecoder decode;            // every kind but Deferred
    DeferredDecoder decode_deferred;  // Deferred
};

class CommandRegistry {
public:
    // Registers an application command ("run_git") or a plugin command
    // ("plugin:pty|spawn"). A second registration of one name replaces the first.
    void add(const std::string& name, CommandKind kind, CommandDecoder decode);
    void add_deferred(const std::string& name, DeferredDecoder decode);
    const Command* find(const std::string& name) const;

private:
    std::map<std::string, Command, std::less<>> commands_;
};

}  // namespace tarsel::shell

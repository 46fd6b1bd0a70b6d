#pragma once
// Runs one call from the page: checks the grant, finds the command, decodes its
// arguments on receipt, then runs the work where its kind says and reports the outcome.
#include <functional>
#include <string>
#include <variant>
#include <vector>

#include "shell/command_registry.hpp"
#include "shell/executors.hpp"

namespace tarsel::shell {

// Called exactly once, on the thread that finished the work.
using CallDone = std::function<void(CallOutcome)>;

class CommandDispatcher {
public:
    CommandDispatcher(const CommandRegistry& registry, Executors& executors);

    void dispatch(const std::string& command, const std::string& args_json,
                  std::vector<ByteVector> buffers, CallDone done);

private:
    const CommandRegistry& registry_;
    Executors& executors_;
};

}  // namespace tarsel::shell

#include "shell/bridge_script.hpp"

namespace tarsel::shell {

// web/foundation/bridgeScript.js: one function expression of (window, handlerName, token).
extern const char* const kBridgeScriptText;

std::string bridge_script(const std::string& handler_name, const std::string& token) {
    // Both are plain [A-Za-z0-9_] words chosen by the core, quoted as string literals.
    return std::string(kBridgeScriptText) + "(window, \"" + handler_name + "\", \"" + token +
           "\");\n";
}

}  // namespace tarsel::shell

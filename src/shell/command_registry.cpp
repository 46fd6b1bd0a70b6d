#include "shell/command_registry.hpp"

namespace tarsel::shell {

void CommandRegistry::add(const std::string& name, CommandKind kind, CommandDecoder decode) {
    commands_.insert_or_assign(name, Command{kind, std::move(decode)});
}

const Command* CommandRegistry::find(const std::string& name) const {
    auto it = commands_.find(name);
    return it == commands_.end() ? nullptr : &it->second;
}

}  // namespace tarsel::shell

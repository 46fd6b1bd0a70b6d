#pragma once
#include <string>

namespace tarsel::shell {

// The page-side half of the bridge, installed in the top frame before any page script
// runs. `token` is the per-process secret that proves a message came from it.
std::string bridge_script(const std::string& handler_name, const std::string& token);

}  // namespace tarsel::shell

#pragma once
// The live windows of the process by label. Main thread only.
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "shell/web_window.hpp"

namespace tarsel::shell {

class WindowRegistry {
public:
    // Takes the window; it leaves the registry when GTK destroys it.
    WebWindow* add(std::unique_ptr<WebWindow> window);
    WebWindow* find(const std::string& label) const;  // nullptr when none is alive
    std::vector<std::string> labels() const;
    void clear();

private:
    std::map<std::string, std::unique_ptr<WebWindow>> windows_;
};

}  // namespace tarsel::shell

/*
 * Finds the folder to open from a launch's arguments. Only the first argument after argv[0] that
 * does not start with "-" is looked at, and a path is returned only when it names an existing
 * directory.
 */
#include "app/launch_folder.hpp"

#include <string_view>
#include <system_error>

namespace tarsel::app {

std::optional<std::string> launch_folder(const std::vector<std::string>& argv,
                                         const std::filesystem::path& cwd) {
    namespace fs = std::filesystem;
    const std::string* argument = nullptr;
    // Starting at 1 skips argv[0]. An argument such as "--flag" or a lone "-" is passed over,
    // never chosen.
    for (std::size_t i = 1; i < argv.size(); ++i) {
        if (!argv[i].starts_with("-")) {
            argument = &argv[i];
            break;
        }
    }
    if (argument == nullptr) return std::nullopt;

    fs::path folder;  // what is returned
    fs::path probe;   // where it is looked for
    std::error_code ec;
    if (*argument == ".") {
        folder = probe = cwd;
    } else {
        // Checked before any filesystem call, so a deep link never gets looked up on disk.
        if (argument->find("://") != std::string::npos) return std::nullopt;
        // If the argument is absolute, `cwd / *argument` is just that argument. For example,
        // "proj" with cwd /home/u resolves to /home/u/proj.
        folder = probe = fs::canonical(cwd / *argument, ec);
        if (ec) {
            // When canonical fails, the text is returned as typed, but the directory check still
            // looks for it under cwd.
            folder = *argument;
            probe = cwd / *argument;
        }
    }
    if (!fs::is_directory(probe, ec)) return std::nullopt;

    std::string text = folder.string();
    // Windows long-path form; keeps the page from seeing two spellings of one folder.
    constexpr std::string_view kVerbatimPrefix = R"(\\?\)";
    if (text.starts_with(kVerbatimPrefix)) text.erase(0, kVerbatimPrefix.size());
    return text;
}

}  // namespace tarsel::app

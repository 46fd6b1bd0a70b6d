#pragma once
// Where the running copy is installed, and switching a user-local installation to a new
// version. A user-local installation is a folder of versions beside a `current` link:
//   <root>/versions/<version>/bin/tarsel, <root>/current -> versions/<version>
// A new version is unpacked beside the running one and `current` is replaced by rename(2),
// so the switch is atomic and a failed install leaves the old version as it was.
#include <filesystem>
#include <stdexcept>
#include <string>

namespace tarsel::plugins {

struct InstallError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

enum class InstallKind {
    UserLocal,       // switches versions itself
    PackageManaged,  // installed by the system's package manager, which updates it
    NotInstalled,    // a build run from its build folder
};

struct Installation {
    InstallKind kind = InstallKind::NotInstalled;
    std::filesystem::path root;     // UserLocal: the folder holding versions/ and current
    std::filesystem::path program;  // UserLocal: the binary's path inside a version folder
};

// Where `exe` (the running binary, links resolved) belongs.
Installation locate_installation(const std::filesystem::path& exe);

// The user-facing reason an installation of this kind cannot update itself; empty for
// UserLocal.
std::string cannot_update_reason(InstallKind kind);

// Unpacks `archive` (a .tar.gz holding one folder with the program at installation.program)
// as version `version` and makes it current. Versions other than the new one and the one
// that was current are removed afterwards. Returns the new version's program through the
// `current` link. Throws InstallError; `current` is then unchanged.
std::filesystem::path install_version(const Installation& installation,
                                      const std::filesystem::path& archive,
                                      const std::string& version);

}  // namespace tarsel::plugins

/*
 * Finds how the running program is installed and installs a downloaded version into a per-user
 * layout: <root>/versions/<version>/ plus a symlink <root>/current that names the active version.
 * install_version unpacks the archive into a hidden staging folder with the system's tar. It
 * checks that the result holds one folder containing the executable program, moves that folder
 * into versions, and switches `current` by renaming a fresh link over it. It then deletes every
 * version except the new one and the one that was current. Failures raise InstallError after the
 * staging folder and the temporary link are removed.
 */
#include "plugins/updater_install.hpp"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

extern char** environ;

namespace tarsel::plugins {
namespace fs = std::filesystem;
namespace {

// The version becomes a folder name, so it may use only letters, digits and ". - + _", up to 64
// characters, with no leading dot. "1.2.0" passes, while "../x" (because of '/') and ".incoming-x"
// fail.
bool safe_version_name(const std::string& version) {
    return !version.empty() && version.size() <= 64 && version.front() != '.' &&
           std::all_of(version.begin(), version.end(), [](unsigned char c) {
               return std::isalnum(c) || c == '.' || c == '-' || c == '+' || c == '_';
           });
}

// Unpacks with the system's tar, its arguments passed as they are (no shell).
void untar(const fs::path& archive, const fs::path& into) {
    const std::string archive_text = archive.string(), into_text = into.string();
    // posix_spawnp looks tar up on PATH, and each argument reaches tar as one word.
    std::vector<const char*> argv{
        "tar", "-xzf", archive_text.c_str(), "-C", into_text.c_str(), "--no-same-owner", nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Tar's output is discarded; only its exit status is used.
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, "tar", &actions, nullptr,
                                     const_cast<char* const*>(argv.data()), environ);
    posix_spawn_file_actions_destroy(&actions);
    // posix_spawn returns its error number instead of setting errno.
    if (spawned != 0) throw InstallError(std::string("cannot run tar: ") + std::strerror(spawned));
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // Being killed by a signal and exiting with a non-zero status both count as failure.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        throw InstallError("the update package cannot be unpacked");
}

// Removes `path` and everything in it, ignoring what is already gone.
void remove_quietly(const fs::path& path) {
    std::error_code ec;
    fs::remove_all(path, ec);
}

}  // namespace

// Paths under /usr/ count as managed by the package manager. Otherwise the path must have the form
// <root>/versions/<v>/bin/<program>, with <root>/current a symlink. For example,
// /opt/app/versions/1.2.0/bin/app gives the root /opt/app and the program bin/app.
Installation locate_installation(const fs::path& exe) {
    Installation found;
    if (exe.string().starts_with("/usr/")) {
        found.kind = InstallKind::PackageManaged;
        return found;
    }
    // <root>/versions/<version>/bin/<program>
    const fs::path bin = exe.parent_path(), version = bin.parent_path(),
                   versions = version.parent_path();
    std::error_code ec;
    if (bin.filename() == "bin" && versions.filename() == "versions" &&
        fs::is_symlink(versions.parent_path() / "current", ec)) {
        found.kind = InstallKind::UserLocal;
        found.root = versions.parent_path();
        found.program = fs::path("bin") / exe.filename();
    }
    return found;
}

// Empty for UserLocal, which has no reason to refuse an update.
std::string cannot_update_reason(InstallKind kind) {
    switch (kind) {
        case InstallKind::PackageManaged:
            return "This copy of Tarsel is managed by your package manager; update it there.";
        case InstallKind::NotInstalled:
            return "This copy of Tarsel is not installed, so it cannot update itself.";
        case InstallKind::UserLocal:
            break;
    }
    return "";
}

fs::path install_version(const Installation& installation, const fs::path& archive,
                         const std::string& version) {
    if (installation.kind != InstallKind::UserLocal)
        throw InstallError(cannot_update_reason(installation.kind));
    if (!safe_version_name(version)) throw InstallError("the update names an invalid version");
    const fs::path root = installation.root, versions = root / "versions",
                   current = root / "current";
    // The process id keeps the temporary names of two concurrent installers apart.
    const std::string tag = std::to_string(::getpid());
    const fs::path staging = versions / (".incoming-" + version + "-" + tag);
    const fs::path link = root / (".current-" + tag);
    std::error_code ec;
    // The old target is remembered so cleanup keeps the version that is still running.
    const fs::path previous = fs::read_symlink(current, ec);
    if (ec) throw InstallError("the installation has no current version");

    // Clears anything left behind by an earlier run that had the same process id.
    remove_quietly(staging);
    try {
        fs::create_directories(staging);
        untar(archive, staging);
        std::vector<fs::path> top;
        for (const auto& entry : fs::directory_iterator(staging)) top.push_back(entry.path());
        // symlink_status makes sure a link to a folder is not accepted as the program folder.
        if (top.size() != 1 || !fs::is_directory(fs::symlink_status(top.front())))
            throw InstallError("the update package does not hold one program folder");
        const fs::path program = top.front() / installation.program;
        if (!fs::is_regular_file(fs::symlink_status(program)) ||
            ::access(program.c_str(), X_OK) != 0)
            throw InstallError("the update package holds no program");

        const fs::path target = versions / version;
        // Compares what `current` resolves to. A missing target sets `ec` and compares unequal, so
        // the install goes ahead.
        if (fs::equivalent(current, target, ec))
            throw InstallError("this version is installed already");
        remove_quietly(target);  // a leftover of an install that stopped before its switch
        fs::rename(top.front(), target);
        fs::create_symlink(fs::path("versions") / version, link);
        // Renaming over the existing link replaces it in one step, so `current` always names
        // either the old version or the new one.
        fs::rename(link, current);  // the switch
    } catch (const fs::filesystem_error& e) {
        remove_quietly(staging);
        fs::remove(link, ec);
        throw InstallError(std::string("the update could not be installed: ") + e.code().message());
    } catch (...) {
        remove_quietly(staging);
        fs::remove(link, ec);
        throw;
    }
    remove_quietly(staging);

    // Keep the new version and the one still running; older ones go.
    const std::string keep_previous = previous.filename().string();
    // A listing error ends the cleanup quietly. Staging folders of other installers are left
    // alone.
    for (const auto& entry : fs::directory_iterator(versions, ec)) {
        const std::string name = entry.path().filename().string();
        if (name != version && name != keep_previous && !name.starts_with(".incoming-"))
            remove_quietly(entry.path());
    }
    // The program is reached through `current`, so the returned path follows later switches.
    return current / installation.program;
}

}  // namespace tarsel::plugins

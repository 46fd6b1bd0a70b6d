/*
 * Tests self-updating of user-local installations, laid out as root/versions/<version>/bin/tarsel
 * with a relative "current" link naming the running version. locate_installation classifies a
 * program path. install_version unpacks a tar.gz package, checks it, adds it as a new version,
 * repoints current and removes older versions. Any failure must throw InstallError and leave the
 * layout exactly as it was.
 */
#include "plugins/updater_install.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <set>

#include "host_test_support.hpp"

namespace tarsel::plugins {
namespace {

namespace fs = std::filesystem;
using test::TempDir;

// Creates the parent folders, writes the text and sets permissions. The default is owner read and
// write only, so the file cannot be run.
void write(const fs::path& path, const std::string& text,
           fs::perms perms = fs::perms::owner_read | fs::perms::owner_write) {
    fs::create_directories(path.parent_path());
    std::ofstream(path) << text;
    fs::permissions(path, perms);
}

// Owner read, write and execute, as a program the installer accepts needs.
constexpr auto kExecutable = fs::perms::owner_all;

// A user-local installation at `root` running version 0.3.3, with an older 0.3.1 beside it.
Installation installed(const fs::path& root) {
    write(root / "versions/0.3.3/bin/tarsel", "old", kExecutable);
    write(root / "versions/0.3.1/bin/tarsel", "older", kExecutable);
    fs::create_symlink("versions/0.3.3", root / "current");
    // The installation is located from the running version's program path, not through the current
    // link.
    return locate_installation(root / "versions/0.3.3/bin/tarsel");
}

// A package of the files under `tree`, as tar.gz.
fs::path pack(const fs::path& tree, const fs::path& archive) {
    // -C makes the archive entries relative to the tree, for example
    // ./tarselspace-0.3.4/bin/tarsel. The single quotes keep paths with spaces in one word each.
    const std::string command = "tar -czf '" + archive.string() + "' -C '" + tree.string() + "' .";
    EXPECT_EQ(std::system(command.c_str()), 0);
    return archive;
}

std::set<std::string> names_in(const fs::path& dir) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir))
        names.insert(entry.path().filename().string());
    return names;
}

TEST(UpdaterInstall, KnowsWhichInstallationsCanUpdateThemselves) {
    TempDir dir;
    const Installation local = installed(dir / "lib/tarselspace");
    EXPECT_EQ(local.kind, InstallKind::UserLocal);
    EXPECT_EQ(local.root, dir / "lib/tarselspace");
    EXPECT_EQ(local.program, fs::path("bin/tarsel"));
    // Programs under /usr count as package-managed, even when they sit in a versions layout.
    EXPECT_EQ(locate_installation("/usr/bin/tarsel").kind, InstallKind::PackageManaged);
    EXPECT_EQ(locate_installation("/usr/lib/tarselspace/versions/1/bin/tarsel").kind,
              InstallKind::PackageManaged);
    // A program outside any versions layout is not an installation; neither is a versions layout
    // with no current link.
    EXPECT_EQ(locate_installation(dir / "build/tarsel").kind, InstallKind::NotInstalled);
    write(dir / "loose/versions/1/bin/tarsel", "", kExecutable);  // no current link
    EXPECT_EQ(locate_installation(dir / "loose/versions/1/bin/tarsel").kind,
              InstallKind::NotInstalled);
    EXPECT_NE(
        cannot_update_reason(InstallKind::PackageManaged).find("managed by your package manager"),
        std::string::npos);
}

TEST(UpdaterInstall, SwitchesCurrentToTheNewVersionAndKeepsTheRunningOne) {
    TempDir dir;
    const fs::path root = dir / "lib";
    const Installation installation = installed(root);
    // The package has one top folder holding an executable bin/tarsel and other files.
    write(dir / "tree/tarselspace-0.3.4/bin/tarsel", "new", kExecutable);
    write(dir / "tree/tarselspace-0.3.4/share/doc", "notes");
    const fs::path program =
        install_version(installation, pack(dir / "tree", dir / "p.tar.gz"), "0.3.4");
    // The returned path goes through the current link, so it names the new version only once
    // current has been switched.
    EXPECT_EQ(program, root / "current/bin/tarsel");
    EXPECT_EQ(fs::read_symlink(root / "current"), fs::path("versions/0.3.4"));
    std::ifstream in(program);
    std::string text;
    in >> text;
    EXPECT_EQ(text, "new");
    // The running version stays for as long as it runs; older ones and the unpacking go.
    EXPECT_EQ(names_in(root / "versions"), (std::set<std::string>{"0.3.3", "0.3.4"}));
    // Nothing from the unpacking is left beside current and versions.
    EXPECT_EQ(names_in(root), (std::set<std::string>{"current", "versions"}));
}

TEST(UpdaterInstall, AFailedInstallLeavesTheOldVersionCurrent) {
    TempDir dir;
    // Each package or version fails a different check, and each error is matched by a phrase in
    // its message.
    const struct {
        const char* what;
        std::function<fs::path(const fs::path& dir)> package;
        const char* version;
        const char* error;
    } cases[] = {
        {"not an archive",
         [](const fs::path& d) {
             write(d / "bad.tar.gz", "not gzip");
             return d / "bad.tar.gz";
         },
         "0.3.4", "cannot be unpacked"},
        {"a missing archive", [](const fs::path& d) { return d / "missing.tar.gz"; }, "0.3.4",
         "cannot be unpacked"},
        {"no program",
         [](const fs::path& d) {
             write(d / "t/tarselspace-0.3.4/README", "x");
             return pack(d / "t", d / "p.tar.gz");
         },
         "0.3.4", "holds no program"},
        {"a program that cannot run",
         [](const fs::path& d) {
             // A bin/tarsel without execute permission counts as no program at all.
             write(d / "t/tarselspace-0.3.4/bin/tarsel", "x");
             return pack(d / "t", d / "p.tar.gz");
         },
         "0.3.4", "holds no program"},
        {"two folders",
         [](const fs::path& d) {
             // Two top folders that both hold a program make the package ambiguous.
             write(d / "t/a/bin/tarsel", "x", kExecutable);
             write(d / "t/b/bin/tarsel", "x", kExecutable);
             return pack(d / "t", d / "p.tar.gz");
         },
         "0.3.4", "one program folder"},
        {"a version that is a path",
         [](const fs::path& d) {
             write(d / "t/x/bin/tarsel", "x", kExecutable);
             return pack(d / "t", d / "p.tar.gz");
         },
         "../../evil", "invalid version"},
        {"the version that runs",
         [](const fs::path& d) {
             write(d / "t/x/bin/tarsel", "x", kExecutable);
             return pack(d / "t", d / "p.tar.gz");
         },
         "0.3.3", "installed already"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir work;
        const Installation installation = installed(work / "lib");
        const fs::path package = c.package(work.path());
        try {
            install_version(installation, package, c.version);
            ADD_FAILURE() << "installed";
        } catch (const InstallError& e) {
            EXPECT_NE(std::string(e.what()).find(c.error), std::string::npos) << e.what();
        }
        // After every failure, current still names 0.3.3, 0.3.1 has not been removed, no unpacking
        // remains, and the program still reads "old".
        EXPECT_EQ(fs::read_symlink(work / "lib/current"), fs::path("versions/0.3.3"));
        EXPECT_EQ(names_in(work / "lib/versions"), (std::set<std::string>{"0.3.1", "0.3.3"}));
        EXPECT_EQ(names_in(work / "lib"), (std::set<std::string>{"current", "versions"}));
        std::ifstream in(work / "lib/current/bin/tarsel");
        std::string text;
        in >> text;
        EXPECT_EQ(text, "old");
    }
    const Installation managed = locate_installation("/usr/bin/tarsel");
    // A package-managed installation is refused with InstallError; the package path given here
    // does not even exist.
    EXPECT_THROW(install_version(managed, dir / "p.tar.gz", "9.9.9"), InstallError);
}

}  // namespace
}  // namespace tarsel::plugins

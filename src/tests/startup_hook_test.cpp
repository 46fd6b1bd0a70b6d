/*
 * Tests the startup housekeeping. Two sweeps delete leftovers that match exact name patterns and
 * return how many they removed. ensure_models_dir creates a models folder under a data folder
 * without ever throwing. system_temp_dir picks the temporary folder from TMPDIR.
 */
#include "app/startup_hook.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include "host_test_support.hpp"

namespace tarsel::app {
namespace {

namespace fs = std::filesystem;
using test::ScopedEnv;
using test::TempDir;

TEST(StartupHook, SweepDeletesOnlyLeftoverShellIntegrationScripts) {
    TempDir dir;
    struct Case {
        const char* name;
        bool removed;
    };
    // Only names of the form "tarsel-shellint-", anything (even nothing), then a lowercase ".ps1"
    // are removed. A different or longer extension, an uppercase suffix, a missing dash or any
    // prefix before the name keeps the file.
    const Case cases[] = {
        {"tarsel-shellint-1.ps1", true},
        {"tarsel-shellint-.ps1", true},
        {"tarsel-shellint-2.sh", false},
        {"tarsel-shellint-3.ps1.bak", false},
        {"tarsel-shellint-4.PS1", false},
        {"tarsel-shellint.ps1", false},
        {"other.ps1", false},
        {"x-tarsel-shellint-5.ps1", false},
    };
    for (const Case& c : cases) std::ofstream(dir / c.name) << "x";
    // A directory with a matching name is neither removed nor emptied, which is why the count
    // stays at 2.
    fs::create_directory(dir / "tarsel-shellint-dir.ps1");
    std::ofstream(dir / "tarsel-shellint-dir.ps1" / "inside") << "x";

    EXPECT_EQ(sweep_stale_shell_scripts(dir.path()), 2u);
    for (const Case& c : cases) EXPECT_EQ(fs::exists(dir / c.name), !c.removed) << c.name;
    EXPECT_TRUE(fs::exists(dir / "tarsel-shellint-dir.ps1" / "inside"));
    // A folder that does not exist is reported as nothing removed rather than as an error.
    EXPECT_EQ(sweep_stale_shell_scripts(dir / "missing"), 0u);
}

TEST(StartupHook, SweepDeletesOnlyUnfinishedWritesInsideTheDataFolder) {
    TempDir data;
    TempDir outside;
    struct Case {
        fs::path file;
        bool removed;
    };
    // Removed names are hidden, then the store's file name, ".tarsel-", a twelve-character tag and
    // ".tmp", at any depth. The webview folder is skipped, and so is anything not hidden or
    // without the tag.
    const Case cases[] = {
        {".settings.json.tarsel-0123456789ab.tmp", true},
        {"stores/nested/.tabs.json.tarsel-00000000000f.tmp", true},
        {"settings.json", false},
        {".settings.json.tmp", false},
        {"settings.json.tarsel-0123456789ab.tmp", false},  // not hidden: not one of ours
        {"settings.json.corrupt", false},
        {"webview/.x.tarsel-0123456789ab.tmp", false},  // the web view's storage is left alone
    };
    for (const Case& c : cases) test::put(data / c.file, "x");
    test::put(outside / ".linked.tarsel-0123456789ab.tmp", "x");
    // A link to a folder outside the data folder; the matching file reached through it must
    // survive, so the sweep does not follow it.
    fs::create_directory_symlink(outside.path(), data / "link");
    // A directory with a matching name must stay, as in the shell-script sweep.
    fs::create_directory(data / ".dir.tarsel-0123456789ab.tmp");

    EXPECT_EQ(sweep_store_temp_files(data.path()), 2u);
    for (const Case& c : cases) EXPECT_EQ(fs::exists(data / c.file), !c.removed) << c.file;
    EXPECT_TRUE(fs::exists(outside / ".linked.tarsel-0123456789ab.tmp"));
    EXPECT_TRUE(fs::is_directory(data / ".dir.tarsel-0123456789ab.tmp"));
    EXPECT_EQ(sweep_store_temp_files(data / "missing"), 0u);
    // nullopt stands for a system with no data folder; there is nothing to sweep.
    EXPECT_EQ(sweep_store_temp_files(std::nullopt), 0u);
}

TEST(StartupHook, ModelsDirIsCreatedWithParentsAndNeverThrows) {
    TempDir dir;
    ensure_models_dir(dir / "a" / "b");
    EXPECT_TRUE(fs::is_directory(dir / "a" / "b" / "models"));
    // A second call on an existing folder must also succeed quietly.
    ensure_models_dir(dir / "a" / "b");  // already there

    std::ofstream(dir / "file") << "x";
    // A regular file where the parent folder should be makes creation impossible; the call must
    // absorb that failure.
    EXPECT_NO_THROW(ensure_models_dir(dir / "file"));
    EXPECT_NO_THROW(ensure_models_dir(std::nullopt));
}

TEST(StartupHook, TempDirPrefersTmpdir) {
    struct Case {
        std::optional<std::string> tmpdir;
        fs::path expected;
    };
    // An empty TMPDIR is treated like an unset one and falls back to /tmp.
    const Case cases[] = {
        {"/var/tmp/tarsel", "/var/tmp/tarsel"},
        {"", "/tmp"},
        {std::nullopt, "/tmp"},
    };
    for (const Case& c : cases) {
        // nullopt rows leave TMPDIR unset, matching the "(unset)" label in the message.
        ScopedEnv env("TMPDIR", c.tmpdir);
        EXPECT_EQ(system_temp_dir(), c.expected) << c.tmpdir.value_or("(unset)");
    }
}

}  // namespace
}  // namespace tarsel::app

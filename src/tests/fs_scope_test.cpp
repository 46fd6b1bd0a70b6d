/*
 * Tests FsScope, which takes an absolute path and either returns it resolved, with links followed
 * and "." and ".." removed, together with whether it exists, or throws shell::CommandError naming
 * the reason. The fixture builds a temporary tree first: a home folder reached through a link, an
 * application data folder, an outside folder and links of each kind. Only then does it construct
 * the scope from the home link and the data folder. Table cases compare the resolved path or the
 * ending of the refusal. A randomized test then checks every accepted result against the system's
 * own resolution of the same path.
 */
#include "plugins/fs_scope.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <random>

#include "host_test_support.hpp"
#include "shell/command_error.hpp"

namespace tarsel::plugins {
namespace {

namespace fs = std::filesystem;
using test::TempDir;

// Creates any missing parent folders and writes one byte, so the file exists whatever has been
// built before it.
void touch(const fs::path& file) {
    fs::create_directories(file.parent_path());
    std::ofstream(file) << "x";
}

// A home folder reached through a link, an application data folder beside it, a folder
// outside both, and links of every kind inside home.
class FsScopeTest : public ::testing::Test {
protected:
    // Runs before `scope` is built, which resolves its folders.
    bool make_tree() {
        const fs::path home = dir / "home";
        touch(home / "notes.txt");
        touch(home / "docs" / "notes.txt");
        touch(home / ".ssh" / "id_rsa");
        touch(home / ".config" / "gh" / "hosts.yml");
        touch(home / ".docker" / "config.json");
        touch(home / ".netrc");
        touch(dir / "outside" / "secret.txt");
        fs::create_directories(dir / "appdata");
        fs::create_directory_symlink(home, dir / "homelink");
        // An absolute link out of home, used to check that scope is judged on where a path lands,
        // not on how it is spelled.
        fs::create_directory_symlink(dir / "outside", home / "link_out");
        fs::create_directory_symlink(home / ".ssh", home / "link_ssh");
        // A relative link to "..": home/docs/up leads back to home, so paths through it climb
        // without a literal ".." in the request.
        fs::create_directory_symlink("..", home / "docs" / "up");
        // The target does not exist, so only the link's own text shows that writing through it
        // would land outside.
        fs::create_symlink(dir / "outside" / "new.txt", home / "dangling_out");
        fs::create_symlink("notes.txt", home / "docs" / "notes_link");
        // A link to itself, which resolution must give up on with the system's loop error.
        fs::create_symlink("loop", home / "loop");
        // Reaches appdata from inside home through a link; the cases expect such paths to resolve
        // into appdata and be accepted.
        fs::create_directory_symlink(dir / "appdata", home / "appdata_link");
        return true;
    }

    std::string p(const std::string& relative) const { return (dir / relative).string(); }

    // "" when accepted, else the refusal.
    std::string refusal(const std::string& path, FsFollow follow = FsFollow::All) const {
        try {
            scope.check(path, follow);
            return "";
        } catch (const shell::CommandError& e) {
            return e.what();
        }
    }

    TempDir dir;
    // Declared after `dir` and before `scope`, so member initialization runs in that order and the
    // tree exists when FsScope resolves its folders.
    bool made_ = make_tree();
    // Home is given through homelink, yet expected results use "home": the scope reports paths in
    // their resolved form.
    FsScope scope{p("homelink"), p("appdata")};
};

TEST_F(FsScopeTest, ResolvesAllowedPathsAndRefusesTheRestByName) {
    struct Case {
        std::string path;
        std::string expected;  // the resolved path below `dir`, or the refusal's ending
    };
    const std::string kProtected = " is a protected location";
    const std::string kOutside = " is outside the folders TarselSpace may access";
    // Protected names match whole path components: .SSH, .sshx and .netrc.bak pass, while .ssh,
    // .netrc and anything below them are refused, even when missing or reached through ".." or a
    // link. A missing tail resolves as written, but ".." after a missing folder is refused.
    const Case cases[] = {
        {"homelink/notes.txt", "=home/notes.txt"},
        {"homelink", "=home"},
        {"home/docs/notes.txt", "=home/docs/notes.txt"},
        {"home//docs///notes.txt", "=home/docs/notes.txt"},
        {"home/./docs/./notes.txt", "=home/docs/notes.txt"},
        {"home/docs/", "=home/docs"},
        {"home/new/deeper/file.txt", "=home/new/deeper/file.txt"},
        {"appdata/store.json", "=appdata/store.json"},
        {"home/appdata_link/x.json", "=appdata/x.json"},
        {"home/docs/notes_link", "=home/docs/notes.txt"},
        {"home/docs/up/notes.txt", "=home/notes.txt"},
        {"home/.SSH/id_rsa", "=home/.SSH/id_rsa"},
        {"home/.sshx/key", "=home/.sshx/key"},
        {"home/.netrc.bak", "=home/.netrc.bak"},
        {"home/.config/other.yml", "=home/.config/other.yml"},
        {"home/.docker/other.json", "=home/.docker/other.json"},
        {"home/.ssh/id_rsa", kProtected},
        {"home/.ssh", kProtected},
        {"home/.ssh/", kProtected},
        {"home/.ssh/not_yet/key", kProtected},
        {"home/.netrc", kProtected},
        {"home/.config/gh/hosts.yml", kProtected},
        {"home/.config/gcloud/new", kProtected},
        {"home/.docker/config.json", kProtected},
        {"home/.claude.json", kProtected},
        {"home/docs/../.ssh/id_rsa", kProtected},
        {"home/link_ssh/id_rsa", kProtected},
        {"home/docs/up/.ssh/id_rsa", kProtected},
        {"home/../outside/secret.txt", kOutside},
        {"home/link_out/secret.txt", kOutside},
        {"home/dangling_out", kOutside},
        {"appdata/../outside", kOutside},
        {"home/docs/up/../outside", kOutside},
        {"", kOutside},  // `dir` itself
        {"home/notes.txt/", ": Not a directory"},
        {"home/notes.txt/..", ": Not a directory"},
        {"home/loop", ": Too many levels of symbolic links"},
        {"home/missing/../notes.txt", " goes up (\"..\") from a folder that does not exist"},
    };
    for (const Case& c : cases) {
        const std::string path = p(c.path);
        SCOPED_TRACE(path);
        // A leading '=' marks an accepted case whose remainder is the expected resolved path;
        // anything else is the tail of the expected refusal.
        if (c.expected.starts_with('=')) {
            EXPECT_EQ(refusal(path), "");
            EXPECT_EQ(scope.check(path).path, p(c.expected.substr(1)));
        } else {
            const std::string got = refusal(path);
            EXPECT_TRUE(got.ends_with(c.expected)) << got;
            // Protected and outside refusals must quote the path exactly as given; system errors
            // such as "Not a directory" are checked only by their ending.
            if (c.expected == kProtected || c.expected == kOutside) {
                EXPECT_EQ(got, "\"" + path + "\"" + c.expected);
            }
        }
    }
}

TEST_F(FsScopeTest, RefusesPathsThatAreNotPlainAbsolutePaths) {
    // Each path here is refused before any resolution, except "/", which is absolute but outside
    // both folders.
    const std::pair<std::string, std::string> cases[] = {
        {"relative/notes.txt", "\"relative/notes.txt\" is not an absolute path"},
        {"", "\"\" is not an absolute path"},
        {"~/notes.txt", "\"~/notes.txt\" is not an absolute path"},
        {p("home/a") + std::string(1, '\0') + "b", "the path contains a NUL character"},
        {"/" + std::string(kFsMaxPathBytes, 'a'), "the path is longer than 4096 bytes"},
        {"/", "\"/\" is outside the folders TarselSpace may access"},
    };
    for (const auto& [path, message] : cases) {
        // Only the first 40 characters are traced, so the over-long case stays readable.
        SCOPED_TRACE(path.substr(0, 40));
        EXPECT_TRUE(refusal(path).ends_with(message)) << refusal(path);
    }
}

TEST_F(FsScopeTest, ExistenceIsReportedForTheResolvedPath) {
    EXPECT_TRUE(scope.check(p("home/docs/notes_link")).exists);
    EXPECT_TRUE(scope.check(p("homelink")).exists);
    EXPECT_FALSE(scope.check(p("home/docs/missing")).exists);
    // A name below a regular file is accepted as not existing, whereas a trailing slash or ".."
    // after that file is refused as "Not a directory".
    EXPECT_FALSE(scope.check(p("home/notes.txt/inside")).exists);
}

TEST_F(FsScopeTest, KeepLastNamesTheLinkButStillRequiresItsTargetInScope) {
    // KeepLast names the final link instead of following it, yet exists reflects the target and
    // the target must still lie in scope.
    const auto kept = scope.check(p("home/docs/notes_link"), FsFollow::KeepLast);
    EXPECT_EQ(kept.path, p("home/docs/notes_link"));
    EXPECT_TRUE(kept.exists);
    // Links before the last component are still followed, so homelink becomes home.
    EXPECT_EQ(scope.check(p("homelink/docs/new"), FsFollow::KeepLast).path, p("home/docs/new"));
    // "." and ".." are no names of their own: the folder they resolve to is meant.
    EXPECT_EQ(scope.check(p("home/docs/.."), FsFollow::KeepLast).path, p("home"));
    EXPECT_TRUE(refusal(p("home/link_out"), FsFollow::KeepLast)
                    .ends_with("outside the folders TarselSpace may access"));
    EXPECT_TRUE(
        refusal(p("home/link_ssh"), FsFollow::KeepLast).ends_with("is a protected location"));
    EXPECT_TRUE(
        refusal(p("home/.ssh/id_rsa"), FsFollow::KeepLast).ends_with("is a protected location"));
}

TEST_F(FsScopeTest, AProtectedFolderKeptElsewhereIsProtectedThereToo) {
    // Dotfiles managers keep ~/.ssh and ~/.config as links into a folder of their own.
    const fs::path home = dir / "home2";
    touch(home / "dotfiles" / "ssh" / "id_ed25519");
    touch(home / "dotfiles" / "config" / "gh" / "hosts.yml");
    touch(home / "dotfiles" / "config" / "editor.json");
    fs::create_directory_symlink("dotfiles/ssh", home / ".ssh");
    fs::create_directory_symlink(home / "dotfiles" / "config", home / ".config");
    // No data folder is given. The protected .ssh and .config are links into dotfiles, and the
    // tests expect their real targets to be refused even when named directly, while unprotected
    // files beside them pass.
    const FsScope dotfiles(home.string(), std::nullopt);
    const auto refused = [&](const fs::path& path) {
        try {
            dotfiles.check(path.string());
            return false;
        } catch (const shell::CommandError&) {
            return true;
        }
    };
    EXPECT_TRUE(refused(home / "dotfiles" / "ssh" / "id_ed25519"));
    EXPECT_TRUE(refused(home / "dotfiles" / "config" / "gh" / "hosts.yml"));
    EXPECT_FALSE(refused(home / "dotfiles" / "config" / "editor.json"));
    // dotfiles holds the real folders behind .ssh and .config, so it counts as holding a protected
    // location.
    EXPECT_TRUE(dotfiles.holds_protected((home / "dotfiles").string()));
}

TEST_F(FsScopeTest, FoldersHoldingAProtectedLocationAreKnown) {
    // home and .config contain protected entries, .ssh is one, and .configx shows the match is by
    // component rather than by prefix.
    const std::pair<std::string, bool> cases[] = {
        {"home", true},       {"home/.config", true},   {"home/.ssh", true},
        {"home/docs", false}, {"home/.configx", false}, {"appdata", false},
    };
    for (const auto& [path, holds] : cases)
        EXPECT_EQ(scope.holds_protected(p(path)), holds) << path;
}

TEST_F(FsScopeTest, ReportedChangesAreFilteredLikeRequests) {
    EXPECT_TRUE(scope.allows(p("home/docs/new.txt")));
    EXPECT_TRUE(scope.allows(p("appdata")));
    EXPECT_FALSE(scope.allows(p("home/.ssh/id_rsa")));
    EXPECT_FALSE(scope.allows(p("home/.config/gh")));
    EXPECT_FALSE(scope.allows(p("outside/secret.txt")));
    // homex shares home's leading characters but is not below it, so containment stops at a
    // component boundary.
    EXPECT_FALSE(scope.allows(p("homex")));
}

TEST_F(FsScopeTest, NoGeneratedPathEscapesTheScope) {
    const std::string home = p("home"), appdata = p("appdata");
    std::vector<std::string> denied;
    // The reference model: an accepted path must lie below home or appdata and not below any
    // protected name under home.
    for (const std::string& name : FsScope::protected_names()) denied.push_back(home + "/" + name);
    const auto allowed = [&](const std::string& real) {
        for (const std::string& d : denied)
            if (fs_is_within(real, d)) return false;
        return fs_is_within(real, home) || fs_is_within(real, appdata);
    };
    // The deepest part of `path` that exists must be link-free: what the system resolves.
    const auto existing_part_is_real = [](fs::path path) {
        std::error_code ec;
        // symlink_status counts a dangling link as present, so such a link stays in `path`;
        // canonical then fails on it and returns an empty path that cannot compare equal.
        while (!fs::exists(fs::symlink_status(path, ec)) && path.has_relative_path())
            path = path.parent_path();
        return fs::canonical(path, ec) == path;
    };
    // Bases include "/" and the outside folder so many paths start out of scope; pieces mix links,
    // missing names, "." and ".." to move in and out.
    const std::vector<std::string> bases{p("homelink"), home, appdata, "/", p("outside")};
    const std::vector<std::string> pieces{
        "..",   ".",       "",        "docs",    "up", "link_out",  "link_ssh",   "appdata_link",
        ".ssh", "id_rsa",  "missing", ".config", "gh", "notes.txt", "notes_link", "dangling_out",
        "home", "homelink"};
    // A fixed seed makes every run generate the same 4000 paths, so a failure reproduces.
    std::mt19937 random(20240611);
    int accepted = 0, refused = 0;
    for (int i = 0; i < 4000; ++i) {
        std::string path = bases[random() % bases.size()];
        // Each path gets one to seven pieces.
        const int count = 1 + static_cast<int>(random() % 7);
        for (int k = 0; k < count; ++k) path += "/" + pieces[random() % pieces.size()];
        SCOPED_TRACE(path);
        FsResolved got;
        try {
            got = scope.check(path);
        } catch (const shell::CommandError& e) {
            ++refused;
            // A refusal as protected or outside is right wherever the system agrees it exists.
            std::error_code ec;
            const std::string message = e.what();
            // canonical fails when part of the path is missing; such refusals go unchecked, since
            // the model needs the system's resolution to judge them.
            const fs::path real = fs::canonical(path, ec);
            if (!ec &&
                (message.ends_with("protected location") || message.ends_with("may access"))) {
                EXPECT_FALSE(allowed(real.string())) << real << ": " << message;
            }
            continue;
        }
        ++accepted;
        // ASSERT stops at the first bad result, so one failure does not flood the output across
        // 4000 cases.
        ASSERT_TRUE(allowed(got.path)) << got.path;
        ASSERT_TRUE(existing_part_is_real(got.path)) << got.path;
        struct stat asked {
        }, resolved{};
        // stat follows every link, so the requested and resolved paths must agree on existence
        // and, when present, name the same inode.
        const bool asked_exists = ::stat(path.c_str(), &asked) == 0;
        ASSERT_EQ(asked_exists, got.exists) << got.path;
        if (asked_exists) {
            ASSERT_EQ(::stat(got.path.c_str(), &resolved), 0);
            ASSERT_EQ(asked.st_ino, resolved.st_ino) << got.path;
        }
    }
    // The generator reaches both outcomes in quantity, or it proves nothing.
    EXPECT_GT(accepted, 400);
    // Both counts must exceed 400 of 4000, a tenth each.
    EXPECT_GT(refused, 400);
}

}  // namespace
}  // namespace tarsel::plugins

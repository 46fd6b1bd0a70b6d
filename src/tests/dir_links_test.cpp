/*
 * Tests link_dir and unlink_dir against a real file system inside a TempDir. link_dir creates a
 * symbolic link that stores the given target text unchanged, and unlink_dir removes a path only if
 * it is a link. error_of captures the text of a thrown error. Failures read "<name> failed: " plus
 * the system's reason, and an existing non-link given to unlink_dir gives "unlink_dir refused: not
 * a link: " plus the path.
 */
#include "commands/dir_links.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "host_test_support.hpp"
#include "shell/command_error.hpp"

namespace tarsel::commands {
namespace {

namespace fs = std::filesystem;
using test::TempDir;
using test::error_of;

TEST(LinkDir, StoresTheTargetVerbatimEvenWhenItDoesNotExist) {
    TempDir dir;
    fs::create_directory(dir / "repo");
    struct Case {
        const char* link;
        const char* target;
    };
    const Case cases[] = {
        {"relative", "../elsewhere/./missing"},
        {"absolute", "/nonexistent/tarsel/target/"},
        {"existing", "repo"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.link);
        // The target need not exist. read_symlink returns exactly the text given, including "./",
        // ".." and a trailing slash.
        link_dir(dir / c.link, c.target);
        EXPECT_EQ(fs::read_symlink(dir / c.link).string(), c.target);
    }
}

TEST(LinkDir, FailureCarriesTheSystemsReason) {
    TempDir dir;
    fs::create_directory(dir / "taken");
    struct Case {
        fs::path link;
        const char* message;
    };
    // An existing directory at the link path gives the system's "File exists"; a missing parent
    // gives "No such file or directory".
    const Case cases[] = {
        {dir / "taken", "link_dir failed: File exists"},
        {dir / "no-parent" / "link", "link_dir failed: No such file or directory"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.link);
        EXPECT_EQ(error_of([&] { link_dir(c.link, "target"); }), c.message);
    }
    // A failed link_dir leaves the directory that was already there as it was, not replaced by a
    // link.
    EXPECT_TRUE(fs::is_directory(dir / "taken"));
    EXPECT_FALSE(fs::is_symlink(dir / "taken"));
}

TEST(UnlinkDir, RemovesOnlyTheLinkNeverWhatItPointsTo) {
    TempDir dir;
    fs::create_directory(dir / "repo");
    std::ofstream(dir / "repo" / "kept.txt") << "x";
    fs::create_directory_symlink(dir / "repo", dir / "to-repo");
    // "dangling" points at a path that is never created, so only the link itself exists.
    fs::create_directory_symlink(dir / "gone", dir / "dangling");

    // "never-existed" must not throw: removing a link that is not there succeeds without error.
    for (const char* name : {"to-repo", "dangling", "never-existed"}) {
        SCOPED_TRACE(name);
        unlink_dir(dir / name);
        // symlink_status does not follow the link, so a leftover dangling link would still count
        // as existing here.
        EXPECT_FALSE(fs::exists(fs::symlink_status(dir / name)));
    }
    // Removing "to-repo" must leave the directory it pointed to, and its file, in place.
    EXPECT_TRUE(fs::exists(dir / "repo" / "kept.txt"));
}

TEST(UnlinkDir, RefusesAnythingThatIsNotALink) {
    TempDir dir;
    fs::create_directory(dir / "real");
    std::ofstream(dir / "real" / "content.txt") << "x";
    std::ofstream(dir / "file") << "x";
    struct Case {
        fs::path link;
        std::string message;
    };
    // An existing directory or regular file is refused by name. "file/below" cannot even be
    // checked, because a path component is a regular file, so it reports the system's "Not a
    // directory" as a failure instead.
    const Case cases[] = {
        {dir / "real", "unlink_dir refused: not a link: " + (dir / "real").string()},
        {dir / "file", "unlink_dir refused: not a link: " + (dir / "file").string()},
        {dir / "file" / "below", "unlink_dir failed: Not a directory"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.link);
        EXPECT_EQ(error_of([&] { unlink_dir(c.link); }), c.message);
    }
    EXPECT_TRUE(fs::exists(dir / "real" / "content.txt"));
    EXPECT_TRUE(fs::exists(dir / "file"));
}

}  // namespace
}  // namespace tarsel::commands

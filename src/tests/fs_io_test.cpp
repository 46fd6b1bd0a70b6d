/*
 * Exercises the low-level file helpers and the text helpers against real files in a temporary
 * folder, checking both results and the exact error text. Each test makes its own TempDir, drives
 * one helper (write, read, remove, list, make folder, rename), then inspects the folder with
 * std::filesystem and POSIX calls to prove what was or was not left behind. Errors are compared
 * through error_of as whole strings of the form "cannot <verb> \"<name>\": <system reason>", where
 * the quoted name is the helper's second argument, not the real path. One test changes
 * process-wide state (file-size limit, SIGXFSZ handling) and restores it before asserting.
 */
#include "plugins/fs_io.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "host_test_support.hpp"
#include "plugins/fs_text.hpp"
#include "shell/command_error.hpp"

namespace tarsel::plugins {
namespace {

namespace fs = std::filesystem;
using test::TempDir;
using test::error_of;
using test::slurp;
using test::put;

// Lists one folder level as bare names, sorted so the comparison does not depend on directory
// order; used to prove no temporary or stray file sits beside the target.
std::vector<std::string> names_in(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

// Replacing content writes a new file and renames it over the old one: the inode changes, the 0640
// bits carry over, and a descriptor opened earlier still sees all 11 old bytes.
TEST(FsWrite, ReplacingIsANewFileRenamedIntoPlaceWithTheOldMode) {
    TempDir dir;
    const fs::path file = dir / "config.toml";
    put(file, "old content");
    ::chmod(file.c_str(), 0640);
    // Inode and mode are captured before the write so they can be compared afterward.
    struct stat before {};
    ::stat(file.c_str(), &before);
    // A reader that has the old file open keeps reading the old file, whole.
    const int reader = ::open(file.c_str(), O_RDONLY);

    fs_write_file(file, "config.toml", "new");

    struct stat after {};
    ::stat(file.c_str(), &after);
    EXPECT_EQ(slurp(file), "new");
    // A different inode shows the content went into a new file rather than truncating the old one
    // in place.
    EXPECT_NE(after.st_ino, before.st_ino);
    // Masking with 07777 keeps the permission, setuid, setgid and sticky bits and drops the
    // file-type bits of st_mode.
    EXPECT_EQ(after.st_mode & 07777, 0640u);
    char buffer[32] = {};
    // 11 is the length of "old content"; the zeroed 32-byte buffer leaves room for the terminator
    // EXPECT_STREQ needs.
    EXPECT_EQ(::pread(reader, buffer, sizeof buffer, 0), 11);
    EXPECT_STREQ(buffer, "old content");
    ::close(reader);
    // Only the target remains, so the temporary file used for the rename is gone.
    EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"config.toml"});
}

// SIGXFSZ is ignored first because its default action ends the process; ignored, the oversized
// write fails with EFBIG and the helper can report it.
TEST(FsWrite, AFailedWriteLeavesTheOldFileAndNoTemporaryFile) {
    TempDir dir;
    const fs::path file = dir / "data.bin";
    put(file, "intact");
    // The system refuses to grow any file past 1 KiB: the write fails half-way.
    ::signal(SIGXFSZ, SIG_IGN);
    // The real limit is saved and put back right after the call, since both the limit and the
    // signal disposition are process-wide and would break later tests.
    rlimit saved{};
    ::getrlimit(RLIMIT_FSIZE, &saved);
    rlimit small = saved;
    // 1024 bytes against an 8192-byte payload: the write is cut off after the first KiB.
    small.rlim_cur = 1024;
    ::setrlimit(RLIMIT_FSIZE, &small);
    const std::string message =
        error_of([&] { fs_write_file(file, "data.bin", std::string(8192, 'x')); });
    ::setrlimit(RLIMIT_FSIZE, &saved);
    ::signal(SIGXFSZ, SIG_DFL);

    // "File too large" is the system text for EFBIG, placed after the display name.
    EXPECT_EQ(message, "cannot write \"data.bin\": File too large");
    EXPECT_EQ(slurp(file), "intact");
    // The partly written temporary file must be gone after the failure.
    EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"data.bin"});
}

// Options are {append, create}; the first append on a missing file succeeds, so creating is on
// unless turned off.
TEST(FsWrite, AppendAndCreateOptions) {
    TempDir dir;
    const fs::path log = dir / "log.txt";
    fs_write_file(log, "log.txt", "a\n", {.append = true});
    // create = false is fine here because the file already exists.
    fs_write_file(log, "log.txt", "b\n", {.append = true, .create = false});
    EXPECT_EQ(slurp(log), "a\nb\n");

    // With create off, a missing file is an error in both truncate and append modes, and no empty
    // file is left behind.
    for (const bool append : {false, true}) {
        SCOPED_TRACE(append);
        EXPECT_EQ(error_of([&] {
                      // Positional fill: append first, create second.
                      fs_write_file(dir / "absent", "absent", "x", {append, false});
                  }),
                  "cannot write \"absent\": No such file or directory");
        EXPECT_FALSE(fs::exists(dir / "absent"));
    }
}

// A folder fails with the system's EISDIR text, while a FIFO gets the helper's own "not a regular
// file" message in both modes, and the FIFO itself must survive instead of being replaced.
TEST(FsWrite, OnlyRegularFilesAreWritten) {
    TempDir dir;
    fs::create_directory(dir / "folder");
    ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0600), 0);
    EXPECT_EQ(error_of([&] { fs_write_file(dir / "folder", "folder", "x"); }),
              "cannot write \"folder\": Is a directory");
    for (const bool append : {false, true})
        EXPECT_EQ(error_of([&] {
                      fs_write_file(dir / "pipe", "pipe", "x", {append, true});
                  }),
                  "cannot write \"pipe\": not a regular file");
    EXPECT_TRUE(fs::is_fifo(dir / "pipe"));
}

// Reads return raw bytes unchanged, NUL and 0xFF included; folders, FIFOs and missing paths are
// refused, the FIFO without blocking until a writer opens it.
TEST(FsRead, ReadsWholeFilesAndRefusesWhatIsNotOne) {
    TempDir dir;
    // The explicit length 4 keeps the embedded NUL that a plain literal would stop at.
    put(dir / "bytes", std::string("a\0b\xff", 4));
    EXPECT_EQ(fs_read_file(dir / "bytes", "bytes"), (std::vector<std::uint8_t>{'a', 0, 'b', 0xff}));
    fs::create_directory(dir / "folder");
    ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0600), 0);
    const std::pair<const char*, const char*> cases[] = {
        {"folder", "cannot read \"folder\": Is a directory"},
        {"pipe", "cannot read \"pipe\": not a regular file"},  // without waiting for a writer
        {"absent", "cannot read \"absent\": No such file or directory"},
    };
    for (const auto& [name, message] : cases)
        EXPECT_EQ(error_of([&] { fs_read_file(dir / name, name); }), message);
}

// The third argument is a byte limit: 1048577 bytes is refused and exactly 1048576 bytes is read
// in full, so the limit is inclusive.
TEST(FsRead, RefusesFilesOverTheLimit) {
    TempDir dir;
    const fs::path big = dir / "big";
    put(big, "");
    fs::resize_file(big, (1u << 20) + 1);  // sparse: takes no room
    EXPECT_EQ(error_of([&] { fs_read_file(big, "big", 1u << 20); }),
              "\"big\" is larger than 1 MiB, the most TarselSpace reads at once");
    fs::resize_file(big, 1u << 20);
    EXPECT_EQ(fs_read_file(big, "big", 1u << 20).size(), 1u << 20);
}

// Both a folder link and a file link inside the tree lead to "keep"; a recursive removal must
// delete the links themselves and leave "keep" untouched.
TEST(FsRemove, RecursiveRemovalNeverFollowsALinkOutOfTheTree) {
    TempDir dir;
    put(dir / "keep" / "precious.txt", "keep me");
    put(dir / "tree" / "a" / "b" / "file.txt", "x");
    fs::create_directory_symlink(dir / "keep", dir / "tree" / "a" / "link_to_keep");
    fs::create_symlink(dir / "keep" / "precious.txt", dir / "tree" / "file_link");

    // Without recursion a non-empty folder fails with the ENOTEMPTY text and stays.
    EXPECT_EQ(error_of([&] { fs_remove(dir / "tree", "tree", false); }),
              "cannot remove \"tree\": Directory not empty");
    fs_remove(dir / "tree", "tree", true);

    // symlink_status is used so that a dangling link left behind would still count as existing.
    EXPECT_FALSE(fs::exists(fs::symlink_status(dir / "tree")));
    EXPECT_EQ(slurp(dir / "keep" / "precious.txt"), "keep me");
}

// Removing a link to a folder, even with recursion on, unlinks only the link; a second removal
// without recursion then finds nothing.
TEST(FsRemove, ALinkIsRemovedItselfNotItsTarget) {
    TempDir dir;
    put(dir / "target" / "file.txt", "x");
    fs::create_directory_symlink(dir / "target", dir / "link");
    fs_remove(dir / "link", "link", true);
    EXPECT_FALSE(fs::exists(fs::symlink_status(dir / "link")));
    EXPECT_TRUE(fs::exists(dir / "target" / "file.txt"));
    EXPECT_EQ(error_of([&] { fs_remove(dir / "link", "link", false); }),
              "cannot remove \"link\": No such file or directory");
}

// is_symlink describes the entry itself, while is_directory and is_file describe what it leads to;
// a dangling link is a link with both kind flags false.
TEST(FsReadDir, ReportsEachEntrysKindFollowingLinks) {
    TempDir dir;
    put(dir / "file.txt", "x");
    fs::create_directory(dir / "sub");
    fs::create_directory_symlink(dir / "sub", dir / "sub_link");
    fs::create_symlink(dir / "file.txt", dir / "file_link");
    fs::create_symlink(dir / "nowhere", dir / "broken");
    struct Row {
        std::string name;
        bool dir, file, link;
        bool operator==(const Row&) const = default;
    };
    std::vector<Row> got;
    for (const FsDirEntry& e : fs_read_dir(dir.path(), "dir"))
        got.push_back({e.name, e.is_directory, e.is_file, e.is_symlink});
    const std::vector<Row> expected{
        {"broken", false, false, true},   {"file.txt", false, true, false},
        {"file_link", false, true, true}, {"sub", true, false, false},
        {"sub_link", true, false, true},
    };
    // The direct comparison relies on entries arriving in name order.
    EXPECT_EQ(got, expected);
    // A regular file given as the folder fails with the ENOTDIR text.
    EXPECT_EQ(error_of([&] { fs_read_dir(dir / "file.txt", "file.txt"); }),
              "cannot read the folder \"file.txt\": Not a directory");
}

// Recursive creation makes missing parents and accepts a folder already there; without recursion a
// missing parent or an existing folder fails, and an existing file fails even with recursion.
TEST(FsMakeDir, CreatesParentsOnlyWhenRecursive) {
    TempDir dir;
    put(dir / "file", "x");
    fs_make_dir(dir / "a" / "b" / "c", "a/b/c", true);
    fs_make_dir(dir / "a" / "b" / "c", "a/b/c", true);  // already there: fine
    EXPECT_TRUE(fs::is_directory(dir / "a" / "b" / "c"));
    const std::pair<std::function<void()>, const char*> cases[] = {
        {[&] { fs_make_dir(dir / "x" / "y", "x/y", false); },
         "cannot create the folder \"x/y\": No such file or directory"},
        {[&] { fs_make_dir(dir / "a", "a", false); },
         "cannot create the folder \"a\": File exists"},
        {[&] { fs_make_dir(dir / "file", "file", true); },
         "cannot create the folder \"file\": File exists"},
        {[&] { fs_make_dir(dir / "file" / "sub", "file/sub", true); },
         "cannot create the folder \"file/sub\": Not a directory"},
    };
    for (const auto& [call, message] : cases) EXPECT_EQ(error_of(call), message);
}

// "real" is swapped for a link to "secret" after its paths were formed; every operation must fail
// with ENOTDIR instead of reaching through the link, whatever it does.
TEST(FsIo, AFolderSwappedForALinkAfterTheCheckIsNeverEntered) {
    TempDir dir;
    put(dir / "real" / "file", "mine");
    put(dir / "secret" / "file", "SECRET");
    // The paths below were checked while "real" was a folder; now it is a link.
    fs::rename(dir / "real", dir / "real_old");
    fs::create_directory_symlink(dir / "secret", dir / "real");
    const std::string file = dir / "real" / "file";
    const std::pair<const char*, std::function<void()>> operations[] = {
        {"read", [&] { fs_read_file(file, "f"); }},
        {"write", [&] { fs_write_file(file, "f", "x"); }},
        {"append", [&] { fs_write_file(file, "f", "x", {.append = true}); }},
        {"create", [&] { fs_write_file(dir / "real" / "new", "f", "x"); }},
        {"list", [&] { fs_read_dir(dir / "real", "f"); }},
        {"make folder", [&] { fs_make_dir(dir / "real" / "sub", "f", true); }},
        {"remove", [&] { fs_remove(file, "f", false); }},
        {"rename", [&] { fs_rename(file, dir / "taken", "f", "t"); }},
    };
    // The streamed error_of runs the operation again only when the expectation fails, to show its
    // message.
    for (const auto& [name, operation] : operations)
        EXPECT_TRUE(error_of(operation).ends_with(": Not a directory"))
            << name << ": " << error_of(operation);
    // Nothing was added to, changed in or moved out of the link's target.
    EXPECT_EQ(names_in(dir / "secret"), std::vector<std::string>{"file"});
    EXPECT_EQ(slurp(dir / "secret" / "file"), "SECRET");
    EXPECT_FALSE(fs::exists(dir / "taken"));
}

// Valid sequences and NULs pass through unchanged; the cases pin how many copies of r each kind of
// bad input turns into.
TEST(FsText, InvalidUtf8BecomesReplacementCharacters) {
    const std::string r = "\xEF\xBF\xBD";
    const std::pair<std::string, std::string> cases[] = {
        {"plain ascii", "plain ascii"},
        {"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80", "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80"},
        {std::string("nul\0kept", 8), std::string("nul\0kept", 8)},
        {"a\xFFz", "a" + r + "z"},
        {"\xC3", r},                          // cut short at the end
        {"\xE2\x82z", r + "z"},               // cut short: one replacement for the start
        {"\xC0\xAF", r + r},                  // overlong
        {"\xED\xA0\x80", r + r + r},          // surrogate
        {"\xF4\x90\x80\x80", r + r + r + r},  // above U+10FFFF
        {"\x80\x80", r + r},                  // stray continuation bytes
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(utf8_lossy(in), out) << in;
}

// A trailing \n or \r\n ends a line and a closing newline adds no empty line, but a lone \r stays
// as text; "" gives no lines while "\n" gives one empty line.
TEST(FsText, LinesLoseTheirEndings) {
    using Lines = std::vector<std::string>;
    const std::pair<std::string, Lines> cases[] = {
        {"", {}},           {"one", {"one"}},
        {"one\n", {"one"}}, {"one\r\ntwo\n\nfour", {"one", "two", "", "four"}},
        {"\n", {""}},       {"keeps\rinner\r", {"keeps\rinner\r"}},
    };
    for (const auto& [text, lines] : cases) EXPECT_EQ(fs_split_lines(text), lines) << text;
}

}  // namespace
}  // namespace tarsel::plugins

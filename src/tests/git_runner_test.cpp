#include "commands/git_runner.hpp"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string_view>

#include "host_test_support.hpp"
#include "shell/command_error.hpp"

namespace tarsel::commands {
namespace {

using test::ScopedEnv;
using test::TempDir;

// Git never looks above the test folder, whatever the machine's /tmp sits in.
EnvOverlay confined_to(const TempDir& dir) {
    return {{"GIT_CEILING_DIRECTORIES", dir.path().parent_path().string()}};
}

// Runs a shell alias through git so the test sees what git's own children see.
GitRunResult run_alias(const TempDir& dir, const std::string& body,
                       const std::optional<EnvOverlay>& env = std::nullopt) {
    return run_git(dir.path(), {"-c", "alias.probe=!" + body, "probe"}, env);
}

// Puts a pipe holding `text` on this process's standard input for the life of the object,
// so a child that inherited it would read that text instead of nothing.
class StdinFromText {
public:
    explicit StdinFromText(std::string_view text) : saved_(::dup(STDIN_FILENO)) {
        int fds[2];
        if (::pipe(fds) != 0) throw std::runtime_error("pipe failed");
        EXPECT_EQ(::write(fds[1], text.data(), text.size()), static_cast<ssize_t>(text.size()));
        ::close(fds[1]);
        ::dup2(fds[0], STDIN_FILENO);
        ::close(fds[0]);
    }
    StdinFromText(const StdinFromText&) = delete;
    StdinFromText& operator=(const StdinFromText&) = delete;
    ~StdinFromText() {
        if (saved_ >= 0) {
            ::dup2(saved_, STDIN_FILENO);
            ::close(saved_);
        } else {
            ::close(STDIN_FILENO);
        }
    }

private:
    int saved_;
};

TEST(GitRunner, OutsideARepositoryGitsFailureIsTheResult) {
    TempDir dir;
    GitRunResult result = run_git(dir.path(), {"status", "--porcelain"}, confined_to(dir));
    EXPECT_FALSE(result.success);
    EXPECT_EQ(result.code, 128);
    EXPECT_EQ(result.stdout_text, "");
    EXPECT_NE(result.stderr_text.find("fatal: not a git repository"), std::string::npos)
        << result.stderr_text;
}

TEST(GitRunner, GitThatCannotStartThrowsWithTheSystemsReason) {
    TempDir dir;
    std::ofstream(dir / "file") << "x";
    struct Case {
        const char* name;
        std::filesystem::path cwd;
        std::optional<std::string> path_variable;
        const char* message;
    };
    const Case cases[] = {
        {"missing cwd", dir / "gone", std::nullopt,
         "failed to execute git: No such file or directory"},
        {"cwd is a file", dir / "file", std::nullopt, "failed to execute git: Not a directory"},
        {"no git on PATH", dir.path(), (dir / "empty-bin").string(),
         "failed to execute git: No such file or directory"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::optional<ScopedEnv> path;
        if (c.path_variable) path.emplace("PATH", c.path_variable);
        try {
            run_git(c.cwd, {"--version"}, std::nullopt);
            ADD_FAILURE() << "no exception";
        } catch (const shell::CommandError& e) {
            EXPECT_STREQ(e.what(), c.message);
        }
    }
}

// Every value `name` has in an environment listing; more than one means git itself would
// have seen an ambiguous environment (getenv takes the first, shells often the last).
std::vector<std::string> values_of(const std::string& listing, const std::string& name) {
    std::vector<std::string> values;
    std::istringstream lines(listing);
    for (std::string line; std::getline(lines, line);) {
        if (line.starts_with(name + "=")) values.push_back(line.substr(name.size() + 1));
    }
    return values;
}

TEST(GitRunner, EnvironmentIsInheritedWithLocaleForcedToCUnlessOverridden) {
    TempDir dir;
    // Both would leak into git unless replaced.
    ScopedEnv locale("LC_ALL", "de_DE.UTF-8");
    ScopedEnv inherited("TARSEL_INHERITED", "from-app");
    using Values = std::vector<std::string>;
    struct Case {
        const char* name;
        std::optional<EnvOverlay> env;
        Values locale;
        Values probe;
        Values inherited;
    };
    const Case cases[] = {
        {"no overlay", std::nullopt, {"C"}, {}, {"from-app"}},
        {"locale overridden", EnvOverlay{{"LC_ALL", "POSIX"}}, {"POSIX"}, {}, {"from-app"}},
        {"later entry wins",
         EnvOverlay{{"TARSEL_PROBE", "first"}, {"TARSEL_PROBE", "a b"}},
         {"C"},
         {"a b"},
         {"from-app"}},
        {"inherited overridden",
         EnvOverlay{{"TARSEL_INHERITED", "overlay"}},
         {"C"},
         {},
         {"overlay"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Without shell syntax git runs the alias directly, so `env` lists git's own environment.
        GitRunResult result = run_alias(dir, "env", c.env);
        ASSERT_TRUE(result.success) << result.stderr_text;
        EXPECT_EQ(values_of(result.stdout_text, "LC_ALL"), c.locale);
        EXPECT_EQ(values_of(result.stdout_text, "TARSEL_PROBE"), c.probe);
        EXPECT_EQ(values_of(result.stdout_text, "TARSEL_INHERITED"), c.inherited);
    }
}

TEST(GitRunner, ExitStatusAndSignalDeathBecomeCodeAndSuccess) {
    TempDir dir;
    struct Case {
        const char* alias;
        std::int32_t code;
        bool success;
    };
    const Case cases[] = {
        {"exit 0", 0, true},
        {"exit 3", 3, false},
        {"kill -9 $PPID", -1, false},  // the alias shell's parent is git itself
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.alias);
        GitRunResult result = run_alias(dir, c.alias);
        EXPECT_EQ(result.code, c.code);
        EXPECT_EQ(result.success, c.success);
    }
}

TEST(GitRunner, ArgumentsArriveUnsplitAndUnexpanded) {
    TempDir dir;
    GitRunResult result =
        run_git(dir.path(), {"rev-parse", "--sq-quote", "a b", "c'd", "", "$HOME", "*", "e\"f"},
                std::nullopt);
    EXPECT_TRUE(result.success) << result.stderr_text;
    EXPECT_EQ(result.stdout_text, R"( 'a b' 'c'\''d' '' '$HOME' '*' 'e"f')"
                                  "\n");
}

TEST(GitRunner, StandardInputIsEmptyNotInherited) {
    TempDir dir;
    StdinFromText stdin_text("the application's own input\n");
    GitRunResult result = run_git(dir.path(), {"hash-object", "--stdin"}, std::nullopt);
    EXPECT_TRUE(result.success) << result.stderr_text;
    EXPECT_EQ(result.stdout_text, "e69de29bb2d1d6434b8b29ae775ad8c2e48c5391\n");  // empty blob
}

TEST(GitRunner, LargeOutputOnBothStreamsIsCapturedWhole) {
    TempDir dir;
    // Each stream is far above a pipe's buffer; draining one at a time would deadlock.
    GitRunResult result = run_alias(dir, "yes e | head -n 100000 >&2; yes o | head -n 100000");
    EXPECT_TRUE(result.success);
    EXPECT_EQ(result.stdout_text.size(), 200000u);
    EXPECT_EQ(result.stderr_text.size(), 200000u);
    EXPECT_EQ(result.stdout_text.find_first_not_of("o\n"), std::string::npos);
    EXPECT_EQ(result.stderr_text.find_first_not_of("e\n"), std::string::npos);
}

TEST(GitRunner, InvalidUtf8InOutputBecomesReplacementCharacters) {
    TempDir dir;
    ASSERT_TRUE(run_git(dir.path(), {"init", "-q"}, std::nullopt).success);
    std::ofstream(dir / "a\xffz.txt") << "x";
    ASSERT_TRUE(run_git(dir.path(), {"add", "."}, std::nullopt).success);

    GitRunResult listed =
        run_git(dir.path(), {"-c", "core.quotepath=false", "ls-files"}, std::nullopt);
    EXPECT_EQ(listed.stdout_text, "a\uFFFDz.txt\n");

    GitRunResult missing = run_git(dir.path(), {"add", "--", "x\xfe"}, std::nullopt);
    EXPECT_FALSE(missing.success);
    EXPECT_NE(missing.stderr_text.find("'x\uFFFD'"), std::string::npos) << missing.stderr_text;
}

TEST(GitRunner, LeavesNoDescriptorOrChildBehindOnAnyPath) {
    TempDir dir;
    auto open_descriptors = [] {
        auto entries = std::filesystem::directory_iterator("/proc/self/fd");
        return std::distance(begin(entries), end(entries));
    };
    const auto before = open_descriptors();
    run_git(dir.path(), {"--version"}, std::nullopt);
    run_alias(dir, "kill -9 $PPID");
    EXPECT_THROW(run_git(dir / "gone", {"--version"}, std::nullopt), shell::CommandError);
    EXPECT_EQ(open_descriptors(), before);
    int status = 0;
    EXPECT_EQ(::waitpid(-1, &status, WNOHANG), -1);  // no child left, reaped or not
    EXPECT_EQ(errno, ECHILD);
}

TEST(Utf8Lossy, ReplacesEachMaximalIllFormedSubpart) {
    struct Case {
        const char* name;
        std::string_view bytes;
        std::string_view text;
    };
    const Case cases[] = {
        {"empty", "", ""},
        {"ascii", "plain\n", "plain\n"},
        {"valid 2, 3 and 4 bytes", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80",
         "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"},
        {"highest code point", "\xF4\x8F\xBF\xBF", "\xF4\x8F\xBF\xBF"},
        {"lone invalid byte", "a\xFFz", "a\uFFFDz"},
        {"lone continuation", "\x80\xBF", "\uFFFD\uFFFD"},
        {"overlong 2 byte", "\xC0\xAF", "\uFFFD\uFFFD"},
        {"overlong 3 byte", "\xE0\x80\xAF", "\uFFFD\uFFFD\uFFFD"},
        {"overlong 4 byte", "\xF0\x80\x80\xAF", "\uFFFD\uFFFD\uFFFD\uFFFD"},
        {"surrogate", "\xED\xA0\x80", "\uFFFD\uFFFD\uFFFD"},
        {"above U+10FFFF", "\xF4\x90\x80\x80", "\uFFFD\uFFFD\uFFFD\uFFFD"},
        {"lead F5", "\xF5\x80", "\uFFFD\uFFFD"},
        {"truncated at end", "ok\xF0\x9F\x98", "ok\uFFFD"},
        {"truncated before ascii", "\xE2\x82Z", "\uFFFDZ"},
        {"truncated before a valid sequence", "\xE2\xC3\xA9", "\uFFFD\xC3\xA9"},
        {"unicode standard example", "\x61\xF1\x80\x80\xE1\x80\xC2\x62\x80\x63\x80\xBF\x64",
         "a\uFFFD\uFFFD\uFFFDb\uFFFDc\uFFFD\uFFFDd"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(utf8_lossy(c.bytes), c.text) << c.name;
    }
}

}  // namespace
}  // namespace tarsel::commands

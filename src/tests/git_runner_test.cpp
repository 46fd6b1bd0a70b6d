/*
 * Tests run_git, which runs git in a given folder with an argument list and an optional
 * environment overlay. It returns the exit code, a success flag and both outputs with invalid
 * UTF-8 replaced, or throws shell::CommandError when git cannot start. Shell aliases passed
 * through -c let the tests see what git's children see: environment, standard input and terminal.
 * Helper classes replace this process's standard input and provide a loopback server that demands
 * a password. A forked child with its own terminal checks that no prompt ever blocks. The last
 * test covers utf8_lossy directly.
 */
#include "commands/git_runner.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string_view>
#include <thread>

#include "host_test_support.hpp"
#include "shell/command_error.hpp"

namespace tarsel::commands {
namespace {

using test::ScopedEnv;
using test::TempDir;

// Git never looks above the test folder, whatever the machine's /tmp sits in.
EnvOverlay confined_to(const TempDir& dir) {
    // The parent is the ceiling, so the temporary folder itself is still searched but nothing
    // above it.
    return {{"GIT_CEILING_DIRECTORIES", dir.path().parent_path().string()}};
}

// Runs a shell alias through git so the test sees what git's own children see.
GitRunResult run_alias(const TempDir& dir, const std::string& body,
                       const std::optional<EnvOverlay>& env = std::nullopt) {
    // The leading '!' makes git run the alias body through the shell instead of as a git
    // subcommand.
    return run_git(dir.path(), {"-c", "alias.probe=!" + body, "probe"}, env);
}

// Puts a pipe holding `text` on this process's standard input for the life of the object,
// so a child that inherited it would read that text instead of nothing.
class StdinFromText {
public:
    // The duplicate keeps the real standard input open so the destructor can put it back.
    explicit StdinFromText(std::string_view text) : saved_(::dup(STDIN_FILENO)) {
        int fds[2];
        if (::pipe(fds) != 0) throw std::runtime_error("pipe failed");
        // The whole text is written before anything reads, so it must fit in the pipe's buffer or
        // this call would block.
        EXPECT_EQ(::write(fds[1], text.data(), text.size()), static_cast<ssize_t>(text.size()));
        ::close(fds[1]);
        ::dup2(fds[0], STDIN_FILENO);
        ::close(fds[0]);
    }
    StdinFromText(const StdinFromText&) = delete;
    StdinFromText& operator=(const StdinFromText&) = delete;
    // When the original could not be duplicated there is nothing to restore, so the pipe on
    // descriptor 0 is just closed.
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
    // 128 is git's exit code for this fatal error.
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
        // The PATH override is set only for its case and goes away with `path` at the end of each
        // iteration.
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
    // Without an overlay LC_ALL becomes C; an overlay entry replaces forced and inherited values
    // alike, and for a repeated name the later entry wins with exactly one value left.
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
    // A normal exit keeps its status as the code; death by signal gives code -1 and no success.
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
    // --sq-quote prints each argument shell-quoted after a space, so the output shows each one
    // reached git as a single word with nothing expanded.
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
    // Had git inherited the pipe, it would hash the text; the expected hash is that of empty
    // input.
    GitRunResult result = run_git(dir.path(), {"hash-object", "--stdin"}, std::nullopt);
    EXPECT_TRUE(result.success) << result.stderr_text;
    EXPECT_EQ(result.stdout_text, "e69de29bb2d1d6434b8b29ae775ad8c2e48c5391\n");  // empty blob
}

TEST(GitRunner, LargeOutputOnBothStreamsIsCapturedWhole) {
    TempDir dir;
    // Each stream is far above a pipe's buffer; draining one at a time would deadlock.
    GitRunResult result = run_alias(dir, "yes e | head -n 100000 >&2; yes o | head -n 100000");
    EXPECT_TRUE(result.success);
    // 100000 lines of two bytes each make 200000 bytes per stream.
    EXPECT_EQ(result.stdout_text.size(), 200000u);
    EXPECT_EQ(result.stderr_text.size(), 200000u);
    EXPECT_EQ(result.stdout_text.find_first_not_of("o\n"), std::string::npos);
    EXPECT_EQ(result.stderr_text.find_first_not_of("e\n"), std::string::npos);
}

TEST(GitRunner, InvalidUtf8InOutputBecomesReplacementCharacters) {
    TempDir dir;
    ASSERT_TRUE(run_git(dir.path(), {"init", "-q"}, std::nullopt).success);
    // 0xFF is never valid in UTF-8; with core.quotepath=false git prints the name's raw bytes,
    // which must come back with one replacement character.
    std::ofstream(dir / "a\xffz.txt") << "x";
    ASSERT_TRUE(run_git(dir.path(), {"add", "."}, std::nullopt).success);

    GitRunResult listed =
        run_git(dir.path(), {"-c", "core.quotepath=false", "ls-files"}, std::nullopt);
    EXPECT_EQ(listed.stdout_text, "a\uFFFDz.txt\n");

    // Standard error goes through the same replacement.
    GitRunResult missing = run_git(dir.path(), {"add", "--", "x\xfe"}, std::nullopt);
    EXPECT_FALSE(missing.success);
    EXPECT_NE(missing.stderr_text.find("'x\uFFFD'"), std::string::npos) << missing.stderr_text;
}

TEST(GitRunner, LeavesNoDescriptorOrChildBehindOnAnyPath) {
    TempDir dir;
    // Counts entries of /proc/self/fd; the iterator's own descriptor is included in both counts,
    // so they still compare.
    auto open_descriptors = [] {
        auto entries = std::filesystem::directory_iterator("/proc/self/fd");
        return std::distance(begin(entries), end(entries));
    };
    const auto before = open_descriptors();
    // One run succeeds, one has git killed by a signal, and one cannot start; none may leave a
    // descriptor or child.
    run_git(dir.path(), {"--version"}, std::nullopt);
    run_alias(dir, "kill -9 $PPID");
    EXPECT_THROW(run_git(dir / "gone", {"--version"}, std::nullopt), shell::CommandError);
    EXPECT_EQ(open_descriptors(), before);
    int status = 0;
    // waitpid with -1 fails with ECHILD only when no child exists; an unreaped child would be
    // returned instead.
    EXPECT_EQ(::waitpid(-1, &status, WNOHANG), -1);  // no child left, reaped or not
    EXPECT_EQ(errno, ECHILD);
}

// A loopback web server that asks every request for a password, as a private remote does.
class PasswordServer {
public:
    // SOCK_CLOEXEC keeps the listening socket out of git and its children.
    PasswordServer() : socket_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        // Port 0 lets the kernel pick a free port, which getsockname then reads back.
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        if (::bind(socket_, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
            ::listen(socket_, 8) != 0 ||
            ::getsockname(socket_, reinterpret_cast<sockaddr*>(&address), &size) != 0)
            throw std::runtime_error("cannot listen on loopback");
        port_ = ntohs(address.sin_port);
    }
    PasswordServer(const PasswordServer&) = delete;
    PasswordServer& operator=(const PasswordServer&) = delete;
    // shutdown makes the blocked accept4 fail, which ends the serving thread so join can return.
    ~PasswordServer() {
        ::shutdown(socket_, SHUT_RDWR);
        if (thread_.joinable()) thread_.join();
        ::close(socket_);
    }

    // Started only after any fork, so a child never inherits a half-held lock of this thread.
    void serve() {
        thread_ = std::thread([this] {
            for (;;) {
                const int client = ::accept4(socket_, nullptr, nullptr, SOCK_CLOEXEC);
                if (client < 0) return;
                char request[4096];
                // The request is read once and ignored; every client gets the same 401 reply
                // asking for a password.
                [[maybe_unused]] const ssize_t n = ::read(client, request, sizeof request);
                constexpr std::string_view kReply =
                    "HTTP/1.1 401 Unauthorized\r\nWWW-Authenticate: Basic realm=\"private\"\r\n"
                    "Content-Length: 0\r\nConnection: close\r\n\r\n";
                [[maybe_unused]] const ssize_t w = ::write(client, kReply.data(), kReply.size());
                ::close(client);
            }
        });
    }
    std::string url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/repo.git"; }

private:
    int socket_;
    int port_ = 0;
    std::thread thread_;
};

// Started from a terminal, with a password helper that never answers, git must still fail
// at once rather than ask: the child below owns a terminal nobody types into, as an
// application launched from a shell does, and runs git against a remote that wants a
// password. Its findings come back through a pipe; silence means git is waiting.
TEST(GitRunner, NeverWaitsOnATerminalOrAPasswordPrompt) {
    TempDir dir;
    const auto helper = dir / "askpass";
    // The helper sleeps 30 s, longer than the parent's 20 s wait, so git gets no answer from it in
    // time.
    std::ofstream(helper) << "#!/bin/sh\nexec sleep 30\n";
    std::filesystem::permissions(helper, std::filesystem::perms::owner_all);
    PasswordServer server;
    int report[2];
    // O_CLOEXEC keeps the write end out of git's children, so a lingering helper cannot hold the
    // pipe open after the child exits.
    ASSERT_EQ(::pipe2(report, O_CLOEXEC), 0);
    // Forked before serve() starts the server thread.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(report[0]);
        const auto say = [&](const std::string& text) {
            [[maybe_unused]] const ssize_t n = ::write(report[1], text.data(), text.size());
        };
        // O_NOCTTY keeps the master from becoming the controlling terminal; the slave opened after
        // setsid takes that role.
        const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
        // The first terminal a session leader opens becomes its controlling terminal.
        if (::setsid() < 0 || master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0 ||
            ::open(::ptsname(master), O_RDWR) < 0 || ::open("/dev/tty", O_RDWR) < 0) {
            say("no terminal for the test");
            ::_exit(1);
        }
        ::setenv("GIT_ASKPASS", helper.c_str(), 1);
        ::setenv("SSH_ASKPASS", helper.c_str(), 1);
        try {
            // An empty credential.helper clears any configured helpers, so only a prompt or the
            // askpass helper could supply a password.
            const GitRunResult remote =
                run_git(dir.path(), {"-c", "credential.helper=", "ls-remote", server.url()},
                        confined_to(dir));
            // Reports whether git's children can open /dev/tty; "none" means they were cut off
            // from the terminal.
            const GitRunResult tty =
                run_alias(dir, "(: </dev/tty) 2>/dev/null && echo tty || echo none");
            // The report reads: git's error output, "|", its exit code, "|", then the terminal
            // probe's line.
            say(remote.stderr_text + "|" + std::to_string(remote.code) + "|" + tty.stdout_text);
        } catch (const std::exception& e) {
            say(std::string("run_git failed: ") + e.what());
        }
        ::_exit(0);
    }
    ::close(report[1]);
    server.serve();
    std::string said;
    pollfd readable{report[0], POLLIN, 0};
    char buffer[4096];
    // Reads until the child closes its end and read returns 0, or until 20 s pass with no data.
    while (::poll(&readable, 1, 20000) > 0) {
        const ssize_t n = ::read(report[0], buffer, sizeof buffer);
        if (n <= 0) break;
        said.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(report[0]);
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    ASSERT_FALSE(said.empty()) << "git was still waiting for an answer after 20 s";
    EXPECT_NE(said.find("terminal prompts disabled"), std::string::npos) << said;
    EXPECT_NE(said.find("|128|"), std::string::npos) << said;
    // The string ends with the probe's output, so it must be "none" followed by its newline.
    EXPECT_TRUE(said.ends_with("|none\n")) << said;
}

TEST(Utf8Lossy, ReplacesEachMaximalIllFormedSubpart) {
    struct Case {
        const char* name;
        std::string_view bytes;
        std::string_view text;
    };
    // The cases expect one replacement character for each truncated sequence and one for each byte
    // of an overlong, surrogate or out-of-range form. A lone invalid byte or continuation byte
    // also gets one of its own, and text after any of these stays unchanged.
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

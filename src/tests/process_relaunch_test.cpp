/*
 * Tests the relaunch helpers. split_cmdline turns NUL-separated command line text into an argv
 * list. capture_launch_image records this process's argv, working folder and executable.
 * exec_launch_image replaces a forked child with a captured image, and the child's own report of
 * its folder, descriptors and signal masks is compared with what was captured.
 */
#include "plugins/process_relaunch.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "host_test_support.hpp"

namespace tarsel::plugins {
namespace {

namespace fs = std::filesystem;

TEST(ProcessRelaunch, SplitsTheKernelsCommandLine) {
    using List = std::vector<std::string>;
    // Each raw text is built with an explicit length so its NUL bytes survive. A final NUL ends
    // the last argument without adding an empty one, while two NULs in a row give an empty
    // argument: "tarsel\0\0/a b\0" (13 bytes) splits into "tarsel", "" and "/a b". Empty text
    // gives no arguments.
    const struct {
        std::string raw;
        List argv;
    } cases[] = {
        {std::string("tarsel\0--dev-url=http://x/\0", 27), {"tarsel", "--dev-url=http://x/"}},
        {std::string("tarsel\0\0/a b\0", 13), {"tarsel", "", "/a b"}},
        {"tarsel", {"tarsel"}},
        {"", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(split_cmdline(c.raw), c.argv);
}

TEST(ProcessRelaunch, CapturesThisProcessAsItWasStarted) {
    const LaunchImage image = capture_launch_image();
    // GetArgvs is the argv that gtest received at startup, so the captured list must match it
    // entry for entry.
    EXPECT_EQ(image.argv, ::testing::internal::GetArgvs());
    EXPECT_EQ(image.cwd, fs::current_path().string());
    // canonical resolves the /proc/self/exe link, so the comparison is against the real file
    // rather than the link.
    EXPECT_EQ(fs::path(image.exe), fs::canonical("/proc/self/exe"));
}

// The new process starts in the captured folder with the captured signal state, whatever
// the old one changed since, and inherits no descriptor but the standard three.
TEST(ProcessRelaunch, ExecRestoresFolderSignalsAndDescriptors) {
    test::TempDir dir;
    LaunchImage image;
    image.exe = "/bin/sh";
    image.cwd = dir.path().string();
    // The state the exec must set up is nothing blocked and only SIGHUP ignored. This differs on
    // purpose from the SIGPIPE ignore and SIGUSR1 block the child adds before calling it.
    sigemptyset(&image.blocked);
    image.ignored = {SIGHUP};
    const auto report = dir / "report";

    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const int out = ::open(report.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2(out, STDOUT_FILENO);
        // This descriptor's number is passed to the script as $0, so the script can look for it
        // under /proc/$$/fd after the exec.
        const int leaked = ::dup(STDOUT_FILENO);  // no close-on-exec
        ::signal(SIGPIPE, SIG_IGN);
        sigset_t usr1;
        sigemptyset(&usr1);
        sigaddset(&usr1, SIGUSR1);
        ::sigprocmask(SIG_BLOCK, &usr1, nullptr);
        // Moves away from the captured folder, so the pwd line can only show that folder if the
        // exec changed back to it.
        if (::chdir("/") != 0) ::_exit(3);
        // The report comes from an exec'd grep: the shell blocks signals around its own forks.
        image.argv = {"sh", "-c",
                      "pwd; [ -e /proc/$$/fd/$0 ] && echo leaked || echo closed; "
                      "exec grep -E '^Sig(Ign|Blk)' /proc/self/status",
                      std::to_string(leaked)};
        // If exec_launch_image comes back, the child exits with 2 instead of running the rest of
        // the test as a second process.
        exec_launch_image(image);
        ::_exit(2);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // Any status other than a normal exit with 0 means the exec or the script went wrong before
    // grep could report.
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    std::ifstream in(report);
    std::stringstream text;
    text << in.rdbuf();
    // An all-zero SigBlk means nothing is blocked. A SigIgn mask with only bit 0 set stands for
    // signal 1, SIGHUP, so the SIGPIPE ignore did not carry over.
    EXPECT_EQ(text.str(), dir.path().string() +
                              "\nclosed\nSigBlk:\t0000000000000000\n"
                              "SigIgn:\t0000000000000001\n");
}

}  // namespace
}  // namespace tarsel::plugins

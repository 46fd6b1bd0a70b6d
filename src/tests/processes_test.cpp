#include "platform/processes.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>


namespace tarsel::platform {
namespace {

// A child leading a session of its own lists as its only member while it lives, and no
// longer once it is a zombie, before anyone has reaped it.
TEST(Processes, SessionMembersAreTheLiveProcessesOfTheSession) {
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::setsid();
        ::close(ready[0]);
        ::close(ready[1]);  // tells the parent the session exists
        ::pause();
        ::_exit(0);
    }
    ::close(ready[1]);
    char byte;
    ASSERT_EQ(::read(ready[0], &byte, 1), 0);
    ::close(ready[0]);

    EXPECT_EQ(session_members(child), std::vector<pid_t>{child});
    EXPECT_TRUE(session_members(::getsid(0)).size() >= 1) << "this test's own session";

    ASSERT_EQ(::kill(child, SIGKILL), 0);
    siginfo_t info{};
    // Waits for the exit without reaping, so the child stays a zombie.
    ASSERT_EQ(::waitid(P_PID, static_cast<id_t>(child), &info, WEXITED | WNOWAIT), 0);
    EXPECT_TRUE(session_members(child).empty());
    ::waitpid(child, nullptr, 0);
    EXPECT_TRUE(session_members(child).empty());
}

}  // namespace
}  // namespace tarsel::platform

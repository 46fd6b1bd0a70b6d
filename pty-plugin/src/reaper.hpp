#pragma once
// The one owner of waiting on terminal children: a thread that polls a pidfd per child and
// reaps exactly that pid (never "any child": the application waits on its other children
// itself), plus the delayed SIGKILL rounds that finish a hung-up session.
#include <sys/types.h>

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "shell/unique_fd.hpp"

namespace tarsel::pty {

using shell::UniqueFd;

// How long a hung-up session gets to end on SIGHUP before what is left gets SIGKILL.
inline constexpr std::chrono::milliseconds kHangupGrace{500};

inline constexpr const char* kExitStatusLost =
    "Exit status unavailable: the child was reaped elsewhere";

// The end of one child, filled in by the reaper.
class ChildState {
public:
    explicit ChildState(pid_t pid) : pid_(pid) {}
    pid_t pid() const { return pid_; }

    // Blocks until the child has ended. Returns its exit code, or 128 + the signal that
    // ended it; throws CommandError when the status was lost to another waiter.
    std::uint32_t wait();

    // The same answer without waiting: `done` gets the code, or nullopt when the status
    // was lost. Called at once when the child has already ended, else by the reaper's
    // thread when it does.
    void on_end(std::function<void(std::optional<std::uint32_t>)> done);

    void ended(std::optional<int> code);  // nullopt: the status was lost

private:
    const pid_t pid_;
    std::mutex mutex_;
    std::condition_variable changed_;
    bool ended_ = false;
    std::optional<int> code_;
    std::vector<std::function<void(std::optional<std::uint32_t>)>> waiting_;
};

class Reaper {
public:
    Reaper();
    // Runs pending SIGKILL rounds at once, then waits until every watched child is reaped.
    ~Reaper();
    Reaper(const Reaper&) = delete;
    Reaper& operator=(const Reaper&) = delete;

    void watch(UniqueFd pidfd, std::shared_ptr<ChildState> child);
    // After kHangupGrace, SIGKILLs whatever is still alive in session `sid`, again until
    // nothing is left (a process may fork while the round runs).
    void finish_session_later(pid_t sid);

private:
    void run();
    void wake();

    struct Watched {
        UniqueFd pidfd;
        std::shared_ptr<ChildState> child;
    };
    struct Finish {
        pid_t sid;
        std::chrono::steady_clock::time_point due;
        int rounds;
    };

    UniqueFd wake_fd_;  // eventfd
    std::mutex mutex_;
    std::vector<Watched> new_children_;
    std::vector<Finish> new_finishes_;
    bool stopping_ = false;
    std::thread thread_;
};

// Sends each signal in order to every live (not zombie) process whose session id is
// `sid`, found through /proc; returns how many there were. Vanished processes are ignored.
std::size_t signal_session(pid_t sid, std::initializer_list<int> signals);

}  // namespace tarsel::pty

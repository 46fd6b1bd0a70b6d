/*
 * Watches each spawned child through its pidfd on one background thread, reaps it with waitid once
 * the pidfd turns readable, and passes the exit code to the child's ChildState, which wakes
 * blocked waiters and calls parked callbacks. A killed session also gets SIGKILL rounds after
 * kHangupGrace: finish_session_later queues the session id, and run signals its members until none
 * are left or kMaxRounds pass. Callers queue work under mutex_ and then write to the eventfd to
 * wake the thread's poll. On destruction, every pending finish falls due at once, and the thread
 * returns only when no watched children and no finishes remain.
 */
#include "reaper.hpp"

#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/wait.h>

#include <algorithm>
#include <cerrno>
#include <system_error>

#include "platform/processes.hpp"
#include "shell/command_error.hpp"

namespace tarsel::pty {
namespace {

using Clock = std::chrono::steady_clock;

// Between SIGKILL rounds of one session, and how many rounds at most (a process stuck in
// uninterruptible sleep stays listed until it wakes; it has its SIGKILL already).
constexpr std::chrono::milliseconds kRoundInterval{50};
constexpr int kMaxRounds = 20;

struct Reaped {
    bool done;
    std::optional<int> code;  // exit code, or 128 + signal as a shell reports it; none: lost
};

// Returns done=false when WNOHANG finds the child not yet waitable, so it stays watched. A normal
// exit gives its status; otherwise si_status is the signal, so SIGKILL (9) becomes 137.
Reaped reap(pid_t pid) {
    for (;;) {
        siginfo_t info{};
        if (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG) == 0) {
            if (info.si_pid == 0) return {false, std::nullopt};
            return {true, info.si_code == CLD_EXITED ? info.si_status : 128 + info.si_status};
        }
        // Any error other than EINTR ends the watch with no code, so waiters get nullopt and wait
        // throws kExitStatusLost.
        if (errno != EINTR) return {true, std::nullopt};  // ECHILD: someone else reaped it
    }
}

}  // namespace

std::uint32_t ChildState::wait() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return ended_; });
    if (!code_) throw shell::CommandError(kExitStatusLost);
    return static_cast<std::uint32_t>(*code_);
}

void ChildState::on_end(std::function<void(std::optional<std::uint32_t>)> done) {
    std::optional<std::uint32_t> code;
    {
        std::lock_guard lock(mutex_);
        // A callback parked here is later called by ended, on the reaper's thread.
        if (!ended_) {
            waiting_.push_back(std::move(done));
            return;
        }
        if (code_) code = static_cast<std::uint32_t>(*code_);
    }
    done(code);
}

void ChildState::ended(std::optional<int> code) {
    std::vector<std::function<void(std::optional<std::uint32_t>)>> waiting;
    {
        // The waiters are swapped out under the lock and called without it, so a callback may call
        // back into this ChildState without deadlocking.
        std::lock_guard lock(mutex_);
        ended_ = true;
        code_ = code;
        waiting.swap(waiting_);
    }
    changed_.notify_all();
    std::optional<std::uint32_t> answer;
    if (code) answer = static_cast<std::uint32_t>(*code);
    for (auto& done : waiting) done(answer);
}

std::size_t signal_session(pid_t sid, std::initializer_list<int> signals) {
    const std::vector<pid_t> members = platform::session_members(sid);
    // A member's pid cannot be reused while the session (its id is the leader's pid) still
    // has members, and a pid reused in between would have to wrap all of pid space.
    for (int sig : signals) {
        for (pid_t pid : members) ::kill(pid, sig);
    }
    // Zero means the session has no processes left; run drops the finish on that.
    return members.size();
}

// Non-blocking, so draining the counter in run never stalls the loop.
Reaper::Reaper() : wake_fd_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
    if (!wake_fd_) throw std::system_error(errno, std::generic_category(), "eventfd");
    thread_ = std::thread([this] { run(); });
    ::pthread_setname_np(thread_.native_handle(), "tarsel-pty-reap");
}

Reaper::~Reaper() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake();
    thread_.join();
}

void Reaper::wake() {
    const std::uint64_t one = 1;
    while (::write(wake_fd_.get(), &one, sizeof one) < 0 && errno == EINTR) {
    }
}

void Reaper::watch(UniqueFd pidfd, std::shared_ptr<ChildState> child) {
    {
        std::lock_guard lock(mutex_);
        new_children_.push_back(Watched{std::move(pidfd), std::move(child)});
    }
    wake();
}

void Reaper::finish_session_later(pid_t sid) {
    {
        std::lock_guard lock(mutex_);
        new_finishes_.push_back(Finish{sid, Clock::now() + kHangupGrace, 0});
    }
    wake();
}

void Reaper::run() {
    std::vector<Watched> children;
    std::vector<Finish> finishes;
    std::vector<pollfd> fds;
    bool stopping = false;
    for (;;) {
        {
            std::lock_guard lock(mutex_);
            std::move(new_children_.begin(), new_children_.end(), std::back_inserter(children));
            new_children_.clear();
            finishes.insert(finishes.end(), new_finishes_.begin(), new_finishes_.end());
            new_finishes_.clear();
            // Runs once: pending finishes skip the rest of their grace period.
            if (stopping_ && !stopping) {
                stopping = true;
                for (auto& finish : finishes) finish.due = Clock::now();
            }
        }

        const auto now = Clock::now();
        for (auto it = finishes.begin(); it != finishes.end();) {
            if (it->due > now) {
                ++it;
            } else if (signal_session(it->sid, {SIGKILL}) == 0 || ++it->rounds >= kMaxRounds) {
                it = finishes.erase(it);
            } else {
                it->due = now + kRoundInterval;
                ++it;
            }
        }
        if (stopping && children.empty() && finishes.empty()) return;

        int timeout_ms = -1;
        if (!finishes.empty()) {
            auto next = std::min_element(finishes.begin(), finishes.end(), [](auto& a, auto& b) {
                            return a.due < b.due;
                        })->due;
            // Rounded up, so 0.4 ms left waits 1 ms instead of 0 and the loop does not spin before
            // the due time.
            auto wait = std::chrono::ceil<std::chrono::milliseconds>(next - Clock::now());
            timeout_ms =
                static_cast<int>(std::max<std::chrono::milliseconds::rep>(0, wait.count()));
        }
        fds.assign(1, pollfd{wake_fd_.get(), POLLIN, 0});
        for (const auto& watched : children) fds.push_back(pollfd{watched.pidfd.get(), POLLIN, 0});
        // A failed poll just repeats the loop, which looks at the queues again.
        if (::poll(fds.data(), fds.size(), timeout_ms) < 0) continue;  // EINTR

        if (fds[0].revents != 0) {
            std::uint64_t count;
            // Reading resets the eventfd counter, so the next poll blocks again.
            while (::read(wake_fd_.get(), &count, sizeof count) < 0 && errno == EINTR) {
            }
        }
        // Backwards, so erasing keeps the remaining indexes matched to their pollfd.
        for (std::size_t i = children.size(); i-- > 0;) {
            // The pollfd at i + 1 belongs to child i, because fds[0] is the wake eventfd.
            if (fds[i + 1].revents == 0) continue;
            Reaped reaped = reap(children[i].child->pid());
            if (!reaped.done) continue;
            children[i].child->ended(reaped.code);
            children.erase(children.begin() + static_cast<std::ptrdiff_t>(i));
        }
    }
}

}  // namespace tarsel::pty

#include "reaper.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/wait.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <system_error>

#include "shell/command_error.hpp"

namespace tarsel::pty {
namespace {

using Clock = std::chrono::steady_clock;

// Between SIGKILL rounds of one session, and how many rounds at most (a process stuck in
// uninterruptible sleep stays listed until it wakes; it has its SIGKILL already).
constexpr std::chrono::milliseconds kRoundInterval{50};
constexpr int kMaxRounds = 20;

// The session id in /proc/<pid>/stat, or -1 for a zombie, a vanished process or garbage.
pid_t live_session_of(const char* pid_name) {
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%s/stat", pid_name);
    UniqueFd fd(::open(path, O_RDONLY | O_CLOEXEC));
    if (!fd) return -1;
    char buffer[512];
    ssize_t n = ::read(fd.get(), buffer, sizeof buffer - 1);
    if (n <= 0) return -1;
    buffer[n] = '\0';
    // The command name may hold spaces and parentheses; every field after it is numeric.
    const char* name_end = std::strrchr(buffer, ')');
    if (name_end == nullptr) return -1;
    char state = 0;
    int ppid = 0, pgrp = 0, session = 0;
    if (std::sscanf(name_end + 1, " %c %d %d %d", &state, &ppid, &pgrp, &session) != 4) return -1;
    if (state == 'Z' || state == 'X' || state == 'x') return -1;
    return session;
}

struct Reaped {
    bool done;
    std::optional<int> code;  // exit code, or 128 + signal as a shell reports it; none: lost
};

Reaped reap(pid_t pid) {
    for (;;) {
        siginfo_t info{};
        if (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG) == 0) {
            if (info.si_pid == 0) return {false, std::nullopt};
            return {true, info.si_code == CLD_EXITED ? info.si_status : 128 + info.si_status};
        }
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
    std::vector<pid_t> members;
    if (DIR* proc = ::opendir("/proc")) {
        while (const dirent* entry = ::readdir(proc)) {
            const char* name = entry->d_name;
            if (*name < '1' || *name > '9' || std::strspn(name, "0123456789") != std::strlen(name))
                continue;
            if (live_session_of(name) == sid)
                members.push_back(static_cast<pid_t>(std::atol(name)));
        }
        ::closedir(proc);
    }
    // A member's pid cannot be reused while the session (its id is the leader's pid) still
    // has members, and a pid reused in between would have to wrap all of pid space.
    for (int sig : signals) {
        for (pid_t pid : members) ::kill(pid, sig);
    }
    return members.size();
}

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
            auto wait = std::chrono::ceil<std::chrono::milliseconds>(next - Clock::now());
            timeout_ms =
                static_cast<int>(std::max<std::chrono::milliseconds::rep>(0, wait.count()));
        }
        fds.assign(1, pollfd{wake_fd_.get(), POLLIN, 0});
        for (const auto& watched : children) fds.push_back(pollfd{watched.pidfd.get(), POLLIN, 0});
        if (::poll(fds.data(), fds.size(), timeout_ms) < 0) continue;  // EINTR

        if (fds[0].revents != 0) {
            std::uint64_t count;
            while (::read(wake_fd_.get(), &count, sizeof count) < 0 && errno == EINTR) {
            }
        }
        // Backwards, so erasing keeps the remaining indexes matched to their pollfd.
        for (std::size_t i = children.size(); i-- > 0;) {
            if (fds[i + 1].revents == 0) continue;
            Reaped reaped = reap(children[i].child->pid());
            if (!reaped.done) continue;
            children[i].child->ended(reaped.code);
            children.erase(children.begin() + static_cast<std::ptrdiff_t>(i));
        }
    }
}

}  // namespace tarsel::pty

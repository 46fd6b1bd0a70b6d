#include "pty_sessions.hpp"

#include <poll.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <termios.h>

#include <algorithm>
#include <cerrno>
#include <mutex>

#include "shell/command_error.hpp"

namespace tarsel::pty {
namespace {

using shell::CommandError;
using shell::os_error_text;

const char* const kUnavailable = "Unavaliable pid";
const char* const kKilled = "Pty already killed";

}  // namespace

class PtySessions::Session {
public:
    Session(UniqueFd master, UniqueFd hangup, std::shared_ptr<ChildState> child)
        : master_(std::make_shared<const UniqueFd>(std::move(master))),
          hangup_(std::move(hangup)),
          child_(std::move(child)) {}

    const std::shared_ptr<ChildState>& child() const { return child_; }

    shell::ByteVector read(std::size_t cap) {
        std::lock_guard lock(reader_mutex_);
        auto master = current_master();
        if (!master) return {};
        shell::ByteVector chunk(std::max<std::size_t>(cap, 1));
        for (;;) {
            ssize_t n = ::read(master->get(), chunk.data(), chunk.size());
            if (n >= 0) {
                chunk.resize(static_cast<std::size_t>(n));
                return chunk;
            }
            if (errno == EINTR) continue;
            if (errno == EIO) return {};
            if (errno != EAGAIN) throw CommandError(os_error_text(errno));
            if (!wait_until(master->get(), POLLIN)) return {};
        }
    }

    void write(std::span<const std::uint8_t> data) {
        std::lock_guard lock(writer_mutex_);
        auto master = current_master();
        if (!master) throw CommandError(kKilled);
        while (!data.empty()) {
            ssize_t n = ::write(master->get(), data.data(), data.size());
            if (n >= 0) {
                data = data.subspan(static_cast<std::size_t>(n));
                continue;
            }
            if (errno == EINTR) continue;
            if (errno != EAGAIN) throw CommandError(os_error_text(errno));
            if (!wait_until(master->get(), POLLOUT)) throw CommandError(kKilled);
        }
    }

    void resize(std::uint16_t cols, std::uint16_t rows) {
        std::lock_guard lock(pair_mutex_);
        if (!master_) throw CommandError(kKilled);
        const winsize size{rows, cols, 0, 0};
        if (::ioctl(master_->get(), TIOCSWINSZ, &size) != 0)
            throw CommandError(os_error_text(errno));
    }

    // `at_once`: SIGKILL without grace (the table is going away).
    void kill(Reaper& reaper, bool at_once) {
        std::lock_guard lock(killer_mutex_);
        if (killed_) return;
        killed_ = true;
        const pid_t sid = child_->pid();  // the child leads its own session
        // SIGCONT as well: a stopped job acts on the hangup only once it runs.
        std::size_t members =
            at_once ? signal_session(sid, {SIGKILL}) : signal_session(sid, {SIGHUP, SIGCONT});
        const std::uint64_t one = 1;
        while (::write(hangup_.get(), &one, sizeof one) < 0 && errno == EINTR) {
        }
        {
            std::lock_guard pair(pair_mutex_);
            master_.reset();  // closes once a read or write still using it lets go
        }
        if (members > 0 && !at_once) reaper.finish_session_later(sid);
    }

private:
    std::shared_ptr<const UniqueFd> current_master() {
        std::lock_guard lock(pair_mutex_);
        return master_;
    }

    // Waits for `events` on the master; false once the session is killed.
    bool wait_until(int fd, short events) {
        pollfd fds[2] = {{fd, events, 0}, {hangup_.get(), POLLIN, 0}};
        while (::poll(fds, 2, -1) < 0) {
            if (errno != EINTR) throw CommandError(os_error_text(errno));
        }
        return fds[1].revents == 0;
    }

    std::mutex pair_mutex_;
    std::shared_ptr<const UniqueFd> master_;
    const UniqueFd hangup_;  // eventfd, readable from the kill on; lives as long as the session
    std::mutex reader_mutex_;
    std::mutex writer_mutex_;
    std::mutex killer_mutex_;
    bool killed_ = false;
    const std::shared_ptr<ChildState> child_;
};

PtySessions::~PtySessions() {
    std::map<std::uint32_t, std::shared_ptr<Session>> left;
    {
        std::unique_lock lock(table_mutex_);
        left.swap(table_);
    }
    for (auto& [id, session] : left) session->kill(reaper_, true);
}

std::shared_ptr<PtySessions::Session> PtySessions::find(std::uint32_t id) const {
    std::shared_lock lock(table_mutex_);
    auto it = table_.find(id);
    if (it == table_.end()) throw CommandError(kUnavailable);
    return it->second;
}

std::uint32_t PtySessions::spawn(const SpawnRequest& request) {
    UniqueFd hangup(::eventfd(0, EFD_CLOEXEC));
    if (!hangup)
        throw CommandError("failed to spawn " + request.file + ": " + os_error_text(errno));
    StartedChild started = start_child(request);
    auto child = std::make_shared<ChildState>(started.pid);
    reaper_.watch(std::move(started.pidfd), child);
    auto session = std::make_shared<Session>(std::move(started.master), std::move(hangup), child);
    std::unique_lock lock(table_mutex_);
    const std::uint32_t id = next_id_.fetch_add(1);
    table_.emplace(id, std::move(session));
    return id;
}

shell::ByteVector PtySessions::read(std::uint32_t id, std::size_t cap) {
    return find(id)->read(cap);
}

void PtySessions::write(std::uint32_t id, std::span<const std::uint8_t> data) {
    find(id)->write(data);
}

void PtySessions::resize(std::uint32_t id, std::uint16_t cols, std::uint16_t rows) {
    find(id)->resize(cols, rows);
}

void PtySessions::kill(std::uint32_t id) {
    std::shared_ptr<Session> session;
    {
        std::unique_lock lock(table_mutex_);
        auto it = table_.find(id);
        if (it == table_.end()) throw CommandError(kUnavailable);
        session = std::move(it->second);
        table_.erase(it);
    }
    session->kill(reaper_, false);
}

std::uint32_t PtySessions::exitstatus(std::uint32_t id) {
    std::shared_ptr<ChildState> child = find(id)->child();
    return child->wait();
}

}  // namespace tarsel::pty

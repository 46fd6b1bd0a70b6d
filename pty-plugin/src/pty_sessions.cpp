#include "pty_sessions.hpp"

#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <termios.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "shell/command_error.hpp"

namespace tarsel::pty {
namespace {

using shell::CommandError;
using shell::os_error_text;

const char* const kUnavailable = "Unavaliable pid";
const char* const kKilled = "Pty already killed";

// Bytes in arrival order, held in blocks of kReadStep: adding and taking cost what they
// move, whatever is held.
class ByteQueue {
public:
    std::size_t size() const { return size_; }

    void append(std::span<const std::uint8_t> data) {
        while (!data.empty()) {
            if (blocks_.empty() || blocks_.back().size() == kReadStep) {
                blocks_.emplace_back().reserve(kReadStep);
            }
            auto& back = blocks_.back();
            const std::size_t n = std::min(data.size(), kReadStep - back.size());
            back.insert(back.end(), data.begin(), data.begin() + static_cast<std::ptrdiff_t>(n));
            data = data.subspan(n);
            size_ += n;
        }
    }

    shell::ByteVector take(std::size_t most) {
        shell::ByteVector out;
        out.reserve(std::min(most, size_));
        while (out.size() < most && !blocks_.empty()) {
            const auto& front = blocks_.front();
            const std::size_t n = std::min(most - out.size(), front.size() - offset_);
            const auto from = front.begin() + static_cast<std::ptrdiff_t>(offset_);
            out.insert(out.end(), from, from + static_cast<std::ptrdiff_t>(n));
            offset_ += n;
            if (offset_ == front.size()) {
                blocks_.pop_front();
                offset_ = 0;
            }
        }
        size_ -= out.size();
        return out;
    }

    void clear() {
        blocks_.clear();
        offset_ = 0;
        size_ = 0;
    }

private:
    std::deque<shell::ByteVector> blocks_;
    std::size_t offset_ = 0;  // already taken from the front block
    std::size_t size_ = 0;
};

}  // namespace

class PtySessions::Session {
public:
    // Starts the session's output thread; throws std::system_error when it cannot.
    Session(UniqueFd master, UniqueFd hangup, std::shared_ptr<ChildState> child)
        : master_(std::make_shared<const UniqueFd>(std::move(master))),
          hangup_(std::move(hangup)),
          child_(std::move(child)) {
        // The thread holds the master, not the session: the last owner of the session,
        // which joins the thread, is therefore never the thread itself.
        pump_ = std::thread([this, master = master_] { pump(master->get()); });
        ::pthread_setname_np(pump_.native_handle(), "tarsel-pty-out");
    }

    ~Session() {
        hang_up();
        stop_pump();
    }

    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    const std::shared_ptr<ChildState>& child() const { return child_; }

    shell::ByteVector read(std::size_t cap) {
        std::lock_guard reader(reader_mutex_);  // concurrent reads take turns
        std::unique_lock lock(output_mutex_);
        output_arrived_.wait(lock, [this] { return stopped_ || output_.size() > 0 || ended_; });
        if (stopped_) return {};
        if (output_.size() > 0) {
            const bool was_full = output_.size() >= kOutputLimit;
            shell::ByteVector chunk = output_.take(std::max<std::size_t>(cap, 1));
            lock.unlock();
            if (was_full) room_made_.notify_one();
            return chunk;
        }
        if (error_) {
            const std::string text = std::move(*error_);
            error_.reset();
            throw CommandError(text);
        }
        return {};
    }

    std::size_t buffered() {
        std::lock_guard lock(output_mutex_);
        return output_.size();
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
        hang_up();
        stop_pump();
        {
            std::lock_guard pair(pair_mutex_);
            master_.reset();  // closes once a write still using it lets go
        }
        if (members > 0 && !at_once) reaper.finish_session_later(sid);
    }

private:
    std::shared_ptr<const UniqueFd> current_master() {
        std::lock_guard lock(pair_mutex_);
        return master_;
    }

    // Makes the eventfd readable for good: wakes every wait_until and the pump's poll.
    void hang_up() {
        const std::uint64_t one = 1;
        while (::write(hangup_.get(), &one, sizeof one) < 0 && errno == EINTR) {
        }
    }

    // Ends the pump, drops the output it held and wakes a waiting read. After hang_up.
    void stop_pump() {
        {
            std::lock_guard lock(output_mutex_);
            stopped_ = true;
            output_.clear();
        }
        room_made_.notify_all();
        output_arrived_.notify_all();
        if (pump_.joinable()) pump_.join();
    }

    // Waits for `events` on the master; false once the session is killed.
    bool wait_until(int fd, short events) {
        pollfd fds[2] = {{fd, events, 0}, {hangup_.get(), POLLIN, 0}};
        while (::poll(fds, 2, -1) < 0) {
            if (errno != EINTR) throw CommandError(os_error_text(errno));
        }
        return fds[1].revents == 0;
    }

    // The output thread: moves the terminal's output into `output_` up to kOutputLimit,
    // then records how it ended. Blocked in poll or on room_made_ whenever it has nothing
    // to do.
    void pump(int fd) {
        std::vector<std::uint8_t> step(kReadStep);
        for (;;) {
            {
                std::unique_lock lock(output_mutex_);
                room_made_.wait(lock, [this] { return stopped_ || output_.size() < kOutputLimit; });
                if (stopped_) return;
            }
            pollfd fds[2] = {{fd, POLLIN, 0}, {hangup_.get(), POLLIN, 0}};
            bool ended = false;
            std::optional<std::string> error;
            if (::poll(fds, 2, -1) < 0) {
                if (errno == EINTR) continue;
                error = os_error_text(errno);
            } else if (fds[1].revents != 0) {
                return;  // killed
            }
            // The terminal hands out at most a few KiB per read(2); gather a step's worth
            // while it keeps coming.
            std::size_t got = 0;
            while (!error && got < step.size()) {
                const ssize_t n = ::read(fd, step.data() + got, step.size() - got);
                if (n > 0) {
                    got += static_cast<std::size_t>(n);
                } else if (n == 0 || errno == EIO) {
                    ended = true;
                    break;
                } else if (errno == EAGAIN) {
                    break;
                } else if (errno != EINTR) {
                    error = os_error_text(errno);
                }
            }
            const bool last = ended || error.has_value();
            {
                std::lock_guard lock(output_mutex_);
                if (stopped_) return;
                output_.append({step.data(), got});
                ended_ = last;
                error_ = std::move(error);
            }
            output_arrived_.notify_all();
            if (last) return;
        }
    }

    std::mutex pair_mutex_;
    std::shared_ptr<const UniqueFd> master_;
    const UniqueFd hangup_;  // eventfd, readable from the kill on; lives as long as the session
    std::mutex reader_mutex_;
    std::mutex writer_mutex_;
    std::mutex killer_mutex_;
    bool killed_ = false;
    const std::shared_ptr<ChildState> child_;

    std::mutex output_mutex_;
    std::condition_variable output_arrived_;  // output, its end, or the stop
    std::condition_variable room_made_;       // below kOutputLimit again, or the stop
    ByteQueue output_;
    bool ended_ = false;                // nothing comes after `output_` (and `error_`)
    std::optional<std::string> error_;  // reported once, after `output_`
    bool stopped_ = false;              // killed or destroyed: reads return empty
    std::thread pump_;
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
    std::shared_ptr<Session> session;
    try {
        session = std::make_shared<Session>(std::move(started.master), std::move(hangup), child);
    } catch (const std::system_error& e) {
        signal_session(child->pid(), {SIGKILL});  // with no session nothing would end it
        throw CommandError("failed to spawn " + request.file +
                           ": cannot start reading its terminal: " + e.code().message());
    } catch (...) {
        signal_session(child->pid(), {SIGKILL});
        throw;
    }
    std::unique_lock lock(table_mutex_);
    const std::uint32_t id = next_id_.fetch_add(1);
    table_.emplace(id, std::move(session));
    return id;
}

shell::ByteVector PtySessions::read(std::uint32_t id, std::size_t cap) {
    return find(id)->read(cap);
}

std::size_t PtySessions::buffered(std::uint32_t id) const { return find(id)->buffered(); }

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

std::size_t PtySessions::kill_all() {
    std::map<std::uint32_t, std::shared_ptr<Session>> left;
    {
        std::unique_lock lock(table_mutex_);
        left.swap(table_);
    }
    for (auto& [id, session] : left) session->kill(reaper_, false);
    return left.size();
}

std::uint32_t PtySessions::exitstatus(std::uint32_t id) {
    std::shared_ptr<ChildState> child = find(id)->child();
    return child->wait();
}

}  // namespace tarsel::pty

#include "pty_sessions.hpp"

#include <malloc.h>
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
#include <future>
#include <limits>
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
    Session(UniqueFd master, UniqueFd hangup, std::shared_ptr<ChildState> child,
            std::shared_ptr<Load> load)
        : master_(std::make_shared<const UniqueFd>(std::move(master))),
          hangup_(std::move(hangup)),
          child_(std::move(child)),
          load_(std::move(load)) {
        load_->sessions.fetch_add(1);
        // The thread holds the master, not the session: the last owner of the session,
        // which joins the thread, is therefore never the thread itself.
        try {
            pump_ = std::thread([this, master = master_] { pump(master->get()); });
        } catch (...) {
            load_->sessions.fetch_sub(1);
            throw;
        }
        ::pthread_setname_np(pump_.native_handle(), "tarsel-pty-out");
    }

    ~Session() {
        hang_up();
        stop_pump();
    }

    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    const std::shared_ptr<ChildState>& child() const { return child_; }

    void read(std::size_t cap, ReadDone done) {
        {
            std::lock_guard lock(output_mutex_);
            waiting_.push_back({std::max<std::size_t>(cap, 1), std::move(done)});
            // A session that has caught up with its output no longer takes a share.
            if (!stopped_ && output_.size() == 0) set_busy(false);
        }
        answer_reads();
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
        const bool held_output = stop_pump();
        {
            std::lock_guard pair(pair_mutex_);
            master_.reset();  // closes once a write still using it lets go
        }
        if (members > 0 && !at_once) reaper.finish_session_later(sid);
        // The output thread's allocations sit in its own malloc arena, which keeps freed
        // memory to itself: give what the dropped output took back to the system.
        if (held_output) ::malloc_trim(0);
    }

private:
    struct WaitingRead {
        std::size_t cap;
        ReadDone done;
    };

    std::shared_ptr<const UniqueFd> current_master() {
        std::lock_guard lock(pair_mutex_);
        return master_;
    }

    // Held output per session: its share of the budget, within bounds.
    std::size_t output_limit() const {
        const std::size_t sessions = std::max<std::size_t>(load_->sessions.load(), 1);
        return std::clamp(kOutputBudget / sessions, kMinOutputLimit, kOutputLimit);
    }

    // The most one answer holds while other sessions are busy too; alone, a read gets its cap.
    std::size_t read_share() const {
        const std::size_t busy = load_->busy.load();
        if (busy <= 1) return std::numeric_limits<std::size_t>::max();
        return std::max(kReadBudget / busy, kMinReadShare);
    }

    // Under output_mutex_.
    void set_busy(bool busy) {
        if (busy == busy_) return;
        busy_ = busy;
        if (busy)
            load_->busy.fetch_add(1);
        else
            load_->busy.fetch_sub(1);
    }

    // Under output_mutex_: whether the oldest waiting read can be answered now.
    bool answerable() const { return stopped_ || output_.size() > 0 || ended_; }

    // Answers waiting reads, oldest first, while there is something to answer. One thread
    // answers at a time and calls `done` without the lock; whoever finds another thread
    // answering leaves the work to it, which looks again before it stops.
    void answer_reads() {
        std::unique_lock lock(output_mutex_);
        if (answering_) return;
        answering_ = true;
        while (!waiting_.empty() && answerable()) {
            WaitingRead read = std::move(waiting_.front());
            waiting_.pop_front();
            ReadAnswer answer;
            bool made_room = false;
            if (stopped_) {
                // Killed: the end.
            } else if (output_.size() > 0) {
                made_room = output_.size() >= output_limit();
                answer.bytes = output_.take(std::min(read.cap, read_share()));
                set_busy(answer.bytes.size() >= kMinReadShare || output_.size() > 0);
            } else if (error_) {
                answer.error = std::move(error_);
                error_.reset();
            }
            lock.unlock();
            if (made_room) room_made_.notify_one();
            read.done(std::move(answer));
            lock.lock();
        }
        answering_ = false;
    }

    // Makes the eventfd readable for good: wakes every wait_until and the pump's poll.
    void hang_up() {
        const std::uint64_t one = 1;
        while (::write(hangup_.get(), &one, sizeof one) < 0 && errno == EINTR) {
        }
    }

    // Ends the pump, drops the output it held and answers waiting reads with the end.
    // After hang_up. Returns whether output was dropped.
    bool stop_pump() {
        bool held = false;
        {
            std::lock_guard lock(output_mutex_);
            if (!stopped_) {
                stopped_ = true;
                held = output_.size() > 0;
                output_.clear();
                set_busy(false);
                load_->sessions.fetch_sub(1);
            }
        }
        room_made_.notify_all();
        if (pump_.joinable()) pump_.join();
        answer_reads();
        return held;
    }

    // Waits for `events` on the master; false once the session is killed.
    bool wait_until(int fd, short events) {
        pollfd fds[2] = {{fd, events, 0}, {hangup_.get(), POLLIN, 0}};
        while (::poll(fds, 2, -1) < 0) {
            if (errno != EINTR) throw CommandError(os_error_text(errno));
        }
        return fds[1].revents == 0;
    }

    // The output thread: moves the terminal's output into `output_` up to its limit,
    // answers the waiting read, then records how it ended. Blocked in poll or on
    // room_made_ whenever it has nothing to do.
    void pump(int fd) {
        // Left uninitialised: an idle session touches only the pages its output fills.
        const auto step = std::make_unique_for_overwrite<std::uint8_t[]>(kReadStep);
        for (;;) {
            {
                std::unique_lock lock(output_mutex_);
                room_made_.wait(lock,
                                [this] { return stopped_ || output_.size() < output_limit(); });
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
            while (!error && got < kReadStep) {
                const ssize_t n = ::read(fd, step.get() + got, kReadStep - got);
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
                output_.append({step.get(), got});
                ended_ = last;
                error_ = std::move(error);
            }
            answer_reads();
            if (last) return;
        }
    }

    std::mutex pair_mutex_;
    std::shared_ptr<const UniqueFd> master_;
    const UniqueFd hangup_;  // eventfd, readable from the kill on; lives as long as the session
    std::mutex writer_mutex_;
    std::mutex killer_mutex_;
    bool killed_ = false;
    const std::shared_ptr<ChildState> child_;
    const std::shared_ptr<Load> load_;

    std::mutex output_mutex_;
    std::condition_variable room_made_;  // below the limit again, or the stop
    ByteQueue output_;
    std::deque<WaitingRead> waiting_;
    bool answering_ = false;            // a thread is in answer_reads
    bool busy_ = false;                 // counted in load_->busy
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
        session =
            std::make_shared<Session>(std::move(started.master), std::move(hangup), child, load_);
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
    std::promise<ReadAnswer> promise;
    auto answer = promise.get_future();
    read_async(id, cap, [&promise](ReadAnswer a) { promise.set_value(std::move(a)); });
    ReadAnswer got = answer.get();
    if (got.error) throw CommandError(*got.error);
    return std::move(got.bytes);
}

void PtySessions::read_async(std::uint32_t id, std::size_t cap, ReadDone done) {
    find(id)->read(cap, std::move(done));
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

void PtySessions::exitstatus_async(std::uint32_t id, ExitDone done) {
    std::shared_ptr<ChildState> child = find(id)->child();
    child->on_end(std::move(done));
}

std::size_t PtySessions::count() const { return load_->sessions.load(); }

std::size_t PtySessions::busy() const { return load_->busy.load(); }

}  // namespace tarsel::pty

#pragma once
// The table of terminal sessions the page drives by id. Every operation looks the session
// up under a shared lock and runs without it; each part of a session (terminal pair,
// output, writer, killer, child status) has its own lock, so a pending read, a pending
// exit-status wait and a write, resize or kill never wait on each other.
//
// Each session has a thread that drains the terminal into memory while the page is busy
// elsewhere, so a read hands over everything that piled up since the last one instead of
// one small read(2) per round trip. Reads and exit waits do not wait on a thread of their
// own: they are parked with the session and answered by its output thread (or the
// reaper's) when there is something to say, so a thousand idle sessions hold no pool thread.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <shared_mutex>
#include <span>
#include <string>

#include "reaper.hpp"
#include "shell/args.hpp"
#include "spawn_child.hpp"

namespace tarsel::pty {

// The most one read returns to the page.
inline constexpr std::size_t kReadCap = std::size_t{1} << 20;
// What the reads of all busy sessions (those whose last answer was large or who have
// output waiting) return together, shared out evenly but never below kMinReadShare each:
// one reply is handled on the page's main thread in one go, so sixteen flooding sessions
// answering a full kReadCap each would keep a small command waiting behind them.
inline constexpr std::size_t kReadBudget = kReadCap;
inline constexpr std::size_t kMinReadShare = std::size_t{64} << 10;
// Output held per session for the page. At this much the session stops reading its
// terminal, so the child waits on its writes until a read takes some. With many sessions
// each holds its share of kOutputBudget, but at least kMinOutputLimit.
inline constexpr std::size_t kOutputLimit = std::size_t{2} << 20;
inline constexpr std::size_t kOutputBudget = std::size_t{64} << 20;
inline constexpr std::size_t kMinOutputLimit = std::size_t{256} << 10;
// The most taken from the terminal in one go before it is handed over; the held output can
// pass its limit by less than this.
inline constexpr std::size_t kReadStep = std::size_t{64} << 10;

// What a read answers: output in order (empty: the end), or the text of a failed read.
struct ReadAnswer {
    shell::ByteVector bytes;
    std::optional<std::string> error;
};
using ReadDone = std::function<void(ReadAnswer)>;
// What an exit wait answers: the status, or nullopt when another waiter took it.
using ExitDone = std::function<void(std::optional<std::uint32_t>)>;

class PtySessions {
public:
    PtySessions() = default;
    // Kills every session still in the table (SIGKILL, no grace) and reaps all children.
    ~PtySessions();
    PtySessions(const PtySessions&) = delete;
    PtySessions& operator=(const PtySessions&) = delete;

    // Returns the new session's id: 0, 1, 2, ... in order, never reused; a failed spawn
    // takes none.
    std::uint32_t spawn(const SpawnRequest& request);

    // Waits for output and returns up to `cap` bytes of what has arrived, in order, each
    // byte once. Empty: end of output (Linux's EIO, every slave descriptor closed, counts as
    // the end), once all earlier output has been returned; also what a read that was
    // waiting when the session was killed returns. A failed read of the terminal throws
    // its text once, after the earlier output; the end follows.
    shell::ByteVector read(std::uint32_t id, std::size_t cap = kReadCap);

    // The same read without waiting: `done` is called exactly once, at once when there is
    // something to answer, else from the session's output thread (or the killing thread)
    // later. Reads of one session are answered in the order they were made, one at a time.
    // The answer holds at most `cap` bytes, less while many sessions are busy. Throws
    // CommandError, calling nothing, for an unknown id.
    void read_async(std::uint32_t id, std::size_t cap, ReadDone done);

    // Output taken from the terminal that no read has returned yet.
    std::size_t buffered(std::uint32_t id) const;

    // Writes all of `data`, waiting while the terminal's input is full.
    void write(std::uint32_t id, std::span<const std::uint8_t> data);

    void resize(std::uint32_t id, std::uint16_t cols, std::uint16_t rows);

    // Removes the id and hangs up: SIGHUP and SIGCONT to every process of the child's
    // session, the terminal closed, and kHangupGrace later SIGKILL to whatever is left.
    // Returns without waiting for the processes; pending reads and writes of the session
    // end, output not yet read is dropped.
    void kill(std::uint32_t id);

    // Kills every session in the table as `kill` does (the page that drove them is gone)
    // and returns how many there were. Ids are still never reused.
    std::size_t kill_all();

    // Waits for the child to end: its exit code, or 128 + the signal that ended it.
    std::uint32_t exitstatus(std::uint32_t id);

    // The same without waiting: `done` is called once, at once or from the reaper's thread.
    // Throws CommandError, calling nothing, for an unknown id.
    void exitstatus_async(std::uint32_t id, ExitDone done);

    // Sessions in the table, and those of them counted as busy when replies are sized.
    std::size_t count() const;
    std::size_t busy() const;

    struct Load {
        std::atomic<std::size_t> sessions{0};
        std::atomic<std::size_t> busy{0};
    };

private:
    class Session;
    std::shared_ptr<Session> find(std::uint32_t id) const;

    Reaper reaper_;  // first: outlives the sessions it reaps for
    const std::shared_ptr<Load> load_ = std::make_shared<Load>();
    mutable std::shared_mutex table_mutex_;
    std::map<std::uint32_t, std::shared_ptr<Session>> table_;
    std::atomic<std::uint32_t> next_id_{0};
};

}  // namespace tarsel::pty

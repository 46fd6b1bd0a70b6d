#include "spawn_child.hpp"

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "shell/command_error.hpp"

extern char** environ;

namespace tarsel::pty {
namespace {

using shell::CommandError;
using shell::os_error_text;

// What the child writes to the report pipe when it gives up before exec.
enum class Stage : int { Terminal, Directory, Exec };
struct Report {
    Stage stage;
    int error;
};

// Everything the child needs, prepared before fork: after fork the child of a
// multi-threaded process may only make async-signal-safe calls, so no allocation.
struct ChildPlan {
    int slave;
    int report;
    const char* cwd;
    char* const* argv;
    char* const* envp;
    const std::vector<const char*>* candidates;
    char** shell_argv;  // "/bin/sh", <slot for the script>, args..., for ENOEXEC like execvp
};

[[noreturn]] void give_up(int report_fd, Stage stage, int error) {
    const Report report{stage, error};
    while (::write(report_fd, &report, sizeof report) < 0 && errno == EINTR) {
    }
    ::_exit(127);
}

bool keep_searching(int error) {
    return error == ENOENT || error == ENOTDIR || error == ESTALE || error == ENODEV ||
           error == ETIMEDOUT || error == EACCES;
}

[[noreturn]] void run_child(const ChildPlan& plan) {
    // Dispositions first, then the mask: a handler of ours must never run in the child.
    struct sigaction default_action {};
    default_action.sa_handler = SIG_DFL;
    for (int sig = 1; sig < NSIG; ++sig) ::sigaction(sig, &default_action, nullptr);
    sigset_t none;
    ::sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);

    if (::setsid() < 0) give_up(plan.report, Stage::Terminal, errno);
    if (::ioctl(plan.slave, TIOCSCTTY, 0) < 0) give_up(plan.report, Stage::Terminal, errno);
    for (int target = STDIN_FILENO; target <= STDERR_FILENO; ++target) {
        if (::dup2(plan.slave, target) < 0) give_up(plan.report, Stage::Terminal, errno);
    }
    // Ours are all close-on-exec already; this also covers descriptors that other code in
    // the process opened without the flag.
    ::close_range(STDERR_FILENO + 1, ~0U, CLOSE_RANGE_CLOEXEC);
    if (plan.cwd != nullptr && ::chdir(plan.cwd) < 0) give_up(plan.report, Stage::Directory, errno);

    int error = ENOENT;
    bool denied = false;
    for (const char* candidate : *plan.candidates) {
        ::execve(candidate, plan.argv, plan.envp);
        error = errno;
        if (error == ENOEXEC) {
            plan.shell_argv[1] = const_cast<char*>(candidate);
            ::execve("/bin/sh", plan.shell_argv, plan.envp);
            error = errno;
            break;
        }
        if (error == EACCES) denied = true;
        if (!keep_searching(error)) break;
    }
    if (keep_searching(error) && denied) error = EACCES;
    give_up(plan.report, Stage::Exec, error);
}

// Pointers into `strings`, null-terminated; `strings` must not change afterwards.
std::vector<char*> c_strings(std::vector<std::string>& strings) {
    std::vector<char*> out;
    out.reserve(strings.size() + 1);
    for (auto& s : strings) out.push_back(s.data());
    out.push_back(nullptr);
    return out;
}

std::vector<std::string> child_environment(
    const std::vector<std::pair<std::string, std::string>>& overlay) {
    std::vector<std::string> env;
    for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry)
        env.emplace_back(*entry);
    for (const auto& [name, value] : overlay) {
        auto same_name = [&name](const std::string& entry) {
            return entry.size() > name.size() && entry.compare(0, name.size(), name) == 0 &&
                   entry[name.size()] == '=';
        };
        std::string entry = name + "=" + value;
        if (auto it = std::find_if(env.begin(), env.end(), same_name); it != env.end()) {
            *it = std::move(entry);
        } else {
            env.push_back(std::move(entry));
        }
    }
    return env;
}

std::vector<std::string> program_candidates(const std::string& file,
                                            const std::vector<std::string>& env) {
    if (file.empty()) return {};
    if (file.find('/') != std::string::npos) return {file};
    std::string path = "/bin:/usr/bin";  // execvp's default when PATH is unset
    for (const auto& entry : env) {
        if (entry.compare(0, 5, "PATH=") == 0) path = entry.substr(5);
    }
    std::vector<std::string> out;
    std::size_t start = 0;
    for (;;) {
        std::size_t end = path.find(':', start);
        std::string dir = path.substr(start, end == std::string::npos ? end : end - start);
        out.push_back(dir.empty() ? file : dir + "/" + file);  // empty: the working directory
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return out;
}

// The child's dup2 onto 0..2 would clobber a descriptor of ours sitting there, which
// happens when the application was started with a standard stream closed.
UniqueFd above_stdio(UniqueFd fd, int& error) {
    if (!fd || fd.get() > STDERR_FILENO) return fd;
    int moved = ::fcntl(fd.get(), F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
    if (moved < 0) error = errno;
    return UniqueFd(moved);
}

struct Terminal {
    UniqueFd master;
    UniqueFd slave;
};

// Returns an errno value, 0 on success.
int open_terminal(std::uint16_t cols, std::uint16_t rows, Terminal& out) {
    UniqueFd master(::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK));
    if (!master || ::unlockpt(master.get()) != 0) return errno;
    const winsize size{rows, cols, 0, 0};
    if (::ioctl(master.get(), TIOCSWINSZ, &size) != 0) return errno;
    // O_NOCTTY: the application must never adopt the terminal as its own.
    UniqueFd slave(::ioctl(master.get(), TIOCGPTPEER, O_RDWR | O_NOCTTY | O_CLOEXEC));
    if (!slave) {
        char name[128];
        if (::ptsname_r(master.get(), name, sizeof name) != 0) return errno;
        slave = UniqueFd(::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC));
        if (!slave) return errno;
    }
    int error = 0;
    out.slave = above_stdio(std::move(slave), error);
    out.master = std::move(master);
    return error;
}

void reap(pid_t pid) {
    while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
}

}  // namespace

StartedChild start_child(const SpawnRequest& request) {
    const std::string& file = request.file;
    auto failure = [&file](const std::string& reason) {
        return CommandError("failed to spawn " + file + ": " + reason);
    };
    auto has_nul = [](const std::string& s) { return s.find('\0') != std::string::npos; };
    bool nul = has_nul(file) || (request.cwd && has_nul(*request.cwd)) ||
               std::any_of(request.args.begin(), request.args.end(), has_nul);
    for (const auto& [name, value] : request.env) {
        if (name.empty() || name.find('=') != std::string::npos)
            throw failure("invalid environment variable name `" + name + "`");
        nul = nul || has_nul(name) || has_nul(value);
    }
    if (nul) throw failure("an argument contains a NUL character");

    std::vector<std::string> argv_strings{file};
    argv_strings.insert(argv_strings.end(), request.args.begin(), request.args.end());
    std::vector<std::string> env_strings = child_environment(request.env);
    std::vector<std::string> candidate_strings = program_candidates(file, env_strings);
    std::vector<std::string> shell_strings{"/bin/sh", ""};
    shell_strings.insert(shell_strings.end(), request.args.begin(), request.args.end());

    std::vector<char*> argv = c_strings(argv_strings);
    std::vector<char*> envp = c_strings(env_strings);
    std::vector<char*> shell_argv = c_strings(shell_strings);
    std::vector<const char*> candidates;
    for (const auto& c : candidate_strings) candidates.push_back(c.c_str());

    Terminal terminal;
    if (int error = open_terminal(request.cols, request.rows, terminal))
        throw failure("cannot open a pseudo-terminal: " + os_error_text(error));
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) throw failure(os_error_text(errno));
    UniqueFd report_read(fds[0]);
    int error = 0;
    UniqueFd report_write = above_stdio(UniqueFd(fds[1]), error);
    if (error) throw failure(os_error_text(error));

    ChildPlan plan{};
    plan.slave = terminal.slave.get();
    plan.report = report_write.get();
    plan.cwd = request.cwd ? request.cwd->c_str() : nullptr;
    plan.argv = argv.data();
    plan.envp = envp.data();
    plan.candidates = &candidates;
    plan.shell_argv = shell_argv.data();
    // Blocked across fork so no handler of ours can run in the child before it resets them.
    sigset_t all, previous;
    ::sigfillset(&all);
    ::pthread_sigmask(SIG_BLOCK, &all, &previous);
    const pid_t pid = ::fork();
    if (pid == 0) run_child(plan);
    const int fork_error = errno;
    ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    if (pid < 0) throw failure(os_error_text(fork_error));

    terminal.slave.reset();
    report_write.reset();
    UniqueFd pidfd(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)));
    const int pidfd_error = errno;

    // Closed by exec on success; otherwise the child's reason arrives before it exits.
    Report report{};
    ssize_t got;
    while ((got = ::read(report_read.get(), &report, sizeof report)) < 0 && errno == EINTR) {
    }
    if (got == static_cast<ssize_t>(sizeof report)) {
        reap(pid);
        switch (report.stage) {
            case Stage::Terminal:
                throw failure("cannot set up the terminal: " + os_error_text(report.error));
            case Stage::Directory:
                throw failure("cannot use directory " + *request.cwd + ": " +
                              os_error_text(report.error));
            case Stage::Exec:
                throw failure(os_error_text(report.error));
        }
    }
    if (!pidfd) {
        // Without a pidfd nobody could reap it: stop it now rather than leave a zombie.
        ::kill(pid, SIGKILL);
        reap(pid);
        throw failure("cannot watch the child: " + os_error_text(pidfd_error));
    }
    return StartedChild{std::move(terminal.master), pid, std::move(pidfd)};
}

}  // namespace tarsel::pty

#include "plugins/process_relaunch.hpp"

#include <fcntl.h>
#include <linux/close_range.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <stdexcept>

#include "platform/process_self.hpp"

namespace tarsel::plugins {
namespace {

// Every descriptor past stderr closes at exec; the old process's sockets and terminals
// (the bus connection, terminal masters) must not outlive it.
void close_on_exec_from(int first) {
    if (::syscall(SYS_close_range, first, ~0U, CLOSE_RANGE_CLOEXEC) == 0) return;
    for (const int fd : platform::open_descriptors(first)) {
        const int flags = ::fcntl(fd, F_GETFD);
        if (flags >= 0) ::fcntl(fd, F_SETFD, flags | FD_CLOEXEC);
    }
}

}  // namespace

std::vector<std::string> split_cmdline(std::string_view raw) {
    std::vector<std::string> out;
    while (!raw.empty()) {
        const auto end = raw.find('\0');
        out.emplace_back(raw.substr(0, end));
        if (end == std::string_view::npos) break;
        raw.remove_prefix(end + 1);
    }
    return out;
}

LaunchImage capture_launch_image() {
    LaunchImage image;
    const auto raw = platform::own_command_line();
    const auto exe = platform::own_executable();
    if (!raw || !exe) throw std::runtime_error("cannot read this process's command line");
    image.argv = split_cmdline(*raw);
    image.exe = *exe;
    char path[PATH_MAX];
    if (!::getcwd(path, sizeof path)) throw std::runtime_error("cannot read the working folder");
    image.cwd = path;
    ::sigprocmask(SIG_BLOCK, nullptr, &image.blocked);
    for (int sig = 1; sig < NSIG; ++sig) {
        struct sigaction action {};
        if (::sigaction(sig, nullptr, &action) == 0 && action.sa_handler == SIG_IGN)
            image.ignored.push_back(sig);
    }
    return image;
}

void exec_launch_image(const LaunchImage& image) {
    // Signals this process ignored since it started would otherwise stay ignored.
    for (int sig = 1; sig < NSIG; ++sig) {
        if (sig == SIGKILL || sig == SIGSTOP) continue;
        struct sigaction action {};
        action.sa_handler = SIG_DFL;
        for (int ignored : image.ignored)
            if (ignored == sig) action.sa_handler = SIG_IGN;
        ::sigaction(sig, &action, nullptr);
    }
    ::sigprocmask(SIG_SETMASK, &image.blocked, nullptr);
    close_on_exec_from(STDERR_FILENO + 1);
    if (::chdir(image.cwd.c_str()) != 0) {
        // The folder is gone: the new process starts where this one is.
    }

    std::vector<char*> argv;
    for (const auto& arg : image.argv) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    ::execv(image.exe.c_str(), argv.data());
    // The binary at that path is gone (a package update removed it): the running one.
    if (errno == ENOENT) ::execv(platform::running_executable_path(), argv.data());
}

}  // namespace tarsel::plugins

#include "commands/git_runner.hpp"

#include "shell/unique_fd.hpp"
#include "shell/utf8.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "shell/command_error.hpp"

extern char** environ;

namespace tarsel::commands {
namespace {

[[noreturn]] void fail_to_start(int err) {
    throw shell::CommandError("failed to execute git: " + shell::os_error_text(err));
}

using shell::UniqueFd;

// The child's dup2 onto 0, 1 and 2 would clobber one of our own descriptors if it sat
// there, which happens when the application was started with a standard stream closed.
UniqueFd above_stdio(UniqueFd fd) {
    if (fd.get() > STDERR_FILENO) return fd;
    int moved = ::fcntl(fd.get(), F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
    if (moved < 0) fail_to_start(errno);
    return UniqueFd(moved);
}

struct Pipe {
    UniqueFd read_end;
    UniqueFd write_end;
};

Pipe make_pipe() {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) fail_to_start(errno);
    Pipe pipe{UniqueFd(fds[0]), UniqueFd(fds[1])};
    pipe.read_end = above_stdio(std::move(pipe.read_end));
    pipe.write_end = above_stdio(std::move(pipe.write_end));
    return pipe;
}

class SpawnFileActions {
public:
    SpawnFileActions() {
        if (int err = ::posix_spawn_file_actions_init(&actions_)) fail_to_start(err);
    }
    SpawnFileActions(const SpawnFileActions&) = delete;
    SpawnFileActions& operator=(const SpawnFileActions&) = delete;
    ~SpawnFileActions() { ::posix_spawn_file_actions_destroy(&actions_); }

    void dup2(int fd, int target) {
        if (int err = ::posix_spawn_file_actions_adddup2(&actions_, fd, target)) fail_to_start(err);
    }
    void chdir(const std::string& dir) {
        if (int err = ::posix_spawn_file_actions_addchdir_np(&actions_, dir.c_str())) {
            fail_to_start(err);
        }
    }
    const posix_spawn_file_actions_t* get() const { return &actions_; }

private:
    posix_spawn_file_actions_t actions_;
};

// The calling thread may block signals or ignore SIGPIPE; git must start with neither.
// Git also starts a session of its own: without a controlling terminal it cannot open
// /dev/tty to ask for a password and wait there for an answer nobody can type.
class SpawnAttributes {
public:
    SpawnAttributes() {
        if (int err = ::posix_spawnattr_init(&attr_)) fail_to_start(err);
        sigset_t none;
        sigset_t pipe_only;
        sigemptyset(&none);
        sigemptyset(&pipe_only);
        sigaddset(&pipe_only, SIGPIPE);
        ::posix_spawnattr_setsigmask(&attr_, &none);
        ::posix_spawnattr_setsigdefault(&attr_, &pipe_only);
        ::posix_spawnattr_setflags(
            &attr_, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSID);
    }
    SpawnAttributes(const SpawnAttributes&) = delete;
    SpawnAttributes& operator=(const SpawnAttributes&) = delete;
    ~SpawnAttributes() { ::posix_spawnattr_destroy(&attr_); }

    const posix_spawnattr_t* get() const { return &attr_; }

private:
    posix_spawnattr_t attr_;
};

// Owns a started child until it has been reaped. If we leave early (an exception while
// reading), the child is killed so the wait cannot hang and no zombie remains.
class Child {
public:
    explicit Child(pid_t pid) : pid_(pid) {}
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;
    ~Child() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            wait();
        }
    }

    // Empty when the status is lost (someone else reaped the child, e.g. SIGCHLD ignored).
    std::optional<int> wait() {
        int status = 0;
        pid_t reaped;
        while ((reaped = ::waitpid(pid_, &status, 0)) < 0 && errno == EINTR) {
        }
        pid_ = -1;
        if (reaped < 0) return std::nullopt;
        return status;
    }

private:
    pid_t pid_;
};

void set_var(std::vector<std::string>& env, const std::string& name, const std::string& value) {
    std::erase_if(env, [&](const std::string& entry) {
        return entry.size() > name.size() && entry[name.size()] == '=' &&
               entry.compare(0, name.size(), name) == 0;
    });
    env.push_back(name + "=" + value);
}

std::vector<std::string> child_environment(const std::optional<EnvOverlay>& overlay) {
    std::vector<std::string> env;
    for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
        env.emplace_back(*entry);
    }
    // Git's messages are parsed by the page, so they must not be translated.
    set_var(env, "LC_ALL", "C");
    if (overlay) {
        for (const auto& [name, value] : *overlay) set_var(env, name, value);
    }
    // Nobody can answer a prompt: a missing credential fails the command at once. An empty
    // GIT_ASKPASS also passes over core.askPass and SSH_ASKPASS, whose helpers may wait for
    // a window the user never sees; configured credential helpers still answer.
    set_var(env, "GIT_TERMINAL_PROMPT", "0");
    set_var(env, "GIT_ASKPASS", "");
    set_var(env, "SSH_ASKPASS_REQUIRE", "never");
    return env;
}

std::vector<char*> pointers_to(std::vector<std::string>& strings) {
    std::vector<char*> pointers;
    pointers.reserve(strings.size() + 1);
    for (auto& s : strings) pointers.push_back(s.data());
    pointers.push_back(nullptr);
    return pointers;
}

// Drains both pipes together; reading one to the end first could deadlock against a
// git that fills the other.
void read_both(const UniqueFd& out, const UniqueFd& err, std::string& out_bytes,
               std::string& err_bytes) {
    pollfd fds[2] = {{out.get(), POLLIN, 0}, {err.get(), POLLIN, 0}};
    std::string* sinks[2] = {&out_bytes, &err_bytes};
    int open_count = 2;
    char buffer[65536];
    while (open_count > 0) {
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            fail_to_start(errno);  // the caller's Child kills and reaps git
        }
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || fds[i].revents == 0) continue;
            ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
            if (n > 0) {
                sinks[i]->append(buffer, static_cast<std::size_t>(n));
            } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
                fds[i].fd = -1;  // poll skips negative descriptors
                --open_count;
            }
        }
    }
}

}  // namespace

shell::Json to_json(const GitRunResult& result) {
    shell::Json json = shell::Json::object();
    json["stdout"] = result.stdout_text;
    json["stderr"] = result.stderr_text;
    json["code"] = result.code;
    json["success"] = result.success;
    return json;
}

GitRunResult run_git(const std::string& cwd, const std::vector<std::string>& args,
                     const std::optional<EnvOverlay>& env) {
    std::vector<std::string> argv_strings{"git"};
    argv_strings.insert(argv_strings.end(), args.begin(), args.end());
    std::vector<std::string> env_strings = child_environment(env);
    std::vector<char*> argv = pointers_to(argv_strings);
    std::vector<char*> envp = pointers_to(env_strings);

    UniqueFd dev_null(::open("/dev/null", O_RDONLY | O_CLOEXEC));
    if (dev_null.get() < 0) fail_to_start(errno);
    dev_null = above_stdio(std::move(dev_null));
    Pipe out = make_pipe();
    Pipe err = make_pipe();

    SpawnFileActions actions;
    actions.dup2(dev_null.get(), STDIN_FILENO);
    actions.dup2(out.write_end.get(), STDOUT_FILENO);
    actions.dup2(err.write_end.get(), STDERR_FILENO);
    actions.chdir(cwd);
    SpawnAttributes attributes;

    pid_t pid = -1;
    if (int spawn_err = ::posix_spawnp(&pid, "git", actions.get(), attributes.get(), argv.data(),
                                       envp.data())) {
        fail_to_start(spawn_err);
    }
    Child child(pid);
    // Only the child may hold the write ends now, so end of file means git is done with them.
    out.write_end.reset();
    err.write_end.reset();
    dev_null.reset();

    std::string out_bytes;
    std::string err_bytes;
    read_both(out.read_end, err.read_end, out_bytes, err_bytes);
    std::optional<int> status = child.wait();

    GitRunResult result{utf8_lossy(out_bytes), utf8_lossy(err_bytes), -1, false};
    if (status && WIFEXITED(*status)) {
        result.code = WEXITSTATUS(*status);
        result.success = result.code == 0;
    }
    return result;
}

}  // namespace tarsel::commands

#pragma once
// Helpers for driving real terminals in tests: shell children, reading their output, and
// an independent look at the process table through /proc.
#include <dirent.h>
#include <sys/types.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "pty_sessions.hpp"

namespace tarsel::pty::test {

inline SpawnRequest shell(const std::string& script) {
    SpawnRequest request;
    request.file = "/bin/sh";
    request.args = {"-c", script};
    return request;
}

inline std::string text_of(const shell::ByteVector& bytes) {
    return std::string(bytes.begin(), bytes.end());
}

// What a terminal shows for `text` written by a program: newlines become CR LF.
inline std::string as_terminal_output(std::string_view text) {
    std::string out;
    for (char c : text) {
        if (c == '\n') out += '\r';
        out += c;
    }
    return out;
}

// Reads until `needle` has appeared or the output ended; returns everything read.
inline std::string read_until(PtySessions& sessions, std::uint32_t id, std::string_view needle) {
    std::string seen;
    while (seen.find(needle) == std::string::npos) {
        auto chunk = sessions.read(id);
        if (chunk.empty()) break;
        seen += text_of(chunk);
    }
    return seen;
}

inline std::string read_to_end(PtySessions& sessions, std::uint32_t id, std::size_t cap = kReadCap,
                               std::vector<std::size_t>* sizes = nullptr) {
    std::string all;
    for (;;) {
        auto chunk = sessions.read(id, cap);
        if (chunk.empty()) return all;
        if (sizes) sizes->push_back(chunk.size());
        all += text_of(chunk);
    }
}

struct Process {
    pid_t pid;
    char state;
    pid_t ppid;
    pid_t pgrp;
    pid_t session;
};

inline std::vector<Process> all_processes() {
    std::vector<Process> out;
    DIR* proc = ::opendir("/proc");
    if (!proc) return out;
    while (const dirent* entry = ::readdir(proc)) {
        pid_t pid = static_cast<pid_t>(std::atoi(entry->d_name));
        if (pid <= 0) continue;
        std::ifstream file("/proc/" + std::string(entry->d_name) + "/stat");
        std::string line;
        if (!std::getline(file, line)) continue;
        auto close = line.rfind(')');
        if (close == std::string::npos) continue;
        Process p{pid, 0, 0, 0, 0};
        std::istringstream fields(line.substr(close + 1));
        if (fields >> p.state >> p.ppid >> p.pgrp >> p.session) out.push_back(p);
    }
    ::closedir(proc);
    return out;
}

// Members of session `sid` that are still running (zombies are dead, merely unreaped).
inline std::vector<Process> live_members(pid_t sid) {
    std::vector<Process> out;
    for (const auto& p : all_processes())
        if (p.session == sid && p.state != 'Z' && p.state != 'X') out.push_back(p);
    return out;
}

// Our children, zombies included.
inline std::size_t child_count() {
    std::size_t n = 0;
    for (const auto& p : all_processes()) n += p.ppid == ::getpid();
    return n;
}

inline std::size_t open_fd_count() {
    std::size_t n = 0;
    DIR* dir = ::opendir("/proc/self/fd");
    while (const dirent* entry = ::readdir(dir)) n += entry->d_name[0] != '.';
    ::closedir(dir);
    return n - 1;  // the directory stream itself
}

// Threads of this process that carry `name` (as pthread_setname_np sets it).
inline std::size_t threads_named(std::string_view name) {
    std::size_t n = 0;
    DIR* dir = ::opendir("/proc/self/task");
    while (const dirent* entry = ::readdir(dir)) {
        if (entry->d_name[0] == '.') continue;
        std::ifstream file("/proc/self/task/" + std::string(entry->d_name) + "/comm");
        std::string comm;
        n += std::getline(file, comm) && comm == name;
    }
    ::closedir(dir);
    return n;
}

inline std::size_t thread_count() {
    std::size_t n = 0;
    DIR* dir = ::opendir("/proc/self/task");
    while (const dirent* entry = ::readdir(dir)) n += entry->d_name[0] != '.';
    ::closedir(dir);
    return n;
}

// Processor time this process has used so far, user and system, in clock ticks.
inline long cpu_ticks() {
    std::ifstream file("/proc/self/stat");
    std::string line;
    std::getline(file, line);
    std::istringstream fields(line.substr(line.rfind(')') + 2));
    std::string skip;
    for (int i = 3; i < 14; ++i) fields >> skip;  // state .. cmajflt
    long user = 0, system = 0;
    fields >> user >> system;
    return user + system;
}

// Polls `done` until it holds or `limit` passes: a bounded wait, not a speed check.
template <class Predicate>
bool eventually(Predicate done, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

}  // namespace tarsel::pty::test

#pragma once
// The command line of tarsel-platform: serve, and the administration of accounts and keys.
#include <functional>
#include <iosfwd>
#include <string>
#include <vector>

namespace tarsel::platform {

class Service;

struct CliIo {
    std::istream& in;   // passwords are read from here, never taken as arguments
    std::ostream& out;
    std::ostream& err;
    // Blocks while the service runs (the binary waits for SIGINT/SIGTERM).
    std::function<void(Service&)> serve_until_stopped;
};

// Runs one command line (without the program name); returns the exit status: 0 done,
// 1 failed, 2 bad arguments (with one line on `err` saying what is wrong).
int run_cli(const std::vector<std::string>& args, CliIo& io);

}  // namespace tarsel::platform

/*
 * Hands the arguments after the program name to run_cli, whose wait callback blocks in sigwait
 * until SIGINT or SIGTERM arrives, then announces the stop.
 */
#include <csignal>
#include <iostream>

#include "cli.hpp"
#include "service.hpp"

int main(int argc, char** argv) {
    // SIGINT and SIGTERM are taken by sigwait below, in every thread the service starts.
    sigset_t stop_signals;
    sigemptyset(&stop_signals);
    sigaddset(&stop_signals, SIGINT);
    sigaddset(&stop_signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);
    // Ignoring SIGPIPE makes a write to a closed socket fail with an error instead of ending the
    // process.
    std::signal(SIGPIPE, SIG_IGN);

    tarsel::platform::CliIo io{std::cin, std::cout, std::cerr, [&](tarsel::platform::Service&) {
                                   int signal = 0;
                                   sigwait(&stop_signals, &signal);
                                   std::cerr << "[platform] stopping\n";
                               }};
    return tarsel::platform::run_cli(std::vector<std::string>(argv + 1, argv + argc), io);
}

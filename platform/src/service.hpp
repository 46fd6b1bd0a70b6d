#pragma once
// The running service: the store, the HTTP server on its listening address, and every group
// of endpoints. start() returns once the port is bound (port 0 picks a free one), so tests and
// benchmarks can run many services side by side.
#include <httplib.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "proxy_config.hpp"
#include "store.hpp"

namespace tarsel::platform {

// Largest request body of all (a recording for transcription plus its form).
inline constexpr std::size_t kMaxRequestBody = std::size_t{26} << 20;

struct ServiceConfig {
    std::filesystem::path data;  // platform.db, server.key, updates/, downloads/
    std::string host = "127.0.0.1";
    int port = 0;
    int threads = 64;  // connections served at once; keep-alive clients each hold one
    ProxyConfig proxy;
    std::optional<std::filesystem::path> updates;    // default: data/updates
    std::optional<std::filesystem::path> downloads;  // default: data/downloads
    bool access_log = false;
    PasswordCost password_cost = PasswordCost::interactive();
};

class Service {
public:
    // Opens (creating or upgrading) the data folder. Throws with the reason when it cannot.
    explicit Service(ServiceConfig config);
    ~Service();
    Service(const Service&) = delete;
    Service& operator=(const Service&) = delete;

    // Binds and starts serving on a thread of its own; returns the bound port. Throws when
    // the address cannot be bound.
    int start();
    // Stops accepting, finishes the requests in flight, and joins. Safe to call twice.
    void stop();

    Store& store() { return store_; }
    int port() const { return port_; }

private:
    ServiceConfig config_;
    Store store_;
    httplib::Server server_;
    std::thread thread_;
    int port_ = 0;
    int listen_socket_ = -1;
};

}  // namespace tarsel::platform

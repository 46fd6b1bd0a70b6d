#include "service.hpp"

#include <chrono>
#include <iostream>

#include "http_json.hpp"
#include "routes.hpp"

namespace tarsel::platform {
namespace {

const char* default_reason(int status) {
    switch (status) {
        case 400: return "The request is malformed.";
        case 404: return "Not found.";
        case 405: return "This method is not allowed here.";
        case 413: return "The request body is too large.";
        case 414: return "The request address is too long.";
        default: return "The request failed.";
    }
}

}  // namespace

Service::Service(ServiceConfig config) : config_(std::move(config)), store_(config_.data, config_.password_cost) {
    server_.new_task_queue = [threads = config_.threads] {
        return new httplib::ThreadPool(static_cast<std::size_t>(threads));
    };
    // httplib listens with a backlog of 5: a burst of new clients would wait out SYN
    // retransmits (1 s, 3 s). Remember the socket so start() can widen the queue.
    server_.set_socket_options([this](socket_t sock) {
        int yes = 1;
        ::setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        listen_socket_ = sock;
    });
    server_.set_payload_max_length(kMaxRequestBody);
    server_.set_read_timeout(30, 0);
    server_.set_keep_alive_max_count(10'000);
    // Errors httplib raises itself (unknown paths, oversized bodies) get the same JSON shape.
    server_.set_error_handler(httplib::Server::HandlerWithResponse(
        [](const httplib::Request&, httplib::Response& res) {
        if (!res.body.empty() || res.status == 204) return httplib::Server::HandlerResponse::Unhandled;
        reply_error(res, res.status, default_reason(res.status));
        return httplib::Server::HandlerResponse::Handled;
    }));
    if (config_.access_log) {
        // Method, path and status only: query strings and bodies may hold secrets.
        server_.set_logger([](const httplib::Request& req, const httplib::Response& res) {
            std::cerr << "[platform] " << req.method << " " << req.path << " " << res.status << "\n";
        });
    }
    Router router(server_);
    add_work_routes(router, store_);
    add_account_routes(router, store_);
    add_proxy_routes(router, store_, config_.proxy);
    add_web_pages(router, store_, config_.downloads.value_or(config_.data / "downloads"));
    add_update_feed(router, config_.updates.value_or(config_.data / "updates"),
                    config_.downloads.value_or(config_.data / "downloads"));
}

Service::~Service() { stop(); }

int Service::start() {
    if (config_.port == 0) {
        port_ = server_.bind_to_any_port(config_.host);
    } else {
        port_ = server_.bind_to_port(config_.host, config_.port) ? config_.port : -1;
    }
    if (port_ <= 0) {
        throw std::runtime_error("cannot listen on " + config_.host + ":" + std::to_string(config_.port) +
                                 " (in use, or not an address of this machine)");
    }
    ::listen(listen_socket_, SOMAXCONN);
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    // stop() is a no-op until the server runs; wait so a quick stop cannot be lost.
    for (int i = 0; i < 5000 && !server_.is_running(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return port_;
}

void Service::stop() {
    if (!thread_.joinable()) return;
    server_.stop();
    thread_.join();
}

}  // namespace tarsel::platform

#pragma once
// A real service on a free loopback port over a real SQLite file in a temporary folder,
// with two accounts ("alice" and "bob") holding API keys, for tests that speak HTTP to it.
#include <httplib.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "service.hpp"

namespace tarsel::platform::testing {

using nlohmann::json;

class TempDir {
public:
    TempDir() {
        std::string pattern = (std::filesystem::temp_directory_path() / "tarsel-platform-XXXXXX").string();
        if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
        path_ = pattern;
    }
    ~TempDir() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

struct Account {
    UserId id = 0;
    std::string key;
};

inline httplib::Headers bearer(const std::string& token) { return {{"Authorization", "Bearer " + token}}; }

inline json body_of(const httplib::Result& result) {
    return result ? json::parse(result->body, nullptr, false) : json();
}

// A running service with two accounts. Password hashing is slow on purpose, so suites share
// one instance (SetUpTestSuite) and keep their rows apart by creating their own projects.
struct Platform {
    explicit Platform(ProxyConfig proxy = {}, double alice_credits = 10) {
        config.data = dir.path() / "data";
        config.proxy = std::move(proxy);
        config.password_cost = PasswordCost::lowest();  // real argon2id, at its cheapest
        service = std::make_unique<Service>(config);
        alice = add_account("alice@example.com", alice_credits);
        bob = add_account("bob@example.com", 0);
        port = service->start();
    }

    Account add_account(const std::string& email, double credits) {
        const auto id = service->store().add_user(email, "correct horse battery", "self-hosted", credits);
        return {id, service->store().issue_token(id, TokenKind::api, "test").token};
    }

    // Stops and starts again on the same data folder.
    void restart() {
        service.reset();
        config.port = port;
        service = std::make_unique<Service>(config);
        service->start();
    }

    httplib::Client client() const {
        httplib::Client c("127.0.0.1", port);
        c.set_read_timeout(10, 0);
        return c;
    }

    TempDir dir;
    ServiceConfig config;
    std::unique_ptr<Service> service;
    Account alice, bob;
    int port = 0;
};

}  // namespace tarsel::platform::testing

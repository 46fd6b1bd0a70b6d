#pragma once
// The service's data: accounts, bearer tokens, credits, sealed provider keys, and the
// projects, tasks and agents each account syncs. Every read and write of another user's
// row is impossible by construction: each call takes the acting user's id and every query
// filters by it, so a stranger's id looks exactly like a missing one.
//
// One SQLite connection behind one mutex; calls are short and never wait on the network.
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <semaphore>
#include <stdexcept>
#include <string>
#include <vector>

#include "secrets.hpp"
#include "sqlite_db.hpp"

namespace tarsel::platform {

// A refusal the caller can show as it is ("a user with that email already exists").
struct StoreError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

using UserId = std::int64_t;

struct User {
    UserId id = 0;
    std::string email;
    std::string plan;
    double credits = 0;
};

enum class TokenKind { session, api, web };

struct IssuedToken {
    std::int64_t id = 0;
    std::string token;  // shown once, never stored
};

struct TokenInfo {
    std::int64_t id = 0;
    std::string email;
    TokenKind kind = TokenKind::api;
    std::string name;
    std::string created_at;
    bool revoked = false;
};

struct ProviderKeyInfo {
    std::string provider;
    std::string masked;
    std::string updated_at;
};

struct Project {
    std::string id, name;
    std::optional<std::string> description;
    std::string created_at;
};

struct Task {
    std::string id, project_id, instructions, task_knowledge, status, created_at;
};

struct TaskChanges {
    std::optional<std::string> instructions, task_knowledge, status;
};

struct Agent {
    std::string id, project_id, name, system_prompt, created_at;
};

struct AgentChanges {
    std::optional<std::string> name, system_prompt;
};

// The current time as ISO 8601 in UTC with milliseconds ("2026-01-31T09:05:00.123Z").
std::string now_iso8601();

class Store {
public:
    // Opens `dir`/platform.db and `dir`/server.key (creating both, and `dir`, as needed).
    explicit Store(const std::filesystem::path& dir, PasswordCost cost = PasswordCost::interactive());
    Store(const Store&) = delete;
    Store& operator=(const Store&) = delete;

    // Accounts.
    UserId add_user(const std::string& email, const std::string& password,
                    const std::string& plan, double credits);
    std::optional<User> sign_in(const std::string& email, const std::string& password);
    std::optional<User> user(UserId id);
    std::optional<User> user_by_email(const std::string& email);
    void set_credits(UserId id, double credits);

    // Tokens: random, kept as hashes, revocable.
    IssuedToken issue_token(UserId user, TokenKind kind, const std::string& name);
    // The user a live token of one of the given kinds belongs to.
    std::optional<User> authenticate(const std::string& token, std::initializer_list<TokenKind> kinds);
    std::vector<TokenInfo> tokens(std::optional<UserId> user);
    // False when there is no such live token (of that user, when given).
    bool revoke_token(std::int64_t token_id, std::optional<UserId> user);
    bool revoke_token_value(const std::string& token);

    // Credits: taken before an upstream call, given back when it fails.
    bool take_credits(UserId user, double amount);
    void give_back_credits(UserId user, double amount);

    // Provider keys, sealed at rest.
    std::string save_provider_key(UserId user, const std::string& provider, const std::string& key);
    std::vector<ProviderKeyInfo> provider_keys(UserId user);
    std::optional<std::string> provider_key(UserId user, const std::string& provider);
    bool delete_provider_key(UserId user, const std::string& provider);

    // Projects, tasks, agents. nullopt / false: no such row for this user.
    std::vector<Project> projects(UserId user);
    Project create_project(UserId user, const std::string& name,
                           const std::optional<std::string>& description);
    bool delete_project(UserId user, const std::string& id);

    bool has_project(UserId user, const std::string& project_id);
    std::optional<std::vector<Task>> tasks(UserId user, const std::string& project_id);
    // Grows with every change to any task (or project removal): a task list read while it
    // stayed the same is still current.
    std::uint64_t task_generation() const { return task_generation_.load(); }
    std::optional<Task> create_task(UserId user, const std::string& project_id,
                                    const std::string& instructions,
                                    const std::string& task_knowledge, const std::string& status);
    std::optional<Task> update_task(UserId user, const std::string& id, const TaskChanges& changes);
    bool delete_task(UserId user, const std::string& id);

    std::optional<std::vector<Agent>> agents(UserId user, const std::string& project_id);
    std::optional<Agent> create_agent(UserId user, const std::string& project_id,
                                      const std::string& name, const std::string& system_prompt);
    std::optional<Agent> update_agent(UserId user, const std::string& id, const AgentChanges& changes);
    bool delete_agent(UserId user, const std::string& id);

private:
    bool owns_project(UserId user, const std::string& project_id);
    std::optional<Task> task(UserId user, const std::string& id);
    std::optional<Agent> agent(UserId user, const std::string& id);

    PasswordCost cost_;
    // Each hash takes the cost's memory (64 MiB by default): a burst of sign-ins waits here
    // instead of taking the machine's memory.
    std::counting_semaphore<> hashing_{4};
    std::once_flag decoy_once_;
    std::string decoy_hash_;  // what an unknown email's sign-in is checked against
    std::mutex mutex_;
    std::atomic<std::uint64_t> task_generation_{0};
    Db db_;
    SecretBox box_;
};

}  // namespace tarsel::platform

/*
 * Keeps each user's projects and the tasks and agents inside them. Ownership lives only on
 * projects.user_id: tasks and agents are reached through a join or an owns_project check on their
 * project, so a foreign id behaves like a missing one. Public methods take mutex_ and may then
 * call owns_project, task or agent, which expect it already held. Each successful task write and
 * every project deletion call bumps task_generation_, letting readers tell whether a task list
 * they hold is still current.
 */
#include "store.hpp"

namespace tarsel::platform {
namespace {

// Ids carry a letter for their kind and enough randomness that guessing one is hopeless.
std::string new_id(char kind) { return std::string(1, kind) + "_" + random_hex(12); }

// Column order matches kTaskOfUser and the task list query.
Task read_task(const Statement& row) {
    return Task{row.text(0), row.text(1), row.text(2), row.text(3), row.text(4), row.text(5)};
}

Agent read_agent(const Statement& row) {
    return Agent{row.text(0), row.text(1), row.text(2), row.text(3), row.text(4)};
}

// The join to projects makes ownership part of the lookup: a task id under another user's project
// returns no row.
constexpr const char* kTaskOfUser =
    "SELECT t.id, t.project_id, t.instructions, t.task_knowledge, t.status, t.created_at "
    "FROM tasks t JOIN projects p ON p.id = t.project_id WHERE t.id = ? AND p.user_id = ?";
constexpr const char* kAgentOfUser =
    "SELECT a.id, a.project_id, a.name, a.system_prompt, a.created_at "
    "FROM agents a JOIN projects p ON p.id = a.project_id WHERE a.id = ? AND p.user_id = ?";

}  // namespace

// Takes no lock: callers must already hold mutex_, and std::mutex is not recursive, so locking it
// again here would be undefined.
bool Store::owns_project(UserId user, const std::string& project_id) {
    auto row = db_.prepare("SELECT 1 FROM projects WHERE id = ? AND user_id = ?");
    return row.bind(1, project_id).bind(2, user).step();
}

bool Store::has_project(UserId user, const std::string& project_id) {
    std::lock_guard lock(mutex_);
    return owns_project(user, project_id);
}

std::vector<Project> Store::projects(UserId user) {
    std::lock_guard lock(mutex_);
    // Rows come back ordered by seq rather than by id, since ids are random hex.
    auto rows = db_.prepare(
        "SELECT id, name, description, created_at FROM projects WHERE user_id = ? ORDER BY seq");
    rows.bind(1, user);
    std::vector<Project> out;
    while (rows.step()) out.push_back({rows.text(0), rows.text(1), rows.optional_text(2), rows.text(3)});
    return out;
}

Project Store::create_project(UserId user, const std::string& name,
                              const std::optional<std::string>& description) {
    // Id and timestamp are made before the lock, keeping that work out of the critical section.
    Project project{new_id('p'), name, description, now_iso8601()};
    std::lock_guard lock(mutex_);
    auto insert = db_.prepare(
        "INSERT INTO projects (id, user_id, name, description, created_at) VALUES (?, ?, ?, ?, ?)");
    insert.bind(1, project.id).bind(2, user).bind(3, name);
    if (description) insert.bind(4, *description); else insert.bind_null(4);
    insert.bind(5, project.created_at).run();
    return project;
}

bool Store::delete_project(UserId user, const std::string& id) {
    std::lock_guard lock(mutex_);
    db_.prepare("DELETE FROM projects WHERE id = ? AND user_id = ?").bind(1, id).bind(2, user).run();
    // Bumped whether or not a row matched; changes() below still reports the DELETE, since the
    // counter is not a database write.
    ++task_generation_;
    return db_.changes() > 0;
}

std::optional<std::vector<Task>> Store::tasks(UserId user, const std::string& project_id) {
    std::lock_guard lock(mutex_);
    if (!owns_project(user, project_id)) return std::nullopt;
    auto rows = db_.prepare(
        "SELECT id, project_id, instructions, task_knowledge, status, created_at FROM tasks "
        "WHERE project_id = ? ORDER BY seq");
    rows.bind(1, project_id);
    std::vector<Task> out;
    while (rows.step()) out.push_back(read_task(rows));
    return out;
}

std::optional<Task> Store::create_task(UserId user, const std::string& project_id,
                                       const std::string& instructions,
                                       const std::string& task_knowledge, const std::string& status) {
    // Built before the lock; if the project is not the user's, the task is discarded and nothing
    // is written.
    Task task{new_id('t'), project_id, instructions, task_knowledge, status, now_iso8601()};
    std::lock_guard lock(mutex_);
    if (!owns_project(user, project_id)) return std::nullopt;
    db_.prepare(
           "INSERT INTO tasks (id, project_id, instructions, task_knowledge, status, created_at) "
           "VALUES (?, ?, ?, ?, ?, ?)")
        .bind(1, task.id).bind(2, project_id).bind(3, instructions).bind(4, task_knowledge)
        .bind(5, status).bind(6, task.created_at)
        .run();
    ++task_generation_;
    return task;
}

std::optional<Task> Store::task(UserId user, const std::string& id) {
    auto row = db_.prepare(kTaskOfUser);
    if (!row.bind(1, id).bind(2, user).step()) return std::nullopt;
    return read_task(row);
}

std::optional<Task> Store::update_task(UserId user, const std::string& id, const TaskChanges& changes) {
    std::lock_guard lock(mutex_);
    // Read, merge and write share one lock, so no other change can slip between the ownership
    // check and the UPDATE.
    auto task = this->task(user, id);
    if (!task) return std::nullopt;
    // Fields left nullopt keep their stored value; for example, changes holding only status "done"
    // rewrite instructions and knowledge unchanged.
    if (changes.instructions) task->instructions = *changes.instructions;
    if (changes.task_knowledge) task->task_knowledge = *changes.task_knowledge;
    if (changes.status) task->status = *changes.status;
    // Filtering by id alone is enough here because task() already proved, under this same lock,
    // that the user owns it.
    db_.prepare("UPDATE tasks SET instructions = ?, task_knowledge = ?, status = ? WHERE id = ?")
        .bind(1, task->instructions).bind(2, task->task_knowledge).bind(3, task->status).bind(4, id)
        .run();
    ++task_generation_;
    return task;
}

bool Store::delete_task(UserId user, const std::string& id) {
    std::lock_guard lock(mutex_);
    // Ownership is checked first; the DELETE then needs only the id.
    if (!task(user, id)) return false;
    db_.prepare("DELETE FROM tasks WHERE id = ?").bind(1, id).run();
    ++task_generation_;
    return true;
}

std::optional<std::vector<Agent>> Store::agents(UserId user, const std::string& project_id) {
    std::lock_guard lock(mutex_);
    if (!owns_project(user, project_id)) return std::nullopt;
    auto rows = db_.prepare(
        "SELECT id, project_id, name, system_prompt, created_at FROM agents WHERE project_id = ? "
        "ORDER BY seq");
    rows.bind(1, project_id);
    std::vector<Agent> out;
    while (rows.step()) out.push_back(read_agent(rows));
    return out;
}

std::optional<Agent> Store::create_agent(UserId user, const std::string& project_id,
                                         const std::string& name, const std::string& system_prompt) {
    // Same shape as create_task, but agent writes leave task_generation_ unchanged.
    Agent agent{new_id('a'), project_id, name, system_prompt, now_iso8601()};
    std::lock_guard lock(mutex_);
    if (!owns_project(user, project_id)) return std::nullopt;
    db_.prepare(
           "INSERT INTO agents (id, project_id, name, system_prompt, created_at) VALUES (?, ?, ?, ?, ?)")
        .bind(1, agent.id).bind(2, project_id).bind(3, name).bind(4, system_prompt)
        .bind(5, agent.created_at)
        .run();
    return agent;
}

std::optional<Agent> Store::agent(UserId user, const std::string& id) {
    auto row = db_.prepare(kAgentOfUser);
    if (!row.bind(1, id).bind(2, user).step()) return std::nullopt;
    return read_agent(row);
}

std::optional<Agent> Store::update_agent(UserId user, const std::string& id, const AgentChanges& changes) {
    std::lock_guard lock(mutex_);
    // As with update_task, fields left nullopt keep their stored values and the whole check, merge
    // and write run under one lock.
    auto agent = this->agent(user, id);
    if (!agent) return std::nullopt;
    if (changes.name) agent->name = *changes.name;
    if (changes.system_prompt) agent->system_prompt = *changes.system_prompt;
    db_.prepare("UPDATE agents SET name = ?, system_prompt = ? WHERE id = ?")
        .bind(1, agent->name).bind(2, agent->system_prompt).bind(3, id)
        .run();
    return agent;
}

bool Store::delete_agent(UserId user, const std::string& id) {
    std::lock_guard lock(mutex_);
    // False for an id that is missing or belongs to another user's project; nothing is deleted
    // then.
    if (!agent(user, id)) return false;
    db_.prepare("DELETE FROM agents WHERE id = ?").bind(1, id).run();
    return true;
}

}  // namespace tarsel::platform

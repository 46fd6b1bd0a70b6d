/*
 * Registers the JSON HTTP routes for a user's projects and for the tasks and agents inside them.
 * Each route is wrapped by with_user, so the handler receives a User and passes its id to every
 * Store call. A handler parses and bounds the body, calls one Store method, and turns an empty
 * result or false into a 404 through not_found, whose thrown HttpError ends the handler. The task
 * list GET alone skips the Json tree: it writes tasks straight to text with task_list_json and
 * keeps that text in a TaskListCache keyed by project and by the store's task generation.
 */
#include <memory>
#include <mutex>
#include <unordered_map>

#include "http_json.hpp"
#include "routes.hpp"

namespace tarsel::platform {
namespace {

// These are the length limits passed to the string readers; names are capped far lower than the
// free text fields.
constexpr std::size_t kMaxName = 200;
constexpr std::size_t kMaxDescription = 4000;
constexpr std::size_t kMaxText = 200'000;  // instructions, task knowledge, system prompts

// These are the only status values accepted from clients. optional_status checks against this list
// and its error text repeats it, so both must change together.
constexpr const char* kStatuses[] = {"TODO", "IN_PROGRESS", "IN_REVIEW", "COMPLETE", "CANCELLED"};

Json to_json(const Project& p) {
    Json out{{"id", p.id}, {"name", p.name}, {"createdAt", p.created_at}};
    // A project without a description leaves the member out rather than writing null.
    if (p.description) out["description"] = *p.description;
    return out;
}

Json to_json(const Task& t) {
    return {{"id", t.id}, {"projectId", t.project_id}, {"instructions", t.instructions},
            {"taskKnowledge", t.task_knowledge}, {"status", t.status}, {"createdAt", t.created_at}};
}

Json to_json(const Agent& a) {
    return {{"id", a.id}, {"projectId", a.project_id}, {"name", a.name},
            {"systemPrompt", a.system_prompt}, {"createdAt", a.created_at}};
}

// Works for any row type that has a to_json overload above; an empty vector gives [].
template <typename T>
Json to_json_list(const std::vector<T>& rows) {
    Json out = Json::array();
    for (const auto& row : rows) out.push_back(to_json(row));
    return out;
}

std::optional<std::string> optional_status(const Json& body) {
    auto status = optional_string(body, "status", 32);
    // A value that is present but not in the list, such as DONE, is refused with 400 and never
    // reaches the store.
    if (status && std::find(std::begin(kStatuses), std::end(kStatuses), *status) == std::end(kStatuses)) {
        throw HttpError(400, "`status` must be one of TODO, IN_PROGRESS, IN_REVIEW, COMPLETE, CANCELLED.");
    }
    return status;
}

// The wire form of a task list, written straight into text: the sync polls this list, and a
// Json tree of a thousand tasks costs several times the query.
std::string task_list_json(const std::vector<Task>& tasks) {
    std::string out;
    // Reserves 256 bytes per task plus two for the brackets; longer texts only make the string
    // grow.
    out.reserve(tasks.size() * 256 + 2);
    out += '[';
    for (const auto& t : tasks) {
        // Before the first task only the opening bracket is there, so the comma goes before every
        // later object: two tasks give [{...},{...}].
        if (out.size() > 1) out += ',';
        // Each prefix carries its own leading comma and the first one opens the object, so members
        // come out in the same order as to_json(Task).
        const std::pair<const char*, const std::string*> members[] = {
            {"{\"id\":", &t.id}, {",\"projectId\":", &t.project_id}, {",\"instructions\":", &t.instructions},
            {",\"taskKnowledge\":", &t.task_knowledge}, {",\"status\":", &t.status}, {",\"createdAt\":", &t.created_at}};
        for (const auto& [name, value] : members) {
            out += name;
            append_json_string(out, *value);
        }
        out += '}';
    }
    out += ']';
    return out;
}

// The last written task list of each project, valid while the store's task generation is
// unchanged (any task write anywhere moves it on, so a cached list is never stale).
class TaskListCache {
public:
    // Returns the cached text only when it was stored under the same generation: a list stored at
    // generation 5 is a miss once the caller asks with 6. The shared_ptr lets a reply keep using
    // the text after a later put replaces it.
    std::shared_ptr<const std::string> get(const std::string& project_id, std::uint64_t generation) {
        std::lock_guard lock(mutex_);
        const auto it = lists_.find(project_id);
        return it != lists_.end() && it->second.first == generation ? it->second.second : nullptr;
    }
    void put(const std::string& project_id, std::uint64_t generation, std::shared_ptr<const std::string> body) {
        std::lock_guard lock(mutex_);
        // At 256 projects the whole map is dropped rather than one entry evicted, which keeps
        // memory bounded; later lists are rebuilt on demand.
        if (lists_.size() >= kMaxLists) lists_.clear();
        lists_[project_id] = {generation, std::move(body)};
    }

private:
    static constexpr std::size_t kMaxLists = 256;
    std::mutex mutex_;
    std::unordered_map<std::string, std::pair<std::uint64_t, std::shared_ptr<const std::string>>> lists_;
};

[[noreturn]] void not_found(const char* what) { throw HttpError(404, std::string(what) + " not found."); }

// A false result from a Store delete becomes a 404 for the named kind; success answers 200 with
// {"ok":true}.
void reply_deleted(httplib::Response& res, bool deleted, const char* what) {
    if (!deleted) not_found(what);
    reply_json(res, 200, {{"ok", true}});
}

}  // namespace

void add_work_routes(Router& router, Store& store) {
    // There is one cache per registration, held by the task list handler below, so it lives as
    // long as the router keeps that handler.
    auto task_lists = std::make_shared<TaskListCache>();
    router.route("/api/projects", {
        {"GET", with_user(store, [&](const auto&, auto& res, const User& user) {
             reply_json(res, 200, to_json_list(store.projects(user.id)));
         })},
        {"POST", with_user(store, [&](const auto& req, auto& res, const User& user) {
             const Json body = parse_json_object(req.body);
             const auto name = required_string(body, "name", kMaxName, true);
             const auto description = optional_string(body, "description", kMaxDescription);
             reply_json(res, 201, to_json(store.create_project(user.id, name, description)));
         })},
    });
    router.route(R"(/api/projects/([^/]+))", {
        {"DELETE", with_user(store, [&](const auto& req, auto& res, const User& user) {
             reply_deleted(res, store.delete_project(user.id, req.matches[1]), "Project");
         })},
    });
    router.route(R"(/api/projects/([^/]+)/tasks)", {
        {"GET", with_user(store, [&store, task_lists](const auto& req, auto& res, const User& user) {
             const std::string project_id = req.matches[1];
             const auto generation = store.task_generation();  // before the read, so a racing write wins
             // Ownership is checked before the cache is consulted, because cache entries are keyed
             // by project id alone and would otherwise serve one user's list to another.
             if (!store.has_project(user.id, project_id)) not_found("Project");
             auto body = task_lists->get(project_id, generation);
             if (!body) {
                 const auto tasks = store.tasks(user.id, project_id);
                 // An empty optional from the store is also answered as a missing project, not as
                 // an empty list.
                 if (!tasks) not_found("Project");
                 body = std::make_shared<const std::string>(task_list_json(*tasks));
                 // The entry is stored under the generation read first. If a write landed in
                 // between, the store's generation has already moved on, so the next get misses
                 // and this entry is never served as current.
                 task_lists->put(project_id, generation, body);
             }
             res.status = 200;
             res.set_content(*body, "application/json");
         })},
        {"POST", with_user(store, [&](const auto& req, auto& res, const User& user) {
             const Json body = parse_json_object(req.body);
             const auto instructions = required_string(body, "instructions", kMaxText);
             // A task may be created with no knowledge text; an absent member becomes an empty
             // string.
             const auto knowledge = optional_string(body, "taskKnowledge", kMaxText).value_or("");
             const auto status = optional_status(body).value_or("TODO");
             const auto task = store.create_task(user.id, req.matches[1], instructions, knowledge, status);
             // An empty result from create_task is reported as a missing project.
             if (!task) not_found("Project");
             reply_json(res, 201, to_json(*task));
         })},
    });
    router.route(R"(/api/tasks/([^/]+))", {
        {"PATCH", with_user(store, [&](const auto& req, auto& res, const User& user) {
             const Json body = parse_json_object(req.body);
             // Every field is optional. Members absent from the body stay unset in TaskChanges,
             // and an empty object still reaches update_task.
             const TaskChanges changes{optional_string(body, "instructions", kMaxText),
                                       optional_string(body, "taskKnowledge", kMaxText),
                                       optional_status(body)};
             const auto task = store.update_task(user.id, req.matches[1], changes);
             if (!task) not_found("Task");
             reply_json(res, 200, to_json(*task));
         })},
        {"DELETE", with_user(store, [&](const auto& req, auto& res, const User& user) {
             reply_deleted(res, store.delete_task(user.id, req.matches[1]), "Task");
         })},
    });
    router.route(R"(/api/projects/([^/]+)/agents)", {
        {"GET", with_user(store, [&](const auto& req, auto& res, const User& user) {
             const auto agents = store.agents(user.id, req.matches[1]);
             // An empty optional means the project was not found for this user, unlike an empty
             // list of agents.
             if (!agents) not_found("Project");
             reply_json(res, 200, to_json_list(*agents));
         })},
        {"POST", with_user(store, [&](const auto& req, auto& res, const User& user) {
             const Json body = parse_json_object(req.body);
             const auto name = required_string(body, "name", kMaxName, true);
             const auto prompt = optional_string(body, "systemPrompt", kMaxText).value_or("");
             const auto agent = store.create_agent(user.id, req.matches[1], name, prompt);
             if (!agent) not_found("Project");
             reply_json(res, 201, to_json(*agent));
         })},
    });
    router.route(R"(/api/agents/([^/]+))", {
        {"PATCH", with_user(store, [&](const auto& req, auto& res, const User& user) {
             const Json body = parse_json_object(req.body);
             // As with tasks, both fields are optional. The name keeps the same limit and flag
             // that it has on creation.
             const AgentChanges changes{optional_string(body, "name", kMaxName, true),
                                        optional_string(body, "systemPrompt", kMaxText)};
             const auto agent = store.update_agent(user.id, req.matches[1], changes);
             if (!agent) not_found("Agent");
             reply_json(res, 200, to_json(*agent));
         })},
        {"DELETE", with_user(store, [&](const auto& req, auto& res, const User& user) {
             reply_deleted(res, store.delete_agent(user.id, req.matches[1]), "Agent");
         })},
    });
}

}  // namespace tarsel::platform

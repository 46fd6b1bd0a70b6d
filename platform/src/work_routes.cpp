#include "http_json.hpp"
#include "routes.hpp"

namespace tarsel::platform {
namespace {

constexpr std::size_t kMaxName = 200;
constexpr std::size_t kMaxDescription = 4000;
constexpr std::size_t kMaxText = 200'000;  // instructions, task knowledge, system prompts

constexpr const char* kStatuses[] = {"TODO", "IN_PROGRESS", "IN_REVIEW", "COMPLETE", "CANCELLED"};

Json to_json(const Project& p) {
    Json out{{"id", p.id}, {"name", p.name}, {"createdAt", p.created_at}};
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

template <typename T>
Json to_json_list(const std::vector<T>& rows) {
    Json out = Json::array();
    for (const auto& row : rows) out.push_back(to_json(row));
    return out;
}

std::optional<std::string> optional_status(const Json& body) {
    auto status = optional_string(body, "status", 32);
    if (status && std::find(std::begin(kStatuses), std::end(kStatuses), *status) == std::end(kStatuses)) {
        throw HttpError(400, "`status` must be one of TODO, IN_PROGRESS, IN_REVIEW, COMPLETE, CANCELLED.");
    }
    return status;
}

[[noreturn]] void not_found(const char* what) { throw HttpError(404, std::string(what) + " not found."); }

void reply_deleted(httplib::Response& res, bool deleted, const char* what) {
    if (!deleted) not_found(what);
    reply_json(res, 200, {{"ok", true}});
}

}  // namespace

void add_work_routes(Router& router, Store& store) {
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
        {"GET", with_user(store, [&](const auto& req, auto& res, const User& user) {
             const auto tasks = store.tasks(user.id, req.matches[1]);
             if (!tasks) not_found("Project");
             reply_json(res, 200, to_json_list(*tasks));
         })},
        {"POST", with_user(store, [&](const auto& req, auto& res, const User& user) {
             const Json body = parse_json_object(req.body);
             const auto instructions = required_string(body, "instructions", kMaxText);
             const auto knowledge = optional_string(body, "taskKnowledge", kMaxText).value_or("");
             const auto status = optional_status(body).value_or("TODO");
             const auto task = store.create_task(user.id, req.matches[1], instructions, knowledge, status);
             if (!task) not_found("Project");
             reply_json(res, 201, to_json(*task));
         })},
    });
    router.route(R"(/api/tasks/([^/]+))", {
        {"PATCH", with_user(store, [&](const auto& req, auto& res, const User& user) {
             const Json body = parse_json_object(req.body);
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

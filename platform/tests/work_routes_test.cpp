/*
 * Drives the project, task and agent JSON routes through run_steps. Each step gives a method, a
 * path, a request body, the expected status and an expected body. A step may end with a name under
 * which its response id is kept in ids, so later paths can use {name}. Expected bodies list only
 * the members worth checking and use "*" for values the server picks. The tests cover a
 * create-update-list-delete round trip, the isolation of one user's data from another's, and
 * validation refusals that leave stored data unchanged.
 */
#include "http_steps.hpp"

namespace tarsel::platform::testing {
namespace {

class WorkRoutes : public ::testing::Test {
protected:
    // One Platform serves the whole suite, so each test works only with the projects it created
    // itself and keeps their ids in its own map.
    static void SetUpTestSuite() { platform_ = new Platform(); }
    static void TearDownTestSuite() { delete platform_; }
    static Platform* platform_;
};
Platform* WorkRoutes::platform_ = nullptr;

TEST_F(WorkRoutes, ProjectsTasksAndAgentsRoundTripWithTheirWireMembers) {
    // Filled as steps create things (p, p2, t, t2, t3, a) and read back through {name} in later
    // paths and bodies. The second delete of t2 gets 404. Deleting p makes its task and its task
    // list 404 too, and leaves only p2 in the list.
    std::map<std::string, std::string> ids;
    // clang-format off
    run_steps(*platform_, platform_->alice.key, {
        {"POST",   "/api/projects", R"({"name":"Atlas"})", 201, R"({"id":"*","name":"Atlas","createdAt":"*"})", "p"},
        {"POST",   "/api/projects", R"({"name":"Borealis","description":"the second"})", 201, R"({"name":"Borealis","description":"the second"})", "p2"},
        {"GET",    "/api/projects", "", 200, R"([{"id":"{p}","name":"Atlas"},{"id":"{p2}","description":"the second"}])"},
        {"GET",    "/api/projects/{p}/tasks", "", 200, "[]"},
        {"POST",   "/api/projects/{p}/tasks", R"({"instructions":"Write the parser","taskKnowledge":"see notes"})", 201,
                   R"({"id":"*","instructions":"Write the parser","taskKnowledge":"see notes","status":"TODO","createdAt":"*"})", "t"},
        {"POST",   "/api/projects/{p}/tasks", R"({"instructions":"Only instructions"})", 201, R"({"taskKnowledge":"","status":"TODO"})", "t2"},
        {"PATCH",  "/api/tasks/{t}", R"({"status":"IN_REVIEW"})", 200, R"({"id":"{t}","instructions":"Write the parser","status":"IN_REVIEW"})"},
        {"PATCH",  "/api/tasks/{t}", R"({"instructions":"Write the lexer","taskKnowledge":""})", 200, R"({"instructions":"Write the lexer","taskKnowledge":"","status":"IN_REVIEW"})"},
        {"GET",    "/api/projects/{p}/tasks", "", 200, R"([{"id":"{t}","status":"IN_REVIEW"},{"id":"{t2}"}])"},
        // Quotes, backslashes, line breaks, control characters and non-ASCII text survive the list.
        {"POST",   "/api/projects/{p}/tasks", R"({"instructions":"say \"hi\" \\ then\n\ttab \u0001 caf\u00e9 \ud83d\ude80","taskKnowledge":"</script>"})", 201, "", "t3"},
        {"GET",    "/api/projects/{p}/tasks", "", 200, R"([{"id":"{t}"},{"id":"{t2}"},{"id":"{t3}","instructions":"say \"hi\" \\ then\n\ttab \u0001 café 🚀","taskKnowledge":"</script>"}])"},
        {"DELETE", "/api/tasks/{t3}", "", 200, R"({"ok":true})"},
        {"DELETE", "/api/tasks/{t2}", "", 200, R"({"ok":true})"},
        {"DELETE", "/api/tasks/{t2}", "", 404, R"({"error":"Task not found."})"},
        {"GET",    "/api/projects/{p}/tasks", "", 200, R"([{"id":"{t}"}])"},
        {"POST",   "/api/projects/{p}/agents", R"({"name":"Scout","systemPrompt":"Look around."})", 201,
                   R"({"id":"*","name":"Scout","systemPrompt":"Look around."})", "a"},
        {"PATCH",  "/api/agents/{a}", R"({"systemPrompt":"Look harder."})", 200, R"({"name":"Scout","systemPrompt":"Look harder."})"},
        {"GET",    "/api/projects/{p}/agents", "", 200, R"([{"id":"{a}","systemPrompt":"Look harder."}])"},
        {"DELETE", "/api/agents/{a}", "", 200, R"({"ok":true})"},
        {"GET",    "/api/projects/{p}/agents", "", 200, "[]"},
        // Deleting a project takes its tasks and agents with it.
        {"DELETE", "/api/projects/{p}", "", 200, R"({"ok":true})"},
        {"PATCH",  "/api/tasks/{t}", R"({"status":"COMPLETE"})", 404, R"({"error":"Task not found."})"},
        {"GET",    "/api/projects/{p}/tasks", "", 404, R"({"error":"Project not found."})"},
        {"GET",    "/api/projects", "", 200, R"([{"id":"{p2}"}])"},
    }, ids);
    // clang-format on
}

TEST_F(WorkRoutes, AnotherUsersProjectTaskOrAgentIsNotFoundAndStaysUntouched) {
    // The same ids map is passed to both users' calls, so the second user's steps aim at the first
    // user's project, task and agent.
    std::map<std::string, std::string> ids;
    // Each of the second user's attempts gets the same 404 "not found" a missing id would get.
    // Their project list is empty, since all the stored projects belong to the first user.
    run_steps(*platform_, platform_->alice.key, {
        {"POST", "/api/projects", R"({"name":"Private"})", 201, "", "p"},
        {"POST", "/api/projects/{p}/tasks", R"({"instructions":"secret plan"})", 201, "", "t"},
        {"POST", "/api/projects/{p}/agents", R"({"name":"Spy","systemPrompt":"secret prompt"})", 201, "", "a"},
    }, ids);
    // clang-format off
    run_steps(*platform_, platform_->bob.key, {
        {"GET",    "/api/projects/{p}/tasks", "", 404, R"({"error":"Project not found."})"},
        {"POST",   "/api/projects/{p}/tasks", R"({"instructions":"intrude"})", 404, R"({"error":"Project not found."})"},
        {"GET",    "/api/projects/{p}/agents", "", 404, R"({"error":"Project not found."})"},
        {"POST",   "/api/projects/{p}/agents", R"({"name":"Mole"})", 404, R"({"error":"Project not found."})"},
        {"PATCH",  "/api/tasks/{t}", R"({"status":"CANCELLED"})", 404, R"({"error":"Task not found."})"},
        {"DELETE", "/api/tasks/{t}", "", 404, R"({"error":"Task not found."})"},
        {"PATCH",  "/api/agents/{a}", R"({"name":"Mine"})", 404, R"({"error":"Agent not found."})"},
        {"DELETE", "/api/agents/{a}", "", 404, R"({"error":"Agent not found."})"},
        {"DELETE", "/api/projects/{p}", "", 404, R"({"error":"Project not found."})"},
        {"GET",    "/api/projects", "", 200, "[]"},
    }, ids);
    // Read back by the owner: the task and agent keep their original text and status, so no
    // refused PATCH or DELETE took effect.
    run_steps(*platform_, platform_->alice.key, {
        {"GET", "/api/projects/{p}/tasks", "", 200, R"([{"id":"{t}","instructions":"secret plan","status":"TODO"}])"},
        {"GET", "/api/projects/{p}/agents", "", 200, R"([{"id":"{a}","name":"Spy","systemPrompt":"secret prompt"}])"},
    }, ids);
    // clang-format on
}

TEST_F(WorkRoutes, BadMembersAreRefusedWithASentenceAndChangeNothing) {
    std::map<std::string, std::string> ids;
    // Creates the task and agent that the bad updates below aim at; the agent is made without a
    // systemPrompt.
    run_steps(*platform_, platform_->alice.key, {
        {"POST", "/api/projects", R"({"name":"Strict"})", 201, "", "p"},
        {"POST", "/api/projects/{p}/tasks", R"({"instructions":"keep me"})", 201, "", "t"},
        {"POST", "/api/projects/{p}/agents", R"({"name":"Keeper"})", 201, "", "a"},
    }, ids);
    // 201 characters is one over the 200-character limit named in the error.
    const std::string long_name(201, 'n');
    // clang-format off
    const std::vector<Step> bad = {
        {"POST",  "/api/projects", R"({})", 400, R"({"error":"`name` is missing."})"},
        {"POST",  "/api/projects", R"({"name":"   "})", 400, R"({"error":"`name` must not be empty."})"},
        {"POST",  "/api/projects", R"({"name":7})", 400, R"({"error":"`name` must be text, not a number."})"},
        {"POST",  "/api/projects", R"({"name":null})", 400, R"({"error":"`name` must be text, not null."})"},
        {"POST",  "/api/projects", R"({"name":"ok","description":["x"]})", 400, R"({"error":"`description` must be text, not a list."})"},
        {"POST",  "/api/projects/{p}/tasks", R"({"taskKnowledge":"no instructions"})", 400, R"({"error":"`instructions` is missing."})"},
        {"POST",  "/api/projects/{p}/tasks", R"({"instructions":"x","status":"DONE"})", 400, R"({"error":"`status` must be one of TODO, IN_PROGRESS, IN_REVIEW, COMPLETE, CANCELLED."})"},
        {"PATCH", "/api/tasks/{t}", R"({"status":"todo"})", 400, R"({"error":"`status` must be one of TODO, IN_PROGRESS, IN_REVIEW, COMPLETE, CANCELLED."})"},
        {"PATCH", "/api/tasks/{t}", R"({"instructions":false})", 400, R"({"error":"`instructions` must be text, not a boolean."})"},
        {"PATCH", "/api/agents/{a}", R"({"name":""})", 400, R"({"error":"`name` must not be empty."})"},
        {"PATCH", "/api/agents/{a}", R"({"systemPrompt":{}})", 400, R"({"error":"`systemPrompt` must be text, not an object."})"},
        {"POST",  "/api/projects/{p}/agents", R"({"systemPrompt":"nameless"})", 400, R"({"error":"`name` is missing."})"},
    };
    // clang-format on
    run_steps(*platform_, platform_->alice.key, bad, ids);
    run_steps(*platform_, platform_->alice.key, {
        {"POST", "/api/projects", (R"({"name":")" + long_name + R"("})").c_str(), 400, R"({"error":"`name` is longer than 200 characters."})"},
        {"GET", "/api/projects/{p}/tasks", "", 200, R"([{"instructions":"keep me","status":"TODO"}])"},
        {"GET", "/api/projects/{p}/agents", "", 200, R"([{"name":"Keeper","systemPrompt":""}])"},
    }, ids);
}

}  // namespace
}  // namespace tarsel::platform::testing

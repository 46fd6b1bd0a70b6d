/*
 * Drives run_cli in process, with string streams standing in for stdin, stdout and stderr, then
 * checks exit codes, printed text and the data folder. One test runs a table of refused command
 * lines. Another walks account and key administration through to a live Service that must honour
 * the key and later refuse it. The last restarts a Platform on the same folder to show that
 * projects, tasks and provider keys persist.
 */
#include <sstream>

#include "cli.hpp"
#include "http_steps.hpp"

namespace tarsel::platform::testing {
namespace {

// Holds the exit status plus everything the command wrote to stdout and to stderr.
struct CliRun {
    int status;
    std::string out, err;
};

// input is what the command reads from stdin, such as the password for user add; the Service
// callback given to CliIo does nothing here.
CliRun run(const std::vector<std::string>& args, const std::string& input = "") {
    std::istringstream in(input);
    std::ostringstream out, err;
    CliIo io{in, out, err, [](Service&) {}};
    const int status = run_cli(args, io);
    return {status, out.str(), err.str()};
}

TEST(Cli, BadCommandLinesAreRefusedWithOneLineSayingWhatIsWrong) {
    TempDir dir;
    const std::string data = (dir.path() / "data").string();
    // Each case pairs the arguments and stdin with a fragment that must appear somewhere in the
    // single error line.
    const struct {
        std::vector<std::string> args;
        std::string input;
        const char* problem;
    } cases[] = {
        {{}, "", "a command is required"},
        {{"start"}, "", "unknown command start"},
        {{"serve"}, "", "--data is required"},
        {{"serve", "--data"}, "", "--data needs a value"},
        {{"serve", "--data", data, "--listen", "8480"}, "", "--listen must be HOST:PORT, not 8480"},
        {{"serve", "--data", data, "--listen", "127.0.0.1:99999"}, "", "the port of --listen must be a whole number from 0 to 65535, not 99999"},
        {{"serve", "--data", data, "--listen", "127.0.0.1:80x"}, "", "not 80x"},
        {{"serve", "--data", data, "--listen", ":8480"}, "", "--listen must be HOST:PORT"},
        {{"serve", "--data", data, "--upstream", "osric"}, "", "--upstream must be NAME=URL"},
        {{"serve", "--data", data, "--upstream", "acme=http://x"}, "", "--upstream must be NAME=URL"},
        {{"serve", "--data", data, "--upstream", "osric=file:///etc/passwd"}, "", "must start with http:// or https://"},
        {{"serve", "--data", data, "--threads", "0"}, "", "--threads must be a whole number from 1 to 1024, not 0"},
        {{"serve", "--data", data, "--credits-per-call", "-1"}, "", "--credits-per-call must be a number of at least 0, not -1"},
        {{"serve", "--data", data, "--credits-per-call", "nan"}, "", "not nan"},
        {{"serve", "--data", data, "--data", data}, "", "--data is given more than once"},
        {{"serve", "--data", data, "--verbose"}, "", "unknown option --verbose"},
        {{"serve", "--data", data, "extra"}, "", "unexpected argument extra"},
        {{"user"}, "", "user needs an action: add or credits"},
        {{"user", "delete"}, "", "unknown user action delete"},
        {{"user", "add", "--data", data}, "", "--email is required"},
        {{"user", "add", "--data", data, "--email", "not-an-email"}, "", "--email must be an email address, not not-an-email"},
        {{"user", "add", "--data", data, "--email", "a b@x.io"}, "", "--email must be an email address"},
        {{"user", "add", "--data", data, "--email", "@x.io"}, "", "--email must be an email address"},
        {{"user", "add", "--data", data, "--email", "a@x.io"}, "short\n", "at least 8 characters"},
        {{"user", "add", "--data", data, "--email", "a@x.io"}, "", "at least 8 characters"},
        {{"user", "add", "--data", data, "--email", "a@x.io", "--password", "hunter22"}, "", "unknown option --password"},
        {{"user", "add", "--data", data, "--email", "a@x.io", "--credits", "lots"}, "", "--credits must be a number"},
        {{"user", "credits", "--data", data, "--email", "a@x.io"}, "", "--set is required"},
        {{"key"}, "", "key needs an action: create, list or revoke"},
        {{"key", "create", "--data", data}, "", "--email is required"},
        {{"key", "revoke", "--data", data, "--id", "abc"}, "", "--id must be a whole number"},
        {{"key", "revoke", "--data", data, "--id", "0"}, "", "--id must be a whole number from 1"},
    };
    for (const auto& c : cases) {
        std::string line;
        // Joins the arguments with spaces so a failure shows which command line it came from.
        for (const auto& arg : c.args) line += arg + " ";
        SCOPED_TRACE(line);
        const auto result = run(c.args, c.input);
        // Every refused line exits with 2, which is distinct from the 1 seen later when a
        // well-formed command fails on the data.
        EXPECT_EQ(result.status, 2);
        EXPECT_EQ(result.out, "");
        // rfind at position 0 checks only that stderr starts with the program prefix.
        EXPECT_EQ(result.err.rfind("tarsel-platform: ", 0), 0u) << result.err;
        EXPECT_NE(result.err.find(c.problem), std::string::npos) << result.err;
        // Exactly one newline means the whole complaint fits on a single line.
        EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
    }
    // No case may create the data folder, including the user add cases that got as far as reading
    // a password.
    EXPECT_FALSE(std::filesystem::exists(data)) << "a refused command line created the data folder";
}

TEST(Cli, AdministersAccountsAndKeysThatTheServiceThenHonours) {
    TempDir dir;
    const std::string data = (dir.path() / "data").string();
    // The usage text must start at the very first character of stdout.
    EXPECT_EQ(run({"--help"}).out.find("usage: tarsel-platform"), 0u);

    // The password is read from stdin, and credits accept a fractional value such as 3.5.
    EXPECT_EQ(run({"user", "add", "--data", data, "--email", "carol@example.com", "--credits", "3.5"}, "a long passphrase\n").status, 0);
    // The same address in a different case counts as a duplicate and fails with status 1.
    const auto duplicate = run({"user", "add", "--data", data, "--email", "CAROL@example.com"}, "another passphrase\n");
    EXPECT_EQ(duplicate.status, 1);
    EXPECT_NE(duplicate.err.find("already exists"), std::string::npos);
    // Sets credits to 7, replacing 3.5; the service is later expected to report exactly 7.
    EXPECT_EQ(run({"user", "credits", "--data", data, "--email", "carol@example.com", "--set", "7"}).status, 0);
    // A key cannot be created for an account that does not exist.
    EXPECT_EQ(run({"key", "create", "--data", data, "--email", "nobody@example.com"}).status, 1);

    const auto created = run({"key", "create", "--data", data, "--email", "carol@example.com", "--name", "ci"});
    ASSERT_EQ(created.status, 0) << created.err;
    // The new key is the first line of stdout.
    const std::string key = created.out.substr(0, created.out.find('\n'));
    const auto listed = run({"key", "list", "--data", data});
    // List rows are tab separated, starting with id, email, kind and name, and the key text itself
    // must not appear anywhere.
    EXPECT_NE(listed.out.find("carol@example.com\tapi-key\tci\t"), std::string::npos) << listed.out;
    EXPECT_EQ(listed.out.find(key), std::string::npos) << "key list printed a key";

    {
        ServiceConfig config;
        config.data = data;
        Service service(config);
        httplib::Client client("127.0.0.1", service.start());
        const auto me = client.Get("/api/me/credits", bearer(key));
        EXPECT_EQ(body_of(me), json({{"credits", 7}, {"plan", "self-hosted"}, {"email", "carol@example.com"}}));
    }
    // The id is the first column of the listing taken before the revoke.
    const std::string id = listed.out.substr(0, listed.out.find('\t'));
    EXPECT_EQ(run({"key", "revoke", "--data", data, "--id", id}).status, 0);
    // Revoking an id that is already revoked fails with status 1.
    EXPECT_EQ(run({"key", "revoke", "--data", data, "--id", id}).status, 1);
    EXPECT_NE(run({"key", "list", "--data", data}).out.find("\trevoked"), std::string::npos);
    ServiceConfig config;
    config.data = data;
    Service service(config);
    httplib::Client client("127.0.0.1", service.start());
    // The fresh service must now reject the same key with 401.
    EXPECT_EQ(client.Get("/api/me/credits", bearer(key))->status, 401);
}

TEST(Restart, DataAndKeysSurviveStoppingAndStartingOnTheSameFolder) {
    Platform platform;
    // ids collects the captured p and t so that later paths and reply patterns can refer to them.
    std::map<std::string, std::string> ids;
    run_steps(platform, platform.alice.key, {
        {"POST", "/api/projects", R"({"name":"Durable"})", 201, "", "p"},
        {"POST", "/api/projects/{p}/tasks", R"({"instructions":"survive"})", 201, "", "t"},
        {"POST", "/api/byok", R"({"provider":"groq","key":"gsk_survivor_key_000001"})", 200, ""},
    }, ids);
    // restart destroys the service and starts a new one on the same folder and port.
    platform.restart();
    run_steps(platform, platform.alice.key, {
        {"GET", "/api/projects", "", 200, R"([{"id":"{p}","name":"Durable"}])"},
        {"GET", "/api/projects/{p}/tasks", "", 200, R"([{"id":"{t}","instructions":"survive"}])"},
        {"GET", "/api/byok", "", 200, R"({"keys":[{"provider":"groq","masked":"gsk…0001"}]})"},
    }, ids);
    // The store still returns the full key, so it survived the restart unmasked.
    EXPECT_EQ(platform.service->store().provider_key(platform.alice.id, "groq"), "gsk_survivor_key_000001");
}

}  // namespace
}  // namespace tarsel::platform::testing

#include "commands/host_commands.hpp"
#include "commands/login_shells.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "host_test_support.hpp"

namespace tarsel::commands {
namespace {

namespace fs = std::filesystem;
using shell::Json;
using test::TempDir;

class HostCommands : public ::testing::Test {
protected:
    HostCommands() { register_host_commands(registry_); }

    // Decodes the arguments the way a call from the page does, then does the work.
    Json call(const std::string& name, const Json& args) {
        const shell::Command* command = registry_.find(name);
        if (command == nullptr) throw std::runtime_error("not registered: " + name);
        shell::ArgReader reader(name, args);
        shell::CommandWork work = command->decode(reader);
        return std::get<Json>(work());
    }

    shell::CommandRegistry registry_;
    TempDir dir_;
};

TEST_F(HostCommands, AllRunOnTheCommandThreadInOrder) {
    for (const char* name : {"run_git", "link_dir", "unlink_dir", "run_schtasks"}) {
        const shell::Command* command = registry_.find(name);
        ASSERT_NE(command, nullptr) << name;
        EXPECT_EQ(command->kind, shell::CommandKind::Sync) << name;
    }
}

TEST_F(HostCommands, RunGitReturnsTheResultObjectInMemberOrder) {
    Json with_env = {{"cwd", dir_.path().string()},
                     {"args", {"rev-parse", "--sq-quote", "a b"}},
                     {"env", {{"LC_ALL", "POSIX"}}}};
    EXPECT_EQ(call("run_git", with_env).dump(),
              R"({"stdout":" 'a b'\n","stderr":"","code":0,"success":true})");

    Json failing = {{"cwd", dir_.path().string()}, {"args", {"no-such-command"}}, {"env", nullptr}};
    Json result = call("run_git", failing);
    EXPECT_EQ(result["code"], 1);
    EXPECT_EQ(result["success"], false);
    EXPECT_NE(result["stderr"].get<std::string>().find("no-such-command"), std::string::npos);
}

TEST_F(HostCommands, LinkAndUnlinkDirReturnNull) {
    fs::create_directory(dir_ / "repo");
    std::string link = (dir_ / "link").string();
    EXPECT_EQ(call("link_dir", {{"link", link}, {"target", "repo"}}), Json(nullptr));
    EXPECT_EQ(fs::read_symlink(link), "repo");
    EXPECT_EQ(call("unlink_dir", {{"link", link}}), Json(nullptr));
    EXPECT_FALSE(fs::exists(fs::symlink_status(link)));
    EXPECT_TRUE(fs::is_directory(dir_ / "repo"));
}

TEST_F(HostCommands, RunSchtasksAlwaysFailsWithoutRunningAnything) {
    for (const Json& args : {Json{{"args", Json::array()}}, Json{{"args", {"/Query", "/FO"}}}}) {
        try {
            call("run_schtasks", args);
            ADD_FAILURE() << "no exception for " << args.dump();
        } catch (const shell::CommandError& e) {
            EXPECT_STREQ(e.what(),
                         "schtasks is Windows-only; routines are not available on this platform");
        }
    }
}

TEST_F(HostCommands, MalformedArgumentsAreRejectedBeforeAnythingRuns) {
    struct Case {
        const char* command;
        Json args;
        const char* arg;
    };
    const Case cases[] = {
        {"run_git", {{"args", Json::array()}}, "cwd"},
        {"run_git", {{"cwd", 1}, {"args", Json::array()}}, "cwd"},
        {"run_git", {{"cwd", "/"}, {"args", "status"}}, "args"},
        {"run_git", {{"cwd", "/"}, {"args", {"status", 2}}}, "args"},
        {"run_git", {{"cwd", "/"}, {"args", Json::array()}, {"env", {"A=1"}}}, "env"},
        {"run_git", {{"cwd", "/"}, {"args", Json::array()}, {"env", {{"A", 1}}}}, "env"},
        {"link_dir", {{"link", (dir_ / "l").string()}}, "target"},
        {"link_dir", {{"link", nullptr}, {"target", "t"}}, "link"},
        {"unlink_dir", Json::object(), "link"},
        // Cut at the NUL, these would name "keep", a real link.
        {"unlink_dir", {{"link", (dir_ / "keep").string() + std::string("\0.other", 7)}}, "link"},
        {"link_dir",
         {{"link", (dir_ / "keep").string() + std::string("\0x", 2)}, {"target", "t"}},
         "link"},
        {"run_git", {{"cwd", "/"}, {"args", {"rm", std::string("-r\0f", 4)}}}, "args"},
        {"run_schtasks", {{"args", "/Query"}}, "args"},
        {"run_schtasks", Json::object(), "args"},
    };
    fs::create_directory(dir_ / "repo");
    fs::create_directory_symlink(dir_ / "repo", dir_ / "keep");
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.command) + " " + c.args.dump());
        const shell::Command* command = registry_.find(c.command);
        ASSERT_NE(command, nullptr);
        shell::ArgReader reader(c.command, c.args);
        try {
            command->decode(reader);
            ADD_FAILURE() << "decoded";
        } catch (const shell::ArgError& e) {
            std::string message = e.what();
            EXPECT_NE(message.find(std::string("`") + c.command + "`"), std::string::npos)
                << message;
            EXPECT_NE(message.find(std::string("`") + c.arg + "`"), std::string::npos) << message;
        }
    }
    EXPECT_FALSE(fs::exists(fs::symlink_status(dir_ / "l")));
    EXPECT_TRUE(fs::is_symlink(dir_ / "keep")) << "a refused call removed nothing";
}

TEST_F(HostCommands, AvailableShellsListsOnlyExecutableProgramsInPreferenceOrder) {
    struct Case {
        const char* name;
        std::vector<std::pair<const char*, fs::perms>> programs;
        std::vector<std::string> expected;
    };
    const fs::perms exec = fs::perms::owner_read | fs::perms::owner_exec;
    const fs::perms plain = fs::perms::owner_read;
    const std::vector<Case> cases = {
        {"both", {{"bash", exec}, {"zsh", exec}}, {"zsh", "bash"}},
        {"bash only", {{"bash", exec}}, {"bash"}},
        {"zsh not executable", {{"zsh", plain}, {"bash", exec}}, {"bash"}},
        {"none", {}, {}},
    };
    for (const Case& c : cases) {
        TempDir root;
        fs::create_directory(root / "bin");
        for (const auto& [program, perms] : c.programs) {
            std::ofstream(root / "bin" / program) << "#!/bin/sh\n";
            fs::permissions(root / "bin" / program, perms);
        }
        EXPECT_EQ(available_login_shells(root.path()), c.expected) << c.name;
    }
    // A directory named like a shell is not a shell.
    TempDir root;
    fs::create_directories(root / "bin" / "zsh");
    EXPECT_TRUE(available_login_shells(root.path()).empty());

    EXPECT_TRUE(call("available_shells", Json::object()).is_array());
}

}  // namespace
}  // namespace tarsel::commands

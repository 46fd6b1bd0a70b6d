#include "app/launch_folder.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "host_test_support.hpp"

namespace tarsel::app {
namespace {

namespace fs = std::filesystem;

TEST(LaunchFolder, FirstNonFlagArgumentNamesAnExistingFolder) {
    test::TempDir cwd;  // deliberately not the process's working directory
    fs::create_directories(cwd / "proj" / "sub");
    fs::create_directory_symlink("proj", cwd / "proj-link");
    fs::create_directory(cwd / "scheme:");
    fs::create_directory(cwd / "scheme:" / "host");
    std::ofstream(cwd / "notes.txt") << "x";
    const std::string root = cwd.path().string();
    const std::string proj = (cwd / "proj").string();

    struct Case {
        std::vector<std::string> argv;
        std::optional<std::string> folder;
    };
    const Case cases[] = {
        {{"tarsel", "--flag", "."}, root},
        {{"tarsel", "-x", "not-a-folder", "."}, std::nullopt},
        {{"tarsel", "proj"}, proj},
        {{"tarsel", "--a", "-b", "proj/sub/..", "notes.txt"}, proj},
        {{"tarsel", "proj-link"}, proj},
        {{"tarsel", proj + "/sub"}, proj + "/sub"},
        {{"tarsel", "notes.txt"}, std::nullopt},
        {{"tarsel", "tarselspace://auth?x"}, std::nullopt},
        {{"tarsel", "https://example.com"}, std::nullopt},
        {{"tarsel", "scheme://host"}, std::nullopt},  // a URL even though the folder exists
        {{"tarsel"}, std::nullopt},
        {{}, std::nullopt},
    };
    for (const Case& c : cases) {
        std::string trace;
        for (const auto& a : c.argv) trace += "[" + a + "]";
        SCOPED_TRACE(trace);
        EXPECT_EQ(launch_folder(c.argv, cwd.path()), c.folder);
    }
}

}  // namespace
}  // namespace tarsel::app

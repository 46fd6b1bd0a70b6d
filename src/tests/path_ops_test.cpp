#include "plugins/path_ops.hpp"

#include <gtest/gtest.h>

#include "shell/command_error.hpp"

namespace tarsel::plugins {
namespace {

using Parts = std::vector<std::string>;

TEST(PathOps, Normalize) {
    const std::pair<const char*, const char*> cases[] = {
        {"", "."},
        {".", "."},
        {"/", "/"},
        {"//", "/"},
        {"/a//b/", "/a/b"},
        {"/a/./b/.", "/a/b"},
        {"/a/b/../c", "/a/c"},
        {"/../a", "/a"},
        {"/a/../..", "/"},
        {"a/..", "."},
        {"../a", "../a"},
        {"a/../../b", "../b"},
        {"./a/", "a"},
        {"../..", "../.."},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(path_normalize(in), out) << in;
}

TEST(PathOps, JoinAndResolve) {
    const std::pair<Parts, const char*> joins[] = {
        {{}, "."},
        {{"/home/u", "docs", "a.txt"}, "/home/u/docs/a.txt"},
        {{"a", "", "b/"}, "a/b"},
        {{"a", "/b"}, "a/b"},  // no restart at an absolute part
        {{"/a/b", "../c"}, "/a/c"},
    };
    for (const auto& [parts, out] : joins)
        EXPECT_EQ(path_join(parts), out) << testing::PrintToString(parts);

    const std::pair<Parts, const char*> resolves[] = {
        {{}, "/cwd/x"},
        {{"a"}, "/cwd/x/a"},
        {{"/etc", "b", "/home", "c"}, "/home/c"},
        {{"/a", "", "../b"}, "/b"},
        {{".."}, "/cwd"},
    };
    for (const auto& [parts, out] : resolves)
        EXPECT_EQ(path_resolve(parts, "/cwd/x"), out) << testing::PrintToString(parts);
}

TEST(PathOps, NamesOfAPath) {
    struct Case {
        const char* path;
        const char* base;
        const char* dir;
        const char* ext;
    };
    const Case cases[] = {
        {"/home/u/a.txt", "a.txt", "/home/u", "txt"},
        {"/home/u/archive.tar.gz", "archive.tar.gz", "/home/u", "gz"},
        {"/home/u/dir/", "dir", "/home/u", ""},
        {"/home//u//", "u", "/home", ""},
        {"/a", "a", "/", ""},
        {"/", "", "/", ""},
        {"a.txt", "a.txt", ".", "txt"},
        {"", "", ".", ""},
        {".bashrc", ".bashrc", ".", ""},
        {"name.", "name.", ".", ""},
        {"/x/..", "..", "/x", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(path_basename(c.path), c.base);
        EXPECT_EQ(path_dirname(c.path), c.dir);
        EXPECT_EQ(path_extname(c.path), c.ext);
    }
    const std::tuple<const char*, const char*, const char*> stripped[] = {
        {"/a/b.txt", "txt", "b"},    {"/a/b.txt", ".txt", "b"},      {"/a/b.txt", "md", "b.txt"},
        {"/a/.txt", ".txt", ".txt"}, {"/a/b.tar.gz", "gz", "b.tar"},
    };
    for (const auto& [path, ext, base] : stripped)
        EXPECT_EQ(path_basename(path, ext), base) << path << " " << ext;
    EXPECT_TRUE(path_is_absolute("/a"));
    EXPECT_FALSE(path_is_absolute("a/b"));
    EXPECT_FALSE(path_is_absolute(""));
}

TEST(PathOps, DirectoriesByName) {
    PathBaseDirs d;
    d.home = "/h";
    d.temp = "/tmp";
    d.data = "/h/.local/share";
    d.config = "/h/.config";
    d.cache = "/h/.cache";
    d.app_data = "/h/.local/share/app";
    d.app_config = "/h/.config/app";
    d.app_cache = "/h/.cache/app";
    d.runtime = "/run/user/1";
    d.executable = "/h/.local/bin";
    d.document = "/h/Documents";
    d.download = "/h/Downloads";
    d.desktop = "/h/Desktop";
    d.picture = "/h/Pictures";
    d.audio = "/h/Music";
    d.video = "/h/Videos";
    d.public_share = "/h/Public";
    const std::pair<const char*, const char*> cases[] = {
        {"home", "/h"},
        {"temp", "/tmp"},
        {"data", "/h/.local/share"},
        {"localData", "/h/.local/share"},
        {"config", "/h/.config"},
        {"cache", "/h/.cache"},
        {"appData", "/h/.local/share/app"},
        {"appLocalData", "/h/.local/share/app"},
        {"appConfig", "/h/.config/app"},
        {"appCache", "/h/.cache/app"},
        {"runtime", "/run/user/1"},
        {"executable", "/h/.local/bin"},
        {"document", "/h/Documents"},
        {"download", "/h/Downloads"},
        {"desktop", "/h/Desktop"},
        {"picture", "/h/Pictures"},
        {"audio", "/h/Music"},
        {"video", "/h/Videos"},
        {"public", "/h/Public"},
    };
    for (const auto& [name, dir] : cases) EXPECT_EQ(path_directory(name, d), dir) << name;

    const std::pair<const char*, const char*> errors[] = {
        {"template", "the template folder is not configured on this system"},
        {"Home", "unknown directory \"Home\""},
        {"", "unknown directory \"\""},
    };
    for (const auto& [name, message] : errors) {
        try {
            path_directory(name, d);
            ADD_FAILURE() << name;
        } catch (const shell::CommandError& e) {
            EXPECT_STREQ(e.what(), message);
        }
    }
}

}  // namespace
}  // namespace tarsel::plugins

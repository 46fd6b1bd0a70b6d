/*
 * Tests the models-folder helpers: model_path, list_local_models, download_model and partial_path.
 * Downloads run against an HttpFixture on loopback into a TempDir. error_of turns a CommandError
 * into its message so that cases can compare text, with "(no error)" marking success.
 */
#include "models.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>

#include "../../src/tests/host_test_support.hpp"
#include "http_fixture.hpp"
#include "shell/command_error.hpp"

namespace tarsel::voice {
namespace {

namespace fs = std::filesystem;
using test::HttpFixture;
using tarsel::test::TempDir;

std::string read_all(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Only CommandError is caught; any other exception propagates to GoogleTest and fails the test.
std::string error_of(const std::function<void()>& run) {
    try {
        run();
    } catch (const shell::CommandError& e) {
        return e.what();
    }
    return "(no error)";
}

TEST(Models, ANameKeepsOnlyItsLastComponentSoItStaysInTheFolder) {
    const fs::path dir = "/data/models";
    struct Case {
        const char* name;
        const char* path;  // nullptr: refused
    };
    // Only the last path component of a name is kept, so "../../etc/passwd" becomes
    // /data/models/passwd and "folder/" becomes folder. A name whose last component is empty, "."
    // or ".." is refused, which includes "a/..".
    const Case cases[] = {
        {"ggml-base.bin", "/data/models/ggml-base.bin"},
        {"one/two/ggml-tiny.bin", "/data/models/ggml-tiny.bin"},
        {"../../etc/passwd", "/data/models/passwd"},
        {"/abs/x.bin", "/data/models/x.bin"},
        {"folder/", "/data/models/folder"},
        {"..", nullptr},
        {"a/..", nullptr},
        {".", nullptr},
        {"/", nullptr},
        {"", nullptr},
    };
    for (const auto& c : cases) {
        if (c.path) {
            EXPECT_EQ(model_path(dir, c.name), fs::path(c.path)) << c.name;
        } else {
            EXPECT_EQ(error_of([&] { model_path(dir, c.name); }), kInvalidModelName) << c.name;
        }
    }
}

TEST(Models, ListingKeepsTextNamesEndingInBinInFolderOrder) {
    TempDir dir;
    // Several names here should not be listed: no dot before bin, an uppercase extension, and a
    // .part suffix. The directory d.bin is expected to be listed like a file.
    for (const char* name : {".bin", "a.bin", "notes.txt", "bin", "b.BIN", "c.bin.part", "\xff.bin"})
        std::ofstream(dir / name) << "x";
    fs::create_directory(dir / "d.bin");
    auto names = list_local_models(dir.path());
    std::vector<std::string> listed;
    // Filtering the directory's own iteration down to the listed names shows the listing keeps the
    // folder's order and does not sort.
    for (const auto& entry : fs::directory_iterator(dir.path())) {
        const auto n = entry.path().filename().string();
        if (std::find(names.begin(), names.end(), n) != names.end()) listed.push_back(n);
    }
    EXPECT_EQ(names, listed);  // the listing's own order
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{".bin", "a.bin", "d.bin"}));
    // A folder that does not exist gives an empty list rather than an error.
    EXPECT_TRUE(list_local_models(dir / "missing").empty());
}

TEST(Models, DownloadLandsUnderTheFinalNameOnlyWhenComplete) {
    const std::string body(300000, 'm');
    HttpFixture server({
        {"/ok.bin", test::ok_answer(body)},
        {"/moved", "HTTP/1.0 302 Found\r\nLocation: /ok.bin\r\nContent-Length: 0\r\n\r\n"},
        {"/cut", "HTTP/1.0 200 OK\r\nContent-Length: 1000\r\n\r\nonly a part"},
        {"/gone", "HTTP/1.0 410 Gone\r\nContent-Length: 5\r\n\r\nnope!"},
    });
    TempDir home;
    // The models folder does not exist yet, so a successful download must create it.
    const fs::path dir = home / "data" / "models";  // made by the download
    struct Case {
        const char* name;
        std::string url;
        const char* file;
        // For failures, this text only has to appear inside the message; "onnect" and "rotocol"
        // match whatever the case of their first letter.
        std::string error;  // empty: success
        bool partial_left;
    };
    // "/cut" announces 1000 bytes but sends 11, so a partial file is left behind. "sub/moved.bin"
    // must land as moved.bin, and ".." is refused with kInvalidFileName.
    const Case cases[] = {
        {"complete", server.url("/ok.bin"), "ok.bin", "", false},
        {"redirect followed", server.url("/moved"), "sub/moved.bin", "", false},
        {"cut short", server.url("/cut"), "cut.bin", "transfer closed", true},
        {"not found", server.url("/nothing"), "nothing.bin", "download failed: HTTP 404 Not Found", false},
        {"gone", server.url("/gone"), "gone.bin", "download failed: HTTP 410 Gone", false},
        {"no such host", "http://127.0.0.1:1/x", "refused.bin", "onnect", false},
        {"not the web", "file:///etc/passwd", "passwd.bin", "rotocol", false},
        {"no file name", server.url("/ok.bin"), "..", kInvalidFileName, false},
    };
    for (const auto& c : cases) {
        std::vector<DownloadProgress> progress;
        // For the success cases, the file must sit at dir/filename and hold the whole body, and
        // the last progress report must count every byte.
        const auto run = [&] {
            const auto path = download_model(dir, c.url, c.file,
                                             [&](const DownloadProgress& p) { progress.push_back(p); });
            EXPECT_EQ(path, dir / fs::path(c.file).filename()) << c.name;
            EXPECT_EQ(read_all(path), body) << c.name;
            ASSERT_FALSE(progress.empty()) << c.name;
            EXPECT_EQ(progress.back().received, body.size()) << c.name;
        };
        if (c.error.empty()) {
            EXPECT_EQ(error_of(run), "(no error)") << c.name;
        } else {
            EXPECT_NE(error_of(run).find(c.error), std::string::npos)
                << c.name << ": " << error_of(run);
            const fs::path final_name = dir / fs::path(c.file).filename();
            // ".." has no final file name, so the existence checks are skipped for it.
            if (std::string(c.file) != "..") {
                EXPECT_FALSE(fs::exists(final_name)) << c.name;
                // A partial file is expected only when a transfer is cut short; refused or failed
                // requests leave neither file.
                EXPECT_EQ(fs::exists(partial_path(final_name)), c.partial_left) << c.name;
            }
        }
    }
}

TEST(Models, AnExistingFileIsReturnedWithoutAnyRequest) {
    HttpFixture server({});
    TempDir dir;
    std::ofstream(dir / "have.bin") << "old";
    // An existing file is returned as it is: the server sees no request and the old content stays.
    EXPECT_EQ(download_model(dir.path(), server.url("/have.bin"), "have.bin"), dir / "have.bin");
    EXPECT_EQ(server.requests(), 0);
    EXPECT_EQ(read_all(dir / "have.bin"), "old");
}

TEST(Models, ThePartialFileNeverSharesTheFinalName) {
    // The extension is replaced by .part, or .part is added when there is none. A name already
    // ending in .part gets a second one, so x.part becomes x.part.part and never equals the final
    // name.
    EXPECT_EQ(partial_path("/m/x.bin"), fs::path("/m/x.part"));
    EXPECT_EQ(partial_path("/m/x"), fs::path("/m/x.part"));
    EXPECT_EQ(partial_path("/m/x.part"), fs::path("/m/x.part.part"));
}

}  // namespace
}  // namespace tarsel::voice

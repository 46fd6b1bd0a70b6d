#pragma once
// The folder of local speech-model files: naming, listing and downloading them.
// A name from the page is reduced to its last component, so no name reaches outside the
// folder.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tarsel::voice {

inline constexpr const char* kInvalidModelName = "invalid model name";
inline constexpr const char* kInvalidFileName = "invalid file name";
inline constexpr const char* kLocalTranscriptionMissing =
    "local transcription not available in this build (compiled without the local-whisper "
    "feature)";

// The application data directory joined with "models"; throws when there is none.
std::filesystem::path models_dir();

// The last component of `name` ("a/b/c.bin" gives "c.bin"), or nullopt when it has none
// ("", "..", ".", "/").
std::optional<std::filesystem::path> final_component(const std::string& name);

std::filesystem::path model_path(const std::filesystem::path& dir, const std::string& name);

// Names in `dir` ending in ".bin" (valid UTF-8, longer than 3 bytes), in listing order;
// empty when the folder cannot be read.
std::vector<std::string> list_local_models(const std::filesystem::path& dir);

struct DownloadProgress {
    std::uint64_t received = 0;
    std::optional<std::uint64_t> total;  // when the server said
};
using ProgressFn = std::function<void(const DownloadProgress&)>;

// Downloads `url` (http or https, redirects followed) into `dir` under the last component
// of `file`, unless that file exists already. The body goes to "<name>.part" first and is
// renamed when complete, so the final name never holds a partial file. Downloads to one
// destination run one at a time. Throws shell::CommandError with the failure's text.
std::filesystem::path download_model(const std::filesystem::path& dir, const std::string& url,
                                     const std::string& file, const ProgressFn& progress = {});

// "<name without extension>.part", or "<name>.part" when that would be the name itself.
std::filesystem::path partial_path(const std::filesystem::path& destination);

}  // namespace tarsel::voice

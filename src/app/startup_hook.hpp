#pragma once
// Housekeeping done once at start-up. None of it may stop the application from starting.
#include <cstddef>
#include <filesystem>
#include <optional>

namespace tarsel::app {

// Creates <app_data_dir>/models and any missing parents; skipped without a data dir.
void ensure_models_dir(const std::optional<std::filesystem::path>& app_data_dir);

// Deletes the "tarsel-shellint-*.ps1" scripts left in `dir` by earlier runs and returns
// how many were removed.
std::size_t sweep_stale_shell_scripts(const std::filesystem::path& dir);

// Deletes the temporary files of atomic writes that an earlier run left unfinished (a crash
// between writing and renaming) anywhere in the data folder; returns how many.
std::size_t sweep_store_temp_files(const std::optional<std::filesystem::path>& app_data_dir);

// $TMPDIR when set and non-empty, else /tmp.
std::filesystem::path system_temp_dir();

}  // namespace tarsel::app

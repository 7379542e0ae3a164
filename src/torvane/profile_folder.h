// The torvane profile folder of the active space ("torvane/profile" of the
// workspace root) and its repair pass, which creates the missing documents,
// carries an older CreatorProfile.md over into BrandProfile.md, removes blank
// or outdated leftovers and keeps BOOTSTRAP.md exactly while the onboarding is
// not completed.
//
// Every change of the folder (the repair pass, each read-change-write of the
// onboarding state, an onboarding turn, a synthesis) holds the folder's lock,
// so two of them never lose each other's writes. Files are replaced whole
// (temporary file, rename), never written through a link.
#pragma once

#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "core/result.h"

namespace zarvo {

struct AppState;

// The most a profile document read takes in.
inline constexpr uint64_t kMaxProfileFileBytes = uint64_t{1} << 20;

// The workspace root joined with "torvane/profile", created.
Result<std::filesystem::path> torvane_profile_dir(AppState& state);

// Whether anything at all stands at the path (a broken link too).
bool entry_exists_at(const std::filesystem::path& path);

// The regular file's text (at most 1 MiB); none for anything else.
std::optional<std::string> read_profile_text(const std::filesystem::path& path);
// The same, with the empty text for what cannot be read.
std::string read_profile_text_or_empty(const std::filesystem::path& path);

// Writes the text only where nothing at all stands at the path (a folder, a
// link and a broken link count as something), creating the parent folders.
Status write_file_if_missing(const std::filesystem::path& path, std::string_view text);
// Removes the file when it reads as blank or as an outdated creator profile
// (an unreadable one counts as blank); never fails.
void remove_blank_or_legacy_profile_file(const std::filesystem::path& path);

// The repair pass over a resolved folder; the caller holds its lock.
Status repair_torvane_profile_folder(const std::filesystem::path& dir);

// The repair pass of the active space's folder, under the folder's lock.
Status ensure_torvane_profile(AppState& state);

// The repaired folder with its lock held, for an operation that goes on to
// read or change it.
struct LockedProfileFolder {
  std::filesystem::path dir;
  std::unique_lock<std::mutex> lock;
};
Result<LockedProfileFolder> open_torvane_profile(AppState& state);

}  // namespace zarvo

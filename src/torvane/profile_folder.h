// The torvane profile folder of the active space ("torvane/profile" of the
// workspace root) and its repair pass, which creates the missing documents,
// carries an older CreatorProfile.md over into BrandProfile.md, removes blank
// or outdated leftovers and keeps BOOTSTRAP.md exactly while the onboarding is
// not completed.
//
// Every change of the folder (the repair pass, each read-change-write of the
// onboarding state, an onboarding turn, a synthesis) holds the folder's lock,
// so two of them never lose each other's writes. The folder is reached
// beneath the held workspace root and every document relative to it; files
// are replaced whole (temporary file, rename), and a link where the folder or
// a document should be is refused, never followed, written or removed.
#pragma once

#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "core/result.h"
#include "helpers/held_folder.h"

namespace zarvo {

struct AppState;

// The most a profile document read takes in.
inline constexpr uint64_t kMaxProfileFileBytes = uint64_t{1} << 20;

// The active space's profile folder held open beneath the workspace root
// ("torvane/profile", made where missing): a link in place of "torvane" or
// of the folder is refused, never followed.
Result<HeldFolder> held_torvane_profile(AppState& state);
// That folder's path, for locks and answers only (never opened by it).
Result<std::filesystem::path> torvane_profile_dir(AppState& state);

// Whether anything at all stands at the path (a broken link too).
bool entry_exists_at(const std::filesystem::path& path);
// The same for `name` in the held folder.
bool entry_exists_in(const HeldFolder& folder, std::string_view name);

// The regular file `name`'s text (at most 1 MiB), never through a link; none
// for anything else.
std::optional<std::string> read_profile_text(const HeldFolder& folder, std::string_view name);
// The same, with the empty text for what cannot be read.
std::string read_profile_text_or_empty(const HeldFolder& folder, std::string_view name);

// The document `name` replaced whole (temporary file, rename); a link there
// is refused with its reason, never written through or replaced.
Status write_profile_file(const HeldFolder& folder, std::string_view name, std::string_view text);
// The document `name` removed; a link or a folder there is left.
void remove_profile_file(const HeldFolder& folder, std::string_view name);

// Writes the text only where nothing at all stands at `name` (a folder, a
// link and a broken link count as something).
Status write_file_if_missing(const HeldFolder& folder, std::string_view name, std::string_view text);
// Removes the file when it reads as blank or as an outdated creator profile
// (an unreadable one counts as blank); never fails.
void remove_blank_or_legacy_profile_file(const HeldFolder& folder, std::string_view name);

// The repair pass over the held folder; the caller holds its lock. A link
// at the name of one of the profile's documents is refused with its reason
// before anything is written or removed.
Status repair_torvane_profile_folder(const HeldFolder& folder);

// The repair pass of the active space's folder, under the folder's lock.
Status ensure_torvane_profile(AppState& state);

// The repaired folder with its lock held, for an operation that goes on to
// read or change it. `dir` is the folder's path, for answers and the lock.
struct LockedProfileFolder {
  HeldFolder folder;
  std::filesystem::path dir;
  std::unique_lock<std::mutex> lock;
};
Result<LockedProfileFolder> open_torvane_profile(AppState& state);

}  // namespace zarvo

// The torvane profile folder and its repair pass.
#include "torvane/profile_folder.h"

#include "app_state/workspace.h"
#include "core/atomic_file.h"
#include "core/paths.h"
#include "helpers/file_utils.h"
#include "helpers/path_lock.h"
#include "helpers/text_basics.h"
#include "helpers/time_ids.h"
#include "json/json_write.h"
#include "torvane/onboarding_state_file.h"
#include "torvane/profile_documents.h"

namespace zarvo {

namespace fs = std::filesystem;

namespace {

void remove_quietly(const fs::path& path) {
  std::error_code ec;
  fs::remove(path, ec);
}

Status repair_brand_profile(const fs::path& dir) {
  fs::path brand = dir / kProfileBrandFile;
  fs::path creator = dir / kProfileCreatorFile;
  if (!entry_exists_at(brand)) {
    if (!entry_exists_at(creator)) return write_file_if_missing(brand, default_brand_doc());
    std::string text = read_profile_text_or_empty(creator);
    if (is_blank(text) || is_legacy_creator_profile(text)) return write_file_if_missing(brand, default_brand_doc());
    return write_text_file(brand, text);
  }
  if (is_legacy_creator_profile(read_profile_text_or_empty(brand))) return write_text_file(brand, default_brand_doc());
  return ok_status();
}

}  // namespace

bool entry_exists_at(const fs::path& path) {
  std::error_code ec;
  (void)fs::symlink_status(path, ec);
  return !ec;
}

Result<fs::path> torvane_profile_dir(AppState& state) {
  ZARVO_TRY_ASSIGN(fs::path torvane, workspace_torvane_dir(state));
  return ensure_dir(torvane / "profile");
}

std::optional<std::string> read_profile_text(const fs::path& path) {
  auto text = read_file_text(path, kMaxProfileFileBytes);
  if (!text.ok()) return std::nullopt;
  return std::move(text).value();
}

std::string read_profile_text_or_empty(const fs::path& path) { return read_profile_text(path).value_or(""); }

Status write_file_if_missing(const fs::path& path, std::string_view text) {
  if (entry_exists_at(path)) return ok_status();
  return write_text_file(path, text);
}

void remove_blank_or_legacy_profile_file(const fs::path& path) {
  if (!entry_exists_at(path)) return;
  std::string text = read_profile_text_or_empty(path);
  if (is_blank(text) || is_legacy_creator_profile(text)) remove_quietly(path);
}

Status repair_torvane_profile_folder(const fs::path& dir) {
  ZARVO_TRY_STATUS(write_file_if_missing(dir / kProfileAgentFile, default_agent_doc()));
  ZARVO_TRY_STATUS(write_file_if_missing(dir / kProfileSoulFile, default_soul_doc()));
  ZARVO_TRY_STATUS(write_file_if_missing(dir / kProfileIdentityFile, default_identity_doc(now_millis_text())));
  ZARVO_TRY_STATUS(repair_brand_profile(dir));
  remove_blank_or_legacy_profile_file(dir / kProfileCreatorFile);
  remove_blank_or_legacy_profile_file(dir / kProfileUserFile);
  ZARVO_TRY_STATUS(write_file_if_missing(dir / kProfileOnboardingFile, json_pretty_text(default_onboarding_state())));
  ZARVO_TRY_STATUS(write_file_if_missing(dir / kProfileStyleFile, "{}"));
  if (onboarding_completed(read_onboarding_state_file(dir))) {
    remove_quietly(dir / kProfileBootstrapFile);
    return ok_status();
  }
  return write_file_if_missing(dir / kProfileBootstrapFile, render_bootstrap_doc());
}

Result<LockedProfileFolder> open_torvane_profile(AppState& state) {
  ZARVO_TRY_ASSIGN(fs::path dir, torvane_profile_dir(state));
  LockedProfileFolder folder{dir, lock_path(dir)};
  ZARVO_TRY_STATUS(repair_torvane_profile_folder(folder.dir));
  return folder;
}

Status ensure_torvane_profile(AppState& state) {
  ZARVO_TRY_ASSIGN(LockedProfileFolder folder, open_torvane_profile(state));
  (void)folder;
  return ok_status();
}

}  // namespace zarvo

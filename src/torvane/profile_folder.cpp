// The torvane profile folder and its repair pass.
#include "torvane/profile_folder.h"

#include <sys/stat.h>

#include <array>

#include "app_state/workspace.h"
#include "core/paths.h"
#include "helpers/path_lock.h"
#include "helpers/text_basics.h"
#include "helpers/time_ids.h"
#include "json/json_write.h"
#include "torvane/onboarding_state_file.h"
#include "torvane/profile_documents.h"

namespace zarvo {

namespace fs = std::filesystem;

namespace {

// Every name the repair pass reads, writes or removes.
constexpr std::array<std::string_view, 9> kProfileNames{kProfileAgentFile,     kProfileSoulFile,
                                                        kProfileIdentityFile,  kProfileBrandFile,
                                                        kProfileCreatorFile,   kProfileUserFile,
                                                        kProfileStyleFile,     kProfileBootstrapFile,
                                                        kProfileOnboardingFile};

bool link_at(const HeldFolder& folder, std::string_view name) {
  std::optional<struct stat> info = folder.entry(fs::path(name));
  return info && S_ISLNK(info->st_mode);
}

Status refuse_link_at(const HeldFolder& folder, std::string_view name) {
  if (link_at(folder, name)) return link_in_place_refusal(folder.shown(fs::path(name)));
  return ok_status();
}

Status repair_brand_profile(const HeldFolder& dir) {
  if (!entry_exists_in(dir, kProfileBrandFile)) {
    if (!entry_exists_in(dir, kProfileCreatorFile))
      return write_file_if_missing(dir, kProfileBrandFile, default_brand_doc());
    std::string text = read_profile_text_or_empty(dir, kProfileCreatorFile);
    if (is_blank(text) || is_legacy_creator_profile(text))
      return write_file_if_missing(dir, kProfileBrandFile, default_brand_doc());
    return write_profile_file(dir, kProfileBrandFile, text);
  }
  if (is_legacy_creator_profile(read_profile_text_or_empty(dir, kProfileBrandFile)))
    return write_profile_file(dir, kProfileBrandFile, default_brand_doc());
  return ok_status();
}

}  // namespace

bool entry_exists_at(const fs::path& path) {
  // Looked at beneath the folder above, held from "/" with no link followed:
  // a link on the way stands there too, so nothing is written through it.
  Result<HeldFolder> above = HeldFolder::open_real(path.parent_path());
  if (!above.ok()) return above.error_kind() != ErrorKind::NotFound;
  return above->entry(path.filename()).has_value();
}

bool entry_exists_in(const HeldFolder& folder, std::string_view name) {
  return folder.entry(fs::path(name)).has_value();
}

Result<HeldFolder> held_torvane_profile(AppState& state) { return held_workspace_folder(state, "torvane/profile"); }

Result<fs::path> torvane_profile_dir(AppState& state) {
  ZARVO_TRY_ASSIGN(HeldFolder folder, held_torvane_profile(state));
  return folder.path();
}

std::optional<std::string> read_profile_text(const HeldFolder& folder, std::string_view name) {
  auto text = folder.read_file(fs::path(name), kMaxProfileFileBytes);
  if (!text.ok() || !*text) return std::nullopt;
  return std::move(**text);
}

std::string read_profile_text_or_empty(const HeldFolder& folder, std::string_view name) {
  return read_profile_text(folder, name).value_or("");
}

Status write_profile_file(const HeldFolder& folder, std::string_view name, std::string_view text) {
  ZARVO_TRY_STATUS(refuse_link_at(folder, name));
  return folder.write_file(fs::path(name), text);
}

void remove_profile_file(const HeldFolder& folder, std::string_view name) {
  std::optional<struct stat> info = folder.entry(fs::path(name));
  // A link is left where it is, and a folder of that name is no document.
  if (!info || S_ISLNK(info->st_mode) || S_ISDIR(info->st_mode)) return;
  (void)folder.remove(fs::path(name));
}

Status write_file_if_missing(const HeldFolder& folder, std::string_view name, std::string_view text) {
  if (entry_exists_in(folder, name)) return ok_status();
  return write_profile_file(folder, name, text);
}

void remove_blank_or_legacy_profile_file(const HeldFolder& folder, std::string_view name) {
  if (!entry_exists_in(folder, name)) return;
  std::string text = read_profile_text_or_empty(folder, name);
  if (is_blank(text) || is_legacy_creator_profile(text)) remove_profile_file(folder, name);
}

Status repair_torvane_profile_folder(const HeldFolder& dir) {
  for (std::string_view name : kProfileNames) ZARVO_TRY_STATUS(refuse_link_at(dir, name));
  ZARVO_TRY_STATUS(write_file_if_missing(dir, kProfileAgentFile, default_agent_doc()));
  ZARVO_TRY_STATUS(write_file_if_missing(dir, kProfileSoulFile, default_soul_doc()));
  ZARVO_TRY_STATUS(write_file_if_missing(dir, kProfileIdentityFile, default_identity_doc(now_millis_text())));
  ZARVO_TRY_STATUS(repair_brand_profile(dir));
  remove_blank_or_legacy_profile_file(dir, kProfileCreatorFile);
  remove_blank_or_legacy_profile_file(dir, kProfileUserFile);
  ZARVO_TRY_STATUS(write_file_if_missing(dir, kProfileOnboardingFile, json_pretty_text(default_onboarding_state())));
  ZARVO_TRY_STATUS(write_file_if_missing(dir, kProfileStyleFile, "{}"));
  if (onboarding_completed(read_onboarding_state_file(dir))) {
    remove_profile_file(dir, kProfileBootstrapFile);
    return ok_status();
  }
  return write_file_if_missing(dir, kProfileBootstrapFile, render_bootstrap_doc());
}

Result<LockedProfileFolder> open_torvane_profile(AppState& state) {
  ZARVO_TRY_ASSIGN(HeldFolder held, held_torvane_profile(state));
  fs::path dir = held.path();
  LockedProfileFolder folder{std::move(held), dir, lock_path(dir)};
  ZARVO_TRY_STATUS(repair_torvane_profile_folder(folder.folder));
  return folder;
}

Status ensure_torvane_profile(AppState& state) {
  ZARVO_TRY_ASSIGN(LockedProfileFolder folder, open_torvane_profile(state));
  (void)folder;
  return ok_status();
}

}  // namespace zarvo

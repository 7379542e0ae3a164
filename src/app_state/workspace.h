// Workspace folders: where each space's root lies, the cached root of the
// active space, its standard folders and the named folders other modules use.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "app_state/app_state.h"
#include "core/result.h"
#include "helpers/held_folder.h"
#include "json/json_write.h"

namespace zarvo {

// The setting "workspace_dir" trimmed, else the default base.
std::filesystem::path workspace_base_dir(const Json& settings);
// home / ".zarvo" (current folder / ".zarvo", then "./.zarvo" as fallbacks).
std::filesystem::path default_workspace_base();
bool is_default_workspace_base(const std::filesystem::path& path);
// Byte comparison after turning backslashes into "/"; nothing else normalised.
bool paths_equal_normalized(const std::filesystem::path& a, const std::filesystem::path& b);
// The text a workspace setting is kept as, so that one folder is one
// workspace however it is spelled: a leading "~" is the home folder; the
// path is folded lexically (repeated separators, "." and "..", a trailing
// separator) and, where it exists, taken by its real path (links followed);
// the default base by any spelling is the default base as it names itself.
// A blank text stays as it is (it names the default base). A relative path
// is refused: it would be taken from the folder the program started in.
Result<std::string> workspace_setting_text(std::string_view text);
// Whether a workspace setting holds a relative path (after "~").
bool is_relative_workspace_setting(std::string_view text);
// The app's own folder (".zarvo") of each space under a workspace base: the
// base's own when the base is a space root itself (a chosen base is the
// "default" space; of the default base, only one already there) and
// "spaces/<id>/.zarvo" of each space folder there. A missing one is made
// where its space's root exists (unless `make_missing` is false: a space is
// being removed), so that nothing else puts one there first.
std::vector<std::filesystem::path> workspace_private_folders(const std::filesystem::path& base,
                                                             bool make_missing = true);
// The folder of a workspace base that holds its spaces' roots ("spaces"),
// made when missing (a plain mkdir) unless `make_missing` is false: a run
// sees it read-only, so a space made there later is kept from the run.
std::filesystem::path workspace_spaces_folder(const std::filesystem::path& base, bool make_missing = true);
// Creates the ten standard folders of a root, in order; the first failure ends.
Status ensure_workspace_dirs(const std::filesystem::path& root);

// Where the root of the space `space_id` lies for the workspace base `base`;
// nothing is made or looked at.
std::filesystem::path space_root_path(const std::filesystem::path& base, const std::string& space_id);
// The root of a space for these settings (standard folders created); the
// cache is neither read nor written.
Result<std::filesystem::path> active_space_workspace_root(const Json& settings, const std::string& space_id);
// The same from the workspace base the settings name (`workspace_base_dir`).
Result<std::filesystem::path> space_workspace_root(const std::filesystem::path& base, const std::string& space_id);
// The root of the active space, from the cache (filled on first use).
Result<std::filesystem::path> workspace_root(AppState& state);
// The root of the active space held open: every write, move and removal the
// app makes in the workspace goes beneath it (helpers/held_folder.h), so a
// link the agent's commands leave in place of an app folder leads nowhere.
Result<HeldFolder> held_workspace_root(AppState& state);
// The app folder `inner` of the active space (made where missing), beneath
// the held root with no link on the way.
Result<HeldFolder> held_workspace_folder(AppState& state, const std::filesystem::path& inner);
// The active space's app folder `name` ("knowledge", "media") held for reads
// as its writes hold it (a link the person trusted there followed); holding
// nothing where it is refused, so a read of it finds nothing.
HeldFolder app_folder_for_reads(AppState& state, const std::string& name);
// Where the links the person trusted at the active space's app folders lead,
// each only while it is the link trusted and leads to the folder trusted:
// those folders are the space's, as the workspace is.
std::vector<std::filesystem::path> trusted_link_targets(AppState& state);
// Takes the lock of a space's root before a switch reads it (see
// app_state/workspace_lock.h): refused while another program holds it.
Status claim_space_root(AppState& state, const std::string& space_id);
// Resolves a space's root (its lock taken, see app_state/workspace_lock.h)
// and stores it in the cache; the lock of the root it replaces goes.
Result<std::filesystem::path> refresh_workspace_root(AppState& state, const Json& settings,
                                                     const std::string& space_id);
// While a mark lives, `root` counts as being removed: `workspace_root` and
// `refresh_workspace_root` answer an error for a root at or inside it instead
// of making its standard folders again, and the knowledge source watcher
// waits. A space's deletion holds one over the removal and the switch away.
class FolderRemovalMark {
 public:
  FolderRemovalMark(AppState& state, std::filesystem::path root);
  ~FolderRemovalMark();
  FolderRemovalMark(const FolderRemovalMark&) = delete;
  FolderRemovalMark& operator=(const FolderRemovalMark&) = delete;

 private:
  AppState& state_;
  std::filesystem::path root_;
};
// Whether a folder is being removed now (true when that lock is broken).
bool folder_removal_under_way(AppState& state);

// The folder holding the store file, created.
Result<std::filesystem::path> app_data_dir(const AppState& state);
// root / "assets", carrying an older "subjects" library over when it is free.
Result<std::filesystem::path> ensure_subjects_dir(AppState& state);
// The same folder held, beneath the held root with no link on the way.
Result<HeldFolder> held_subjects_folder(AppState& state);

Result<std::filesystem::path> workspace_manuscripts_dir(AppState& state);
// A path from outside confined to the active space's manuscripts folder
// (created), or "Path is outside manuscripts root".
Result<std::filesystem::path> resolve_manuscript_path(AppState& state, std::string_view path);
Result<std::filesystem::path> workspace_knowledge_dir(AppState& state);
Result<std::filesystem::path> workspace_media_dir(AppState& state);
// media / "voice-samples": the voice samples recorded in the window.
Result<std::filesystem::path> workspace_voice_samples_dir(AppState& state);
Result<std::filesystem::path> workspace_cover_dir(AppState& state);
Result<std::filesystem::path> workspace_torvane_dir(AppState& state);
Result<std::filesystem::path> workspace_remotion_elements_dir(AppState& state);
// "advisors/<slug>/knowledge": a member's knowledge folder, made where
// missing beneath the held root.
Result<std::filesystem::path> advisor_knowledge_dir(AppState& state, const std::string& advisor_id);
Result<std::filesystem::path> wechat_official_drafts_dir(AppState& state);

}  // namespace zarvo

// Resolving and creating workspace folders.
#include "app_state/workspace.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <mutex>

#include "app_state/folder_link_trust.h"
#include "app_state/settings_keys.h"
#include "app_state/held_space_root.h"
#include "app_state/workspace_choice.h"
#include "app_state/workspace_lock.h"
#include "app_state/workspace_root_standing.h"
#include "core/paths.h"
#include "helpers/file_utils.h"
#include "helpers/json_members.h"
#include "helpers/manuscript_paths.h"
#include "helpers/text_paths.h"
#include "helpers/text_basics.h"

namespace zarvo {

namespace fs = std::filesystem;

namespace {

// The home folder when the platform reports one.
std::optional<fs::path> known_home() {
  fs::path h = home_dir();
  if (h.empty() || h == fs::path(".")) return std::nullopt;
  return h;
}

// An app folder of the active space, made where missing beneath the held
// root; a link on the way is refused, never followed.
Result<fs::path> root_child(AppState& state, std::initializer_list<const char*> parts) {
  fs::path inner;
  for (const char* p : parts) inner /= p;
  ZARVO_TRY_ASSIGN(HeldFolder folder, held_workspace_folder(state, inner));
  return folder.path();
}

// The root itself opened: the person's choice, stored by its real path, in a
// folder no confined run writes. What lies beneath it is reached only
// through this descriptor.
Result<HeldFolder> open_workspace_root(const fs::path& root) {
  OwnedFd fd(::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (fd.fd < 0) return Error{errno_error_text(errno) + ": " + utf8_lossy(root.string())};
  return HeldFolder::adopt(std::move(fd), root);
}

// The failure of a folder that could not be made where another kind of
// entry holds its name, as the system words it.
Error not_a_folder(const fs::path& shown) {
  return Error{io_error_text(std::error_code(EEXIST, std::generic_category())) + ": " + utf8_lossy(shown.string())};
}

std::string normalized_text(const fs::path& p) { return replace_all(utf8_lossy(p.string()), "\\", "/"); }


bool at_or_inside(const fs::path& path, const fs::path& base) {
  fs::path b = base.lexically_normal();
  if (!b.has_filename() && b.has_relative_path()) b = b.parent_path();  // a trailing separator
  fs::path a = path.lexically_normal();
  auto [end, _] = std::mismatch(b.begin(), b.end(), a.begin(), a.end());
  return end == b.end();
}

// Whether `root` may be reached or made by its name: not a held root that
// is lost, nor inside one, nor a missing folder around one.
Status may_reach_root(const fs::path& root) {
  ZARVO_TRY_ASSIGN(std::optional<HeldFolder> held, standing_held_root(root));
  if (held) return ok_status();
  return may_make_root_by_name(root);
}

// Makes the standard folders of `root` unless it lies at or inside a folder
// being removed. The marks' lock is held while the folders are made, so once
// a mark is placed no making of them is under way for its folder. With
// `only_while_cached`, they are made only while the root cache still names
// `root`: false when it has moved on since it was read (a space deleted
// meanwhile, whose folders must not come back); a deletion holds the marks'
// lock while it moves the cache away.
Result<bool> ensure_dirs_unless_removed(AppState& state, const fs::path& root, bool only_while_cached) {
  ZARVO_TRY_ASSIGN(
      Result<bool> made, state.folders_being_removed.with([&](std::vector<fs::path>& folders) -> Result<bool> {
        if (std::any_of(folders.begin(), folders.end(), [&](const fs::path& f) { return at_or_inside(root, f); }))
          return Error{"workspace folder is being removed: " + utf8_lossy(root.string())};
        if (only_while_cached) {
          ZARVO_TRY_ASSIGN(fs::path current, state.workspace_root_cache.with([](fs::path& p) { return p; }));
          if (current != root) return false;
        } else {
          // A root newly opened is this program's alone first; the lock's
          // folder is never made at the name of a root that went.
          ZARVO_TRY_STATUS(may_reach_root(root));
          ZARVO_TRY_STATUS(claim_workspace_root(root));
        }
        ZARVO_TRY_STATUS(ensure_workspace_dirs(root));
        return true;
      }));
  return made;
}

}  // namespace

fs::path default_workspace_base() {
  if (auto h = known_home()) return *h / ".zarvo";
  std::error_code ec;
  fs::path cwd = fs::current_path(ec);
  if (!ec) return cwd / ".zarvo";
  return fs::path(".") / ".zarvo";
}

fs::path workspace_base_dir(const Json& settings) {
  if (auto dir = json_non_empty_string(settings, settings_key::kWorkspaceDir)) return fs::path(*dir);
  return default_workspace_base();
}

bool paths_equal_normalized(const fs::path& a, const fs::path& b) { return normalized_text(a) == normalized_text(b); }

namespace {

// The setting's text trimmed, "~" and "~/…" taken from the home folder.
fs::path workspace_setting_path(std::string_view text) {
  const std::string trimmed = trim_text(text);
  if (trimmed == "~" || trimmed.starts_with("~/")) {
    if (auto h = known_home()) return trimmed.size() <= 2 ? *h : *h / trimmed.substr(2);
  }
  return fs::path(trimmed);
}

// Lexically folded, with no trailing separator (the root stays "/").
fs::path folded(const fs::path& path) {
  fs::path out = path.lexically_normal();
  if (!out.has_filename() && out.has_relative_path()) out = out.parent_path();
  return out;
}

// Folded, then by its real path as far as it exists.
fs::path real_or_folded(const fs::path& path) {
  std::error_code ec;
  fs::path real = fs::weakly_canonical(folded(path), ec);
  return ec ? folded(path) : folded(real);
}

}  // namespace

bool is_relative_workspace_setting(std::string_view text) {
  if (is_blank(text)) return false;
  return !workspace_setting_path(text).is_absolute();
}

Result<std::string> workspace_setting_text(std::string_view text) {
  if (is_blank(text)) return std::string(text);
  const fs::path path = workspace_setting_path(text);
  if (!path.is_absolute()) return Error{"工作区文件夹须为绝对路径（以 / 或 ~/ 开头）"};
  const fs::path real = real_or_folded(path);
  if (auto h = known_home(); h && real == real_or_folded(*h / ".zarvo")) return (*h / ".zarvo").string();
  return real.string();
}

bool is_default_workspace_base(const fs::path& path) {
  auto h = known_home();
  return h && paths_equal_normalized(path, *h / ".zarvo");
}

std::vector<fs::path> workspace_private_folders(const fs::path& base, bool make_missing) {
  std::vector<fs::path> roots, out;
  std::error_code ec;
  // The default base is no space's root; a ".zarvo" there is still the
  // app's (a start that could not resolve its space used the base).
  if (!is_default_workspace_base(base)) roots.push_back(base);
  else if (fs::is_directory(base / ".zarvo", ec)) out.push_back(base / ".zarvo");
  for (fs::directory_iterator it(base / "spaces", ec), end; !ec && it != end; it.increment(ec))
    if (it->is_directory(ec) && !it->is_symlink(ec)) roots.push_back(it->path());
  for (const fs::path& root : roots) {
    if (!fs::is_directory(fs::symlink_status(root, ec))) continue;
    // A plain mkdir: it never follows a link left in the name's place.
    if (make_missing) (void)::mkdir((root / ".zarvo").c_str(), 0777);
    out.push_back(root / ".zarvo");
  }
  return out;
}

fs::path workspace_spaces_folder(const fs::path& base, bool make_missing) {
  std::error_code ec;
  if (make_missing && fs::is_directory(fs::symlink_status(base, ec))) (void)::mkdir((base / "spaces").c_str(), 0777);
  return base / "spaces";
}

namespace {

// The standard folders of a held root, made beneath it with mkdirat.
Status make_standard_folders(const HeldFolder& held) {
  static const char* kFolders[][2] = {{"manuscripts", nullptr}, {"knowledge", nullptr},
                                      {"media", nullptr},       {"cover", nullptr},
                                      {"torvane", nullptr},     {"torvane", "profile"},
                                      {"memory", nullptr},      {"assets", nullptr},
                                      {"chatrooms", nullptr},   {"remotion-elements", nullptr}};
  for (const auto& f : kFolders) {
    Result<HeldFolder> parent = f[1] ? held.folder(f[0]) : Result<HeldFolder>(held);
    // A link in a folder's place stays as it is: what needs the folder
    // refuses it with its reason; nothing here follows it.
    if (!parent.ok()) {
      if (parent.error_kind() == ErrorKind::Refused) continue;
      return std::move(parent).take_error();
    }
    const char* name = f[1] ? f[1] : f[0];
    Result<bool> made = parent->make_folder(name);
    if (made.ok() || made.error_kind() == ErrorKind::Refused) continue;
    if (made.error_kind() == ErrorKind::InvalidInput) return not_a_folder(parent->shown(name));
    return std::move(made).take_error();
  }
  return ok_status();
}

// A root this process holds is reached through its descriptor while the
// folder at its path is still that one, and refused once it is not (moved
// or deleted while the app runs): its old name is never made again. Any
// other root is made by its name (a space's root in the spaces folder, or
// the folder the person chose) and opened.
Result<HeldFolder> root_with_standard_folders(const fs::path& root) {
  ZARVO_TRY_ASSIGN(std::optional<HeldFolder> kept, standing_held_root(root));
  HeldFolder held;
  if (kept) {
    held = std::move(*kept);
  } else {
    ZARVO_TRY_STATUS(may_make_root_by_name(root));
    std::error_code ec;
    fs::create_directories(root, ec);
    if (ec) return Error{io_error_text(ec)};
    ZARVO_TRY_ASSIGN(held, open_workspace_root(root));
  }
  ZARVO_TRY_STATUS(make_standard_folders(held));
  return held;
}

}  // namespace

Status ensure_workspace_dirs(const fs::path& root) {
  ZARVO_TRY_ASSIGN(HeldFolder held, root_with_standard_folders(root));
  (void)held;
  return ok_status();
}

Result<fs::path> active_space_workspace_root(const Json& settings, const std::string& space_id) {
  return space_workspace_root(workspace_base_dir(settings), space_id);
}

fs::path space_root_path(const fs::path& base, const std::string& space_id) {
  bool is_default = is_default_workspace_base(base);
  return (!is_default && space_id == "default") ? base : base / "spaces" / space_id;
}

Result<fs::path> space_workspace_root(const fs::path& base, const std::string& space_id) {
  ZARVO_TRY_STATUS(check_workspace_choice(base));
  fs::path root = space_root_path(base, space_id);
  ZARVO_TRY_STATUS(ensure_workspace_dirs(root));
  return root;
}

Result<HeldFolder> held_space_root(const fs::path& base, const std::string& space_id) {
  ZARVO_TRY_STATUS(check_workspace_choice(base));
  return root_with_standard_folders(space_root_path(base, space_id));
}

Result<fs::path> refresh_workspace_root(AppState& state, const Json& settings, const std::string& space_id) {
  // One root moves in at a time: the lock let go of at the end is never one
  // that another refresh has just taken.
  static std::mutex moving_in;
  std::lock_guard one_at_a_time(moving_in);
  const fs::path base = workspace_base_dir(settings);
  // No root is worked out, made or held in a workspace that holds the home
  // or the app's data, however its setting came to be stored.
  ZARVO_TRY_STATUS(check_workspace_choice(base));
  fs::path root = space_root_path(base, space_id);
  // The root chosen (a settings save, a switch) may be a folder put at the
  // name of one held before that went: the person's, taken as chosen again.
  // Where nothing stands at the name, a root that went stays refused.
  std::error_code ec;
  if (fs::is_directory(fs::symlink_status(root, ec))) forget_held_workspace_root(root);
  ZARVO_TRY_STATUS(ensure_dirs_unless_removed(state, root, false));
  // The root chosen is opened here, once, and replaces the one held before.
  ZARVO_TRY_ASSIGN(HeldFolder held, open_workspace_root(root));
  auto stored = state.workspace_root_cache.with([&](fs::path& cached) { cached = root; });
  if (!stored.ok()) return std::move(stored).take_error();
  fs::path left;
  ZARVO_TRY_STATUS(state.workspace_root_held.with([&](HeldFolder& kept) {
    left = kept.path();
    kept = held;
  }));
  if (!left.empty() && left != root) forget_held_workspace_root(left);
  note_held_workspace_root(held);
  note_trusted_links_at(state, root);
  keep_only_workspace_root(root);
  return root;
}

Status claim_space_root(AppState& state, const std::string& space_id) {
  ZARVO_TRY_ASSIGN(auto pair, read_settings_and_active_space(state));
  const fs::path base = workspace_base_dir(pair.first);
  ZARVO_TRY_STATUS(check_workspace_choice(base));
  const fs::path root = space_root_path(base, space_id);
  ZARVO_TRY_ASSIGN(Status claimed, state.folders_being_removed.with([&](std::vector<fs::path>& folders) -> Status {
    if (std::any_of(folders.begin(), folders.end(), [&](const fs::path& f) { return at_or_inside(root, f); }))
      return Error{"workspace folder is being removed: " + utf8_lossy(root.string())};
    ZARVO_TRY_STATUS(may_reach_root(root));
    return claim_workspace_root(root);
  }));
  return claimed;
}

Result<fs::path> workspace_root(AppState& state) {
  // A root read from the cache may be replaced before its folders are made;
  // the one the cache holds then is taken instead.
  for (int attempt = 0; attempt < 8; ++attempt) {
    ZARVO_TRY_ASSIGN(fs::path cached, state.workspace_root_cache.with([](fs::path& p) { return p; }));
    if (cached.empty()) break;
    ZARVO_TRY_ASSIGN(bool made, ensure_dirs_unless_removed(state, cached, true));
    if (made) return cached;
  }
  ZARVO_TRY_ASSIGN(auto pair, read_settings_and_active_space(state));
  return refresh_workspace_root(state, pair.first, pair.second);
}

Result<HeldFolder> held_workspace_root(AppState& state) {
  ZARVO_TRY_ASSIGN(fs::path root, workspace_root(state));
  ZARVO_TRY_ASSIGN(std::optional<HeldFolder> kept,
                   state.workspace_root_held.with([&](HeldFolder& held) -> std::optional<HeldFolder> {
                     if (held.held() && held.path() == root) return held;
                     return std::nullopt;
                   }));
  // The links the person trusted at its app folders come with it.
  if (kept) return root_with_trusted_links(state, std::move(*kept));
  // A root no choice opened yet (a state made with its root, as a test's):
  // opened now, once, and kept while it stays the active space's.
  ZARVO_TRY_ASSIGN(HeldFolder opened, open_workspace_root(root));
  ZARVO_TRY_ASSIGN(bool kept_now, state.workspace_root_held.with([&](HeldFolder& held) {
    if (held.held() && held.path() == root) return false;
    held = opened;
    return true;
  }));
  if (kept_now) note_held_workspace_root(opened);
  return root_with_trusted_links(state, std::move(opened));
}

Result<HeldFolder> held_workspace_folder(AppState& state, const fs::path& inner) {
  ZARVO_TRY_ASSIGN(HeldFolder root, held_workspace_root(state));
  return root.folder(inner, true);
}

HeldFolder app_folder_for_reads(AppState& state, const std::string& name) {
  Result<HeldFolder> folder = held_workspace_folder(state, name);
  return folder.ok() ? std::move(folder).value() : HeldFolder();
}

std::vector<fs::path> trusted_link_targets(AppState& state) {
  std::vector<fs::path> targets;
  Result<HeldFolder> root = held_workspace_root(state);
  if (!root.ok()) return targets;
  std::shared_ptr<const FolderLinkTrust> trust = trusted_links_beneath(state, root->path().string());
  if (!trust) return targets;
  for (const TrustedFolderLink& link : trust->links)
    if (root->folder(link.name).ok()) targets.emplace_back(link.target);
  return targets;
}

FolderRemovalMark::FolderRemovalMark(AppState& state, fs::path root) : state_(state), root_(std::move(root)) {
  (void)state_.folders_being_removed.with([&](std::vector<fs::path>& folders) { folders.push_back(root_); });
}

FolderRemovalMark::~FolderRemovalMark() {
  (void)state_.folders_being_removed.with([&](std::vector<fs::path>& folders) {
    if (auto it = std::find(folders.begin(), folders.end(), root_); it != folders.end()) folders.erase(it);
  });
}

bool folder_removal_under_way(AppState& state) {
  auto any = state.folders_being_removed.with([](std::vector<fs::path>& folders) { return !folders.empty(); });
  return !any.ok() || *any;
}

Result<fs::path> app_data_dir(const AppState& state) {
  fs::path parent = state.store_path.parent_path();
  if (parent.empty()) return Error{"Zarvo store root is unavailable"};
  return ensure_dir(parent);
}

Result<HeldFolder> held_subjects_folder(AppState& state) {
  ZARVO_TRY_ASSIGN(HeldFolder root, held_workspace_root(state));
  // An older "subjects" library moves in while "assets" holds nothing, each
  // name looked at as it is (a link there is no library of the app's).
  auto is_folder = [&](const char* name) {
    std::optional<struct stat> info = root.entry(name);
    return info && S_ISDIR(info->st_mode);
  };
  if (!root.is_file("assets/catalog.json") && root.is_file("subjects/catalog.json") && is_folder("assets")) {
    ZARVO_TRY_ASSIGN(std::vector<FolderEntry> held, root.entries("assets"));
    if (held.empty()) ZARVO_TRY_STATUS(root.remove("assets"));
  }
  if (!root.entry("assets") && is_folder("subjects")) ZARVO_TRY_STATUS(root.rename("subjects", "assets"));
  return root.folder("assets", true);
}

Result<fs::path> ensure_subjects_dir(AppState& state) {
  ZARVO_TRY_ASSIGN(HeldFolder library, held_subjects_folder(state));
  return library.path();
}

Result<fs::path> workspace_manuscripts_dir(AppState& s) { return root_child(s, {"manuscripts"}); }
Result<fs::path> resolve_manuscript_path(AppState& s, std::string_view path) {
  ZARVO_TRY_ASSIGN(fs::path root, workspace_manuscripts_dir(s));
  return resolve_path_under_manuscripts_root(root, path);
}
Result<fs::path> workspace_knowledge_dir(AppState& s) { return root_child(s, {"knowledge"}); }
Result<fs::path> workspace_media_dir(AppState& s) { return root_child(s, {"media"}); }
Result<fs::path> workspace_voice_samples_dir(AppState& s) { return root_child(s, {"media", "voice-samples"}); }
Result<fs::path> workspace_cover_dir(AppState& s) { return root_child(s, {"cover"}); }
Result<fs::path> workspace_torvane_dir(AppState& s) { return root_child(s, {"torvane"}); }
Result<fs::path> workspace_remotion_elements_dir(AppState& s) { return root_child(s, {"remotion-elements"}); }
Result<fs::path> wechat_official_drafts_dir(AppState& s) { return root_child(s, {"wechat-official", "drafts"}); }

Result<fs::path> advisor_knowledge_dir(AppState& state, const std::string& advisor_id) {
  // Made where missing beneath the held root: a link in place of the
  // member's folder or its knowledge is refused, never made through.
  ZARVO_TRY_ASSIGN(HeldFolder folder,
                   held_workspace_folder(state, fs::path("advisors") / path_to_slug(advisor_id) / "knowledge"));
  return folder.path();
}

}  // namespace zarvo

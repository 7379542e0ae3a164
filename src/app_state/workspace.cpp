// Resolving and creating workspace folders.
#include "app_state/workspace.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <mutex>

#include "app_state/settings_keys.h"
#include "app_state/workspace_lock.h"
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

Result<fs::path> root_child(AppState& state, std::initializer_list<const char*> parts) {
  ZARVO_TRY_ASSIGN(fs::path dir, workspace_root(state));
  for (const char* p : parts) dir /= p;
  return ensure_dir(dir);
}

std::string normalized_text(const fs::path& p) { return replace_all(utf8_lossy(p.string()), "\\", "/"); }

fs::path space_root_path(const fs::path& base, const std::string& space_id) {
  bool is_default = is_default_workspace_base(base);
  return (!is_default && space_id == "default") ? base : base / "spaces" / space_id;
}

bool at_or_inside(const fs::path& path, const fs::path& base) {
  fs::path b = base.lexically_normal();
  if (!b.has_filename() && b.has_relative_path()) b = b.parent_path();  // a trailing separator
  fs::path a = path.lexically_normal();
  auto [end, _] = std::mismatch(b.begin(), b.end(), a.begin(), a.end());
  return end == b.end();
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
          // A root newly opened is this program's alone first.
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

Status ensure_workspace_dirs(const fs::path& root) {
  static const char* kFolders[][2] = {{"manuscripts", nullptr}, {"knowledge", nullptr},
                                      {"media", nullptr},       {"cover", nullptr},
                                      {"torvane", nullptr},     {"torvane", "profile"},
                                      {"memory", nullptr},      {"assets", nullptr},
                                      {"chatrooms", nullptr},   {"remotion-elements", nullptr}};
  // The root itself is the person's choice; its folders are made beneath it
  // held open. A link in place of one is left as it is, never made through:
  // what reaches that folder later refuses it with the reason.
  std::error_code ec;
  fs::create_directories(root, ec);
  if (ec) return Error{io_error_text(ec)};
  OwnedFd fd(::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (fd.fd < 0) return Error{errno_error_text(errno) + ": " + utf8_lossy(root.string())};
  const HeldFolder held = HeldFolder::adopt(std::move(fd), root);
  for (const auto& f : kFolders) {
    fs::path dir = f[0];
    if (f[1]) dir /= f[1];
    bool linked = false;
    for (const fs::path& on_the_way : {fs::path(f[0]), dir}) {
      std::optional<struct stat> info = held.entry(on_the_way);
      linked = linked || (info && S_ISLNK(info->st_mode));
    }
    if (linked) continue;
    auto made = held.make_folder(dir);
    if (made.ok()) continue;
    // Another file where the folder belongs.
    if (std::optional<struct stat> info = held.entry(dir); info && !S_ISDIR(info->st_mode))
      return Error{errno_error_text(EEXIST)};
    return Error{made.error()};
  }
  return ok_status();
}

Result<fs::path> active_space_workspace_root(const Json& settings, const std::string& space_id) {
  return space_workspace_root(workspace_base_dir(settings), space_id);
}

Result<fs::path> space_workspace_root(const fs::path& base, const std::string& space_id) {
  fs::path root = space_root_path(base, space_id);
  ZARVO_TRY_STATUS(ensure_workspace_dirs(root));
  return root;
}

Result<fs::path> refresh_workspace_root(AppState& state, const Json& settings, const std::string& space_id) {
  // One root moves in at a time: the lock let go of at the end is never one
  // that another refresh has just taken.
  static std::mutex moving_in;
  std::lock_guard one_at_a_time(moving_in);
  fs::path root = space_root_path(workspace_base_dir(settings), space_id);
  ZARVO_TRY_STATUS(ensure_dirs_unless_removed(state, root, false));
  auto stored = state.workspace_root_cache.with([&](fs::path& cached) { cached = root; });
  if (!stored.ok()) return std::move(stored).take_error();
  keep_only_workspace_root(root);
  return root;
}

Status claim_space_root(AppState& state, const std::string& space_id) {
  ZARVO_TRY_ASSIGN(auto pair, read_settings_and_active_space(state));
  const fs::path root = space_root_path(workspace_base_dir(pair.first), space_id);
  ZARVO_TRY_ASSIGN(Status claimed, state.folders_being_removed.with([&](std::vector<fs::path>& folders) -> Status {
    if (std::any_of(folders.begin(), folders.end(), [&](const fs::path& f) { return at_or_inside(root, f); }))
      return Error{"workspace folder is being removed: " + utf8_lossy(root.string())};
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
  // The root itself is the person's choice, stored by its real path, in a
  // folder no confined run writes; what lies beneath it is reached only
  // through this descriptor.
  OwnedFd fd(::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (fd.fd < 0) return Error{errno_error_text(errno) + ": " + utf8_lossy(root.string())};
  return HeldFolder::adopt(std::move(fd), root);
}

Result<HeldFolder> held_workspace_folder(AppState& state, const fs::path& inner) {
  ZARVO_TRY_ASSIGN(HeldFolder root, held_workspace_root(state));
  return root.folder(inner, true);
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

Result<fs::path> ensure_subjects_dir(AppState& state) {
  ZARVO_TRY_ASSIGN(fs::path root, workspace_root(state));
  fs::path fresh = root / "assets";
  fs::path old = root / "subjects";
  std::error_code ec;
  if (!fs::exists(fresh / "catalog.json", ec) && fs::exists(old / "catalog.json", ec) && fs::exists(fresh, ec)) {
    fs::directory_iterator it(fresh, ec);
    if (ec) return Error{io_error_text(ec)};
    if (it == fs::directory_iterator()) {
      fs::remove(fresh, ec);
      if (ec) return Error{io_error_text(ec)};
    }
  }
  if (!fs::exists(fresh, ec) && fs::exists(old, ec)) {
    fs::rename(old, fresh, ec);
    if (ec) return Error{io_error_text(ec)};
  }
  return ensure_dir(fresh);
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
Result<fs::path> workspace_advisors_dir(AppState& s) { return root_child(s, {"advisors"}); }
Result<fs::path> wechat_official_drafts_dir(AppState& s) { return root_child(s, {"wechat-official", "drafts"}); }

Result<fs::path> advisor_avatars_dir(AppState& state) {
  ZARVO_TRY_ASSIGN(fs::path dir, workspace_advisors_dir(state));
  return ensure_dir(dir / "avatars");
}

Result<fs::path> advisor_knowledge_dir(AppState& state, const std::string& advisor_id) {
  ZARVO_TRY_ASSIGN(fs::path dir, workspace_advisors_dir(state));
  ZARVO_TRY_ASSIGN(fs::path own, ensure_dir(dir / path_to_slug(advisor_id)));
  return ensure_dir(own / "knowledge");
}

}  // namespace zarvo

// The application's own channel bodies.
#include "commands/system/app_channels.h"

#include <sys/stat.h>

#include "app_state/workspace.h"
#include "app_state/workspace_choice.h"
#include "commands/system/desktop_services.h"
#include "commands/system/update_check.h"
#include "file_refs/file_preview.h"
#include "helpers/request_payload.h"
#include "helpers/text_basics.h"

namespace zarvo {

namespace fs = std::filesystem;

namespace {

// The longest piece of a caller's path that an error text repeats: a path of
// any length may arrive, and the answer must stay readable.
constexpr size_t kShownPathChars = 200;

std::string shown_path(const fs::path& path) { return text_cut_with_ellipsis(path.native(), kShownPathChars); }

// "path" (text), or the payload itself as text.
struct AppOpenPathRequest {
  std::optional<std::string> path;
  static constexpr std::string_view record_name = "AppOpenPathRequest";
  static constexpr auto record_fields() { return std::tuple{field("path", &AppOpenPathRequest::path)}; }
};

// "url" (text), or the payload itself as text.
struct AppOpenReleasePageRequest {
  std::optional<std::string> url;
  static constexpr std::string_view record_name = "AppOpenReleasePageRequest";
  static constexpr auto record_fields() { return std::tuple{field("url", &AppOpenReleasePageRequest::url)}; }
};

struct ClipboardWriteHtmlRequest {
  std::optional<std::string> text, html;
  static constexpr std::string_view record_name = "ClipboardWriteHtmlRequest";
  static constexpr auto record_fields() {
    return std::tuple{field("text", &ClipboardWriteHtmlRequest::text), field("html", &ClipboardWriteHtmlRequest::html)};
  }
};

bool is_inside(const fs::path& path, const fs::path& root) {
  auto rel = path.lexically_relative(root);
  return !rel.empty() && *rel.begin() != "..";
}

}  // namespace

std::vector<fs::path> openable_roots(AppState& state) {
  std::vector<fs::path> roots;
  if (auto root = workspace_root(state); root.ok()) roots.push_back(*root);
  if (auto settings = read_app_settings(state); settings.ok()) roots.push_back(workspace_base_dir(*settings));
  if (!state.store_path.empty()) roots.push_back(state.store_path.parent_path());
  for (fs::path& target : trusted_link_targets(state)) roots.push_back(std::move(target));
  return roots;
}

bool is_http_url(const std::string& text) {
  std::string lowered = text_ascii_lower(trim_text(text));
  return starts_with(lowered, "https://") || starts_with(lowered, "http://");
}

Status check_openable_path(const fs::path& path, const std::vector<fs::path>& roots) {
  std::error_code ec;
  fs::path real = fs::canonical(path, ec);
  if (ec) return Error{"path does not exist: " + shown_path(path)};
  bool inside = false;
  for (const fs::path& root : roots) {
    fs::path real_root = fs::weakly_canonical(root, ec);
    if (!ec && (real == real_root || is_inside(real, real_root))) inside = true;
  }
  if (!inside) return Error{"path is outside the workspace and the application folders: " + shown_path(path)};
  struct stat info {};
  if (::stat(real.c_str(), &info) != 0) return Error{"path does not exist: " + shown_path(path)};
  if (S_ISDIR(info.st_mode)) return ok_status();
  if (!S_ISREG(info.st_mode)) return Error{"refusing to open a special file: " + shown_path(path)};
  // An opener runs programs, scripts and desktop entries instead of showing them.
  if ((info.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH)) != 0 || text_ascii_lower(real.extension().string()) == ".desktop")
    return Error{"refusing to open an executable file: " + shown_path(path)};
  return ok_status();
}

std::vector<fs::path> knowledge_guide_candidates(const fs::path& resource_dir) {
  std::vector<fs::path> candidates;
  for (fs::path candidate :
       {resource_dir / "knowledge-api-guide.html", resource_dir / "resources" / "knowledge-api-guide.html",
        resource_dir / "_up_" / "knowledge-api-guide.html",
        resource_dir / "_up_" / "resources" / "knowledge-api-guide.html"}) {
    bool seen = false;
    for (const fs::path& earlier : candidates) seen = seen || earlier.string() == candidate.string();
    if (!seen) candidates.push_back(candidate);
  }
  return candidates;
}

Result<Json> app_get_version(AppState&, const Json&) { return Json(ZARVO_VERSION); }

Result<Json> app_open_path(AppState& state, const Json& payload) {
  auto text = read_lenient_payload<AppOpenPathRequest>(payload).path;
  if (!text) text = json_self_text(payload);
  if (!text) return Error{"path is required"};
  DesktopServices desktop = current_desktop_services();
  if (is_http_url(*text)) {
    ZARVO_TRY_STATUS(desktop.open_target(*text));
    return Json{{"success", true}, {"path", *text}};
  }
  // The reference resolves as every file channel's does (virtual paths, asset
  // URLs, names under the workspace folders) and is confined the same way; a
  // name that reaches no file keeps its own answer.
  auto resolved = resolve_file_preview(state, *text);
  if (!resolved.ok() && resolved.error_kind() == ErrorKind::NotFound)
    return Error{"path does not exist: " + shown_path(fs::path(*text))};
  if (!resolved.ok()) return std::move(resolved).take_error();
  fs::path path = *resolved;
  ZARVO_TRY_STATUS(check_openable_path(path, openable_roots(state)));
  ZARVO_TRY_STATUS(desktop.open_target(path.string()));
  return Json{{"success", true}, {"path", path.string()}};
}

Result<Json> app_open_release_page(AppState& state, const Json& payload) {
  auto url = read_lenient_payload<AppOpenReleasePageRequest>(payload).url;
  if (!url) url = json_self_text(payload);
  std::string link;
  if (url) {
    link = *url;
  } else {
    auto settings = read_app_settings(state);
    link = download_page_url(update_base_url(settings.ok() ? *settings : Json::object()));
  }
  if (!is_http_url(link)) return Error{"Invalid download URL"};
  ZARVO_TRY_STATUS(current_desktop_services().open_target(link));
  return Json{{"success", true}, {"url", link}};
}

Result<Json> app_open_knowledge_api_guide(AppState&, const Json&) {
  DesktopServices desktop = current_desktop_services();
  ZARVO_TRY_ASSIGN(fs::path resource_dir, desktop.resource_dir());
  for (const fs::path& candidate : knowledge_guide_candidates(resource_dir)) {
    std::error_code ec;
    if (!fs::exists(candidate, ec)) continue;
    ZARVO_TRY_STATUS(desktop.open_target(candidate.string()));
    return Json{{"success", true}, {"path", candidate.string()}};
  }
  return Error{"知识导入 API 文档页不存在", ErrorKind::NotFound};
}

Result<Json> settings_pick_workspace_dir(AppState&, const Json&) {
  ZARVO_TRY_ASSIGN(auto chosen, current_desktop_services().pick_folder("选择工作区目录"));
  if (chosen.empty()) return Json{{"success", false}, {"canceled", true}, {"path", nullptr}};
  // A folder no workspace may be is refused at once, with the way out.
  ZARVO_TRY_STATUS(check_workspace_choice(chosen.front()));
  return Json{{"success", true}, {"canceled", false}, {"path", chosen.front()}};
}

Result<Json> settings_take_workspace_notice(AppState&, const Json&) {
  auto notice = take_workspace_start_notice();
  if (!notice) return Json{{"notice", nullptr}};
  return Json{{"notice", Json{{"path", notice->path}, {"message", notice->message}}}};
}

Result<Json> clipboard_read_text(AppState&, const Json&) {
  auto text = current_desktop_services().read_clipboard_text();
  return Json(text.ok() ? *text : std::string());
}

Result<Json> clipboard_write_html(AppState&, const Json& payload) {
  auto request = read_lenient_payload<ClipboardWriteHtmlRequest>(payload);
  std::string written = request.text ? *request.text : request.html.value_or("");
  ZARVO_TRY_STATUS(current_desktop_services().write_clipboard_text(written));
  return Json{{"success", true}, {"text", written}};
}

}  // namespace zarvo

// Knowledge import, removal and the pickers of the advisor view.
#include "commands/advisors/advisor_knowledge_channels.h"

#include <sys/stat.h>

#include <algorithm>
#include <system_error>

#include "advisors/advisor_changes.h"
#include "advisors/member_skill_compile.h"
#include "app_state/diagnostics_metrics.h"
#include "app_state/workspace.h"
#include "commands/advisors/advisor_payloads.h"
#include "commands/system/file_dialogs.h"
#include "helpers/text_paths.h"
#include "helpers/time_ids.h"
#include "file_refs/file_import.h"
#include "file_refs/opened_files.h"
#include "knowledge_index/index_jobs.h"
#include "logging/host_log.h"

namespace zarvo {

namespace fs = std::filesystem;

namespace {

constexpr const char* kFilesTitle = "选择要导入该成员知识库的文件";
constexpr const char* kFolderTitle = "选择要导入该成员知识库的文件夹";
constexpr const char* kAvatarTitle = "选择成员头像图片";

enum class EntryKind { Regular, Folder, Other };

EntryKind kind_of(const fs::path& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return EntryKind::Other;
  if (S_ISREG(st.st_mode)) return EntryKind::Regular;
  if (S_ISDIR(st.st_mode)) return EntryKind::Folder;
  return EntryKind::Other;
}

Status collect_files_recursive(const fs::path& path, std::vector<fs::path>& out) {
  EntryKind kind = kind_of(path);
  if (kind == EntryKind::Regular) {
    out.push_back(path);
    return {};
  }
  if (kind != EntryKind::Folder) return {};
  std::error_code ec;
  fs::directory_iterator it(path, ec), end;
  if (ec) return Error{"读取文件夹失败 " + path.string() + ": " + ec.message()};
  std::vector<fs::path> entries;
  for (; it != end; it.increment(ec)) {
    if (ec) return Error{ec.message()};
    entries.push_back(it->path());
  }
  if (ec) return Error{ec.message()};
  std::sort(entries.begin(), entries.end());
  for (const auto& entry : entries) ZARVO_TRY_STATUS(collect_files_recursive(entry, out));
  return {};
}

// An advisor's knowledge folder beneath the held workspace root, made where
// missing (the slug of an id is one plain name).
Result<HeldFolder> held_knowledge_folder(AppState& state, const std::string& advisor_id) {
  return held_workspace_folder(state, fs::path("advisors") / path_to_slug(advisor_id) / "knowledge");
}

Json picked(const std::vector<fs::path>& files) {
  std::vector<std::string> paths;
  for (const auto& f : files) paths.push_back(f.string());
  return picked_path_entries(paths);
}

}  // namespace

Result<std::vector<fs::path>> collect_import_files(const std::vector<std::string>& paths) {
  std::vector<fs::path> out;
  for (const auto& path : paths) {
    // A link the person picked is the file it leads to, as the door of a
    // picked file judges it; links met walking a picked folder are passed over.
    std::error_code ec;
    if (fs::is_symlink(fs::symlink_status(path, ec))) {
      out.emplace_back(path);
      continue;
    }
    ZARVO_TRY_STATUS(collect_files_recursive(fs::path(path), out));
  }
  std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
}

Result<Json> advisors_pick_knowledge_files(AppState&, const Json&) {
  ZARVO_TRY_ASSIGN(auto chosen, show_open_file_dialog(kFilesTitle, false, true));
  return Json{{"success", true}, {"files", picked_path_entries(chosen)}};
}

Result<Json> advisors_pick_knowledge_folder(AppState&, const Json&) {
  ZARVO_TRY_ASSIGN(auto chosen, show_open_file_dialog(kFolderTitle, true, false));
  ZARVO_TRY_ASSIGN(auto files, collect_import_files(chosen));
  return Json{{"success", true}, {"files", picked(files)}};
}

Result<Json> advisors_select_avatar(AppState& state, const Json&) {
  ZARVO_TRY_ASSIGN(auto chosen, show_open_file_dialog(kAvatarTitle, false, false));
  if (chosen.empty()) return Json();
  // Opened once, through the door of a file its caller names (a link in the
  // workspace on its way refused), and copied from that descriptor.
  Result<OpenedFile> opened = open_caller_named_file(state, chosen.front());
  if (failed_with(opened, ErrorKind::InvalidInput)) return Error{"所选头像不是普通文件"};
  if (!opened.ok()) return std::move(opened).take_error();
  ZARVO_TRY_ASSIGN(HeldFolder folder, held_workspace_folder(state, fs::path("advisors") / "avatars"));
  ZARVO_TRY_ASSIGN(fs::path copy, import_file_data_into_folder(opened->file.fd, chosen.front(), folder));
  return Json(path_to_file_url(copy.string()));
}

Result<Json> advisors_upload_knowledge(AppState& state, const Json& payload) {
  unsigned __int128 start = now_millis_u128();
  std::string id = advisor_payload_text(payload, "advisorId").value_or(payload_string_of(payload));
  std::vector<std::string> sources;
  if (payload.is_object() && payload.contains("filePaths") && payload.at("filePaths").is_array()) {
    for (const Json& p : payload.at("filePaths"))
      if (p.is_string()) sources.push_back(p.get<std::string>());
  } else {
    ZARVO_TRY_ASSIGN(sources, show_open_file_dialog(kFilesTitle, false, true));
  }
  Json value;
  if (sources.empty()) {
    value = Json{{"success", false}, {"error", "未选择文件"}};
  } else {
    ZARVO_TRY_ASSIGN(HeldFolder folder, held_knowledge_folder(state, id));
    ZARVO_TRY_ASSIGN(bool exists, advisor_exists(state, id));
    if (!exists) {
      value = Json{{"success", false}, {"error", "成员不存在"}};
    } else {
      ZARVO_TRY_ASSIGN(auto files, collect_import_files(sources));
      if (files.empty()) {
        value = Json{{"success", false}, {"error", "未找到可导入的文件"}};
      } else {
        std::vector<std::string> stored;
        for (const auto& file : files) {
          // Opened once, through the door of a file its caller names (a link
          // in the workspace on its way refused), and copied from that
          // descriptor; what turned into a folder or a pipe since the walk
          // is not read.
          Result<OpenedFile> opened = open_caller_named_file(state, file);
          if (failed_with(opened, ErrorKind::InvalidInput) || failed_with(opened, ErrorKind::NotFound)) continue;
          if (!opened.ok()) return std::move(opened).take_error();
          ZARVO_TRY_ASSIGN(fs::path copy, import_file_data_into_folder(opened->file.fd, file, folder));
          stored.push_back(copy.filename().string());
        }
        ZARVO_TRY_ASSIGN(value, add_advisor_knowledge_files(state, id, stored));
      }
    }
  }
  uint64_t imported =
      value.is_object() && value.contains("files") && value["files"].is_array() ? value["files"].size() : 0;
  ZARVO_TRY_ASSIGN(uint64_t total, advisor_knowledge_file_count(state, id));
  int64_t now = now_millis();
  int64_t elapsed = std::max<int64_t>(now - static_cast<int64_t>(start), 0);
  (void)record_advisor_knowledge_ingest_metric(state,
                                               AdvisorKnowledgeIngestMetric{id, static_cast<int64_t>(imported),
                                                                            static_cast<int64_t>(total), elapsed, now});
  log_timing(state, "advisor", "advisors:upload-knowledge:" + id, "advisors:upload-knowledge", start,
             "importedFiles=" + std::to_string(imported) + " totalKnowledgeFiles=" + std::to_string(total));
  Json member_skill = run_member_distillation(state, id, "advisor-knowledge-import");
  emit_advisors_changed(id);
  mark_knowledge_index_pending(state, "advisor-knowledge-import");
  if (value.is_object()) value["memberSkill"] = member_skill;
  return value;
}

Result<Json> advisors_delete_knowledge(AppState& state, const Json& payload) {
  std::string id = advisor_payload_text(payload, "advisorId").value_or("");
  std::string name = advisor_payload_text(payload, "fileName").value_or("");
  // The folder held before the record changes: a link in its place is
  // refused with nothing touched.
  ZARVO_TRY_ASSIGN(HeldFolder folder, held_knowledge_folder(state, id));
  ZARVO_TRY_ASSIGN(Json value, remove_advisor_knowledge_file(state, id, name));
  bool plain = !name.empty() && name != "." && name != ".." && name.find_first_of("/\\") == std::string::npos;
  // Only a file of the folder's own is removed; a link there is left alone.
  if (plain && folder.is_file(name)) (void)folder.remove(name);
  (void)run_member_distillation(state, id, "advisor-knowledge-delete");
  emit_advisors_changed(id);
  mark_knowledge_index_pending(state, "advisor-knowledge-delete");
  return value;
}

}  // namespace zarvo

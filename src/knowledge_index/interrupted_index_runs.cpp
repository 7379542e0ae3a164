// The notes of index builds begun and not yet ended.
#include "knowledge_index/interrupted_index_runs.h"

#include <algorithm>
#include <filesystem>
#include <mutex>
#include <system_error>

#include "helpers/error_text.h"
#include "helpers/file_utils.h"
#include "helpers/folder_files.h"
#include "helpers/json_members.h"
#include "knowledge_index/schema.h"

namespace zarvo {

namespace fs = std::filesystem;

namespace {

// One change of the notes at a time.
std::mutex g_notes_mutex;

bool same_job(const KnowledgeIndexJob& a, const KnowledgeIndexJob& b) {
  return a.kind == b.kind && a.source_id == b.source_id;
}

std::optional<KnowledgeIndexJobKind> kind_named(const std::string& name) {
  const auto names = variant_names(KnowledgeIndexJobKind{});
  for (size_t i = 0; i < names.size(); ++i)
    if (names[i] == name) return static_cast<KnowledgeIndexJobKind>(i);
  return std::nullopt;
}

// A member's text exactly as written; none for another value.
std::optional<std::string> text_member(const Json& entry, std::string_view key) {
  const Json* value = find_member(entry, key);
  if (value == nullptr || !value->is_string()) return std::nullopt;
  return value->get<std::string>();
}

std::vector<KnowledgeIndexJob> read_notes(const fs::path& file) {
  std::vector<KnowledgeIndexJob> jobs;
  std::optional<Json> list = read_json_file(file);
  if (!list || !list->is_array()) return jobs;
  for (const Json& entry : *list) {
    if (!entry.is_object()) continue;
    auto kind = text_member(entry, "kind");
    if (!kind) continue;
    auto parsed = kind_named(*kind);
    if (!parsed) continue;
    jobs.push_back({*parsed, text_member(entry, "sourceId")});
  }
  return jobs;
}

Status write_notes(const fs::path& file, const std::vector<KnowledgeIndexJob>& jobs) {
  std::error_code ec;
  if (jobs.empty()) {
    fs::remove(file, ec);
    if (ec) return Error{io_error_message(ec)};
    return {};
  }
  Json list = Json::array();
  for (const KnowledgeIndexJob& job : jobs) {
    Json entry{{"kind", std::string(variant_names(job.kind)[static_cast<size_t>(job.kind)])}};
    entry["sourceId"] = job.source_id ? Json(*job.source_id) : Json();
    list.push_back(std::move(entry));
  }
  return save_json_file(file, list);
}

// The notes' file, when the index folder is there (it is never made here).
Result<std::optional<fs::path>> notes_file(AppState& state) {
  ZARVO_TRY_ASSIGN(fs::path root, knowledge_index_root(state));
  std::error_code ec;
  if (!fs::is_directory(root, ec)) return std::optional<fs::path>();
  return std::optional<fs::path>(root / kIndexRunsDueFileName);
}

}  // namespace

Status note_index_run_begun(AppState& state, const KnowledgeIndexJob& job) {
  ZARVO_TRY_ASSIGN(std::optional<fs::path> file, notes_file(state));
  if (!file) return {};
  std::lock_guard lock(g_notes_mutex);
  std::vector<KnowledgeIndexJob> jobs = read_notes(*file);
  if (std::any_of(jobs.begin(), jobs.end(), [&](const KnowledgeIndexJob& noted) { return same_job(noted, job); }))
    return {};
  jobs.push_back(job);
  return write_notes(*file, jobs);
}

Status note_index_run_ended(AppState& state, const KnowledgeIndexJob& job) {
  ZARVO_TRY_ASSIGN(std::optional<fs::path> file, notes_file(state));
  if (!file) return {};
  std::lock_guard lock(g_notes_mutex);
  std::vector<KnowledgeIndexJob> jobs = read_notes(*file);
  const size_t before = jobs.size();
  std::erase_if(jobs, [&](const KnowledgeIndexJob& noted) { return same_job(noted, job); });
  if (jobs.size() == before) return {};
  return write_notes(*file, jobs);
}

Result<std::vector<KnowledgeIndexJob>> interrupted_index_runs(AppState& state) {
  ZARVO_TRY_ASSIGN(std::optional<fs::path> file, notes_file(state));
  if (!file) return std::vector<KnowledgeIndexJob>{};
  std::lock_guard lock(g_notes_mutex);
  return read_notes(*file);
}

}  // namespace zarvo

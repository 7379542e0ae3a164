// The notes of index builds begun and not yet ended.
#include "knowledge_index/interrupted_index_runs.h"

#include <sys/stat.h>

#include <algorithm>
#include <mutex>
#include <optional>

#include "helpers/folder_files.h"
#include "helpers/held_folder.h"
#include "helpers/json_members.h"
#include "json/json_write.h"
#include "knowledge_index/schema.h"

namespace zarvo {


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

std::vector<KnowledgeIndexJob> read_notes(const HeldFolder& index) {
  std::vector<KnowledgeIndexJob> jobs;
  std::optional<Json> list = read_json_beneath(index, kIndexRunsDueFileName);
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

// The notes written beneath the index folder held (a fresh file renamed
// over the old one), or their file removed when none is left; a link in
// the file's place is refused with the reason and left where it is.
Status write_notes(const HeldFolder& index, const std::vector<KnowledgeIndexJob>& jobs) {
  if (std::optional<struct stat> there = index.entry(kIndexRunsDueFileName); there && S_ISLNK(there->st_mode))
    return link_in_place_refusal(index.shown(kIndexRunsDueFileName));
  if (jobs.empty()) return index.remove(kIndexRunsDueFileName);
  Json list = Json::array();
  for (const KnowledgeIndexJob& job : jobs) {
    Json entry{{"kind", std::string(variant_names(job.kind)[static_cast<size_t>(job.kind)])}};
    entry["sourceId"] = job.source_id ? Json(*job.source_id) : Json();
    list.push_back(std::move(entry));
  }
  return index.write_file(kIndexRunsDueFileName, json_pretty_text(list), 0644, false);
}

// The index folder held, when it is there (it is never made here); a link
// in its place (or in that of ".zarvo") is refused.
Result<std::optional<HeldFolder>> notes_folder(AppState& state) {
  Result<HeldFolder> index = held_knowledge_index_root(state, false);
  if (failed_with(index, ErrorKind::NotFound)) return std::optional<HeldFolder>();
  if (!index.ok()) return std::move(index).take_error();
  return std::optional<HeldFolder>(std::move(*index));
}

}  // namespace

Status note_index_run_begun(AppState& state, const KnowledgeIndexJob& job) {
  ZARVO_TRY_ASSIGN(std::optional<HeldFolder> index, notes_folder(state));
  if (!index) return {};
  std::lock_guard lock(g_notes_mutex);
  std::vector<KnowledgeIndexJob> jobs = read_notes(*index);
  if (std::any_of(jobs.begin(), jobs.end(), [&](const KnowledgeIndexJob& noted) { return same_job(noted, job); }))
    return {};
  jobs.push_back(job);
  return write_notes(*index, jobs);
}

Status note_index_run_ended(AppState& state, const KnowledgeIndexJob& job) {
  ZARVO_TRY_ASSIGN(std::optional<HeldFolder> index, notes_folder(state));
  if (!index) return {};
  std::lock_guard lock(g_notes_mutex);
  std::vector<KnowledgeIndexJob> jobs = read_notes(*index);
  const size_t before = jobs.size();
  std::erase_if(jobs, [&](const KnowledgeIndexJob& noted) { return same_job(noted, job); });
  if (jobs.size() == before) return {};
  return write_notes(*index, jobs);
}

Result<std::vector<KnowledgeIndexJob>> interrupted_index_runs(AppState& state) {
  ZARVO_TRY_ASSIGN(std::optional<HeldFolder> index, notes_folder(state));
  if (!index) return std::vector<KnowledgeIndexJob>{};
  std::lock_guard lock(g_notes_mutex);
  return read_notes(*index);
}

}  // namespace zarvo

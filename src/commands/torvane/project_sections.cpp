// The user's corrections to a content project.
#include "commands/torvane/project_sections.h"

#include <algorithm>
#include <array>
#include <utility>

#include "app_state/store_access.h"
#include "app_state/store_undo.h"
#include "commands/torvane/project_exports.h"
#include "helpers/json_members.h"
#include "helpers/time_ids.h"
#include "memory/memory_change_gate.h"
#include "memory/memory_change_operations.h"
#include "memory/memory_files.h"
#include "records/memory_records.h"
#include "records/torvane_records.h"

namespace zarvo {

namespace {

constexpr auto kSectionIds =
    std::to_array<std::string_view>({"brief", "research", "script", "storyboard", "media", "publish", "review"});
constexpr auto kCandidateStatuses = std::to_array<std::string_view>({"accepted", "rejected", "pending"});

UserMemoryRecord candidate_memory(const AppStore& store, const std::string& project_id, const std::string& candidate_id,
                                  const Json& candidate) {
  UserMemoryRecord memory;
  memory.id = timestamped_id("memory");
  memory.content = json_non_empty_string(candidate, "statement").value_or("Torvane learning candidate accepted");
  memory.type = "torvane_learning";
  memory.tags = {"torvane", "learning"};
  const Json* scope = find_member(candidate, "scope");
  memory.scope = scope && scope->is_string() ? scope->get<std::string>() : std::string("project");
  memory.space_id = store_active_space_id(store);
  memory.project_id = project_id;
  memory.source = Json{{"kind", "torvane_learning_candidate"},
                       {"projectId", project_id},
                       {"candidateId", candidate_id},
                       {"candidate", candidate}};
  if (const Json* confidence = find_member(candidate, "confidence"); confidence && confidence->is_number()) {
    memory.confidence = confidence->get<double>();
  }
  memory.created_at = now_millis();
  memory.status = "active";
  memory.revision = 1;
  return memory;
}

// The first candidate of the project that is an object with this id.
Json* find_candidate(TorvaneProjectRecord& project, const std::string& candidate_id) {
  auto found =
      std::find_if(project.learning_candidates.begin(), project.learning_candidates.end(), [&](const Json& element) {
        return element.is_object() && json_non_empty_string(element, "id") == candidate_id;
      });
  return found == project.learning_candidates.end() ? nullptr : &*found;
}

// An update with the candidate and the project's time as it found them and
// as it left them: what taking it back needs.
struct CandidateUpdate {
  Json answer;
  std::optional<MemoryListCopies> memories;
  std::string memory_id;
  Json candidate_before;
  Json candidate_after;
  std::string project_updated_before;
  std::string project_updated_after;
};

// Puts the candidate and the project's time back as the update found them,
// each unless it changed again since; whether anything moved. The caller
// holds the store.
bool put_back_candidate(AppStore& store, const std::string& project_id, const std::string& candidate_id,
                        const CandidateUpdate& update) {
  TorvaneProjectRecord* project = find_torvane_project(store, project_id);
  if (!project) return false;
  bool moved = false;
  if (Json* candidate = find_candidate(*project, candidate_id); candidate && *candidate == update.candidate_after) {
    *candidate = update.candidate_before;
    moved = true;
  }
  if (project->updated_at == update.project_updated_after) {
    project->updated_at = update.project_updated_before;
    moved = true;
  }
  return moved;
}

}  // namespace

Result<Json> update_project_section_draft(AppState& state, const std::string& project_id, const std::string& section_id,
                                          const std::string& content) {
  // The project's metadata and time as the draft found them and left them:
  // what taking it back needs.
  Json metadata_before;
  Json metadata_after;
  std::string updated_before;
  std::string updated_after;
  Result<Result<Json>> outcome = change_store(state, [&](AppStore& store) -> StoreChange<Result<Json>> {
    TorvaneProjectRecord* project = find_torvane_project(store, project_id);
    if (!project) return {Error{"Torvane project not found", ErrorKind::NotFound}, false};
    metadata_before = project->metadata;
    updated_before = project->updated_at;
    const std::string now = now_millis_text();
    Json metadata = project->metadata.is_object() ? project->metadata : Json::object();
    Json& drafts = metadata["sectionDrafts"];
    if (!drafts.is_object()) drafts = Json::object();
    drafts[section_id] = Json{{"content", content}, {"source", "user_edit"}, {"updatedAt", now}};
    project->metadata = std::move(metadata);
    project->updated_at = now;
    metadata_after = project->metadata;
    updated_after = project->updated_at;
    return {Json{{"success", true}, {"project", record_to_value(*project)}, {"sectionId", section_id}}, true};
  });
  if (!outcome) return std::move(outcome).take_error();
  if (!*outcome) return std::move(*outcome).take_error();
  // Answered once on the disk; answered failed, the metadata and the time go
  // back as the draft found them, each unless it changed again since.
  ZARVO_TRY_STATUS(saved_or_undone(state, [&](AppStore& store) {
    TorvaneProjectRecord* project = find_torvane_project(store, project_id);
    if (!project) return false;
    bool moved = false;
    if (project->metadata == metadata_after) {
      project->metadata = std::move(metadata_before);
      moved = true;
    }
    if (project->updated_at == updated_after) {
      project->updated_at = std::move(updated_before);
      moved = true;
    }
    return moved;
  }));
  return std::move(*outcome);
}

Result<Json> update_learning_candidate(AppState& state, const std::string& project_id, const std::string& candidate_id,
                                       const std::string& status) {
  // An accepted candidate's memory: no space is left until it is written or
  // taken back.
  MemoryChangeUnderWay under_way(state);
  Result<Result<CandidateUpdate>> outcome =
      change_store(state, [&](AppStore& store) -> StoreChange<Result<CandidateUpdate>> {
        TorvaneProjectRecord* project = find_torvane_project(store, project_id);
        if (!project) return {Error{"Torvane project not found", ErrorKind::NotFound}, false};
        Json* candidate = find_candidate(*project, candidate_id);
        if (!candidate) return {Error{"learning candidate not found", ErrorKind::NotFound}, false};
        CandidateUpdate update;
        update.candidate_before = *candidate;
        update.project_updated_before = project->updated_at;
        (*candidate)["status"] = status;
        (*candidate)["updatedAt"] = now_millis_text();
        if (status == "accepted") {
          const MemoryListMark mark = mark_memory_lists(store);
          UserMemoryRecord memory = candidate_memory(store, project_id, candidate_id, *candidate);
          update.memory_id = memory.id;
          const size_t position = store_list<UserMemoryRecord>(std::as_const(store)).size();
          store_list<UserMemoryRecord>(store).push_back(std::move(memory));
          update.memories = copy_memory_change(store, mark, {position});
        }
        project->updated_at = now_millis_text();
        update.candidate_after = *candidate;
        update.project_updated_after = project->updated_at;
        update.answer = Json{{"success", true}, {"project", record_to_value(*project)}, {"candidate", *candidate}};
        return {std::move(update), true};
      });
  if (!outcome) return std::move(outcome).take_error();
  if (!*outcome) return std::move(*outcome).take_error();
  CandidateUpdate update = std::move(**outcome);
  // Answered once on the disk; answered failed, the candidate goes back as
  // it was, and an accepted one's memory out of the store and its files.
  auto put_back = [&](AppStore& store) { return put_back_candidate(store, project_id, candidate_id, update); };
  if (update.memories) {
    ZARVO_TRY_STATUS(memory_appended_or_taken_back(state, update.memory_id, *update.memories,
                                                   [&](AppStore& store) { (void)put_back(store); }));
  } else {
    ZARVO_TRY_STATUS(saved_or_undone(state, put_back));
  }
  return std::move(update.answer);
}

Result<Json> project_section_update_channel(AppState& state, const Json& payload) {
  ZARVO_TRY_ASSIGN(std::string project_id, required_project_id(payload));
  std::optional<std::string> section_id = json_non_empty_string(payload, "sectionId");
  if (!section_id) return Error{"sectionId is required"};
  std::optional<std::string> content = json_non_empty_string(payload, "content");
  if (!content) return Error{"content is required"};
  if (std::find(kSectionIds.begin(), kSectionIds.end(), *section_id) == kSectionIds.end()) {
    return Error{"sectionId is not supported"};
  }
  return update_project_section_draft(state, project_id, *section_id, *content);
}

Result<Json> learning_candidate_update_channel(AppState& state, const Json& payload) {
  ZARVO_TRY_ASSIGN(std::string project_id, required_project_id(payload));
  std::optional<std::string> candidate_id = json_non_empty_string(payload, "candidateId");
  if (!candidate_id) return Error{"candidateId is required"};
  const std::string status = json_non_empty_string(payload, "status").value_or("accepted");
  if (std::find(kCandidateStatuses.begin(), kCandidateStatuses.end(), status) == kCandidateStatuses.end()) {
    return Error{"status must be accepted, rejected, or pending"};
  }
  return update_learning_candidate(state, project_id, *candidate_id, status);
}

}  // namespace zarvo

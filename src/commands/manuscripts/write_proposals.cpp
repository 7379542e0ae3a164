// Write proposals in the store.
#include "commands/manuscripts/write_proposals.h"

#include <algorithm>

#include "app_state/store_access.h"
#include "commands/manuscripts/manuscript_save.h"
#include "events/runtime_events.h"
#include "helpers/json_members.h"
#include "helpers/text_paths.h"

namespace zarvo {

namespace {

bool same_file(const ManuscriptWriteProposalRecord& record, const std::string& normalized) {
  return to_forward_slashes(record.file_path) == normalized;
}

std::string proposal_path(const Json& payload) {
  return first_payload_text(payload, {"filePath", "path"}).value_or("");
}

}  // namespace

Result<std::optional<ManuscriptWriteProposalRecord>> find_manuscript_write_proposal(AppState& state,
                                                                                    std::string_view file_path) {
  const std::string normalized = to_forward_slashes(file_path);
  return with_store(state, [&](const AppStore& store) -> std::optional<ManuscriptWriteProposalRecord> {
    for (const auto& record : store_list<ManuscriptWriteProposalRecord>(store)) {
      if (same_file(record, normalized)) return record;
    }
    return std::nullopt;
  });
}

Result<bool> remove_manuscript_write_proposals(AppState& state, std::string_view file_path) {
  const std::string normalized = to_forward_slashes(file_path);
  return change_store(state, [&](AppStore& store) {
    auto& list = store_list<ManuscriptWriteProposalRecord>(store);
    size_t before = list.size();
    std::erase_if(list, [&](const ManuscriptWriteProposalRecord& r) { return same_file(r, normalized); });
    return list.size() < before;
  });
}

Result<bool> reject_manuscript_write_proposal(AppState& state, std::string_view file_path) {
  ZARVO_TRY_ASSIGN(bool removed, remove_manuscript_write_proposals(state, to_forward_slashes(file_path)));
  if (removed) emit_manuscript_write_proposal(std::string(file_path), std::nullopt);
  return removed;
}

Result<Json> accept_manuscript_write_proposal(AppState& state, std::string_view file_path,
                                              const std::optional<std::string>& content_override) {
  ZARVO_TRY_ASSIGN(auto found, find_manuscript_write_proposal(state, file_path));
  if (!found) return Error{"未找到待审改稿提案", ErrorKind::NotFound};
  ManuscriptSaveRequest request;
  request.path = found->file_path;
  request.content = content_override.value_or(found->proposed_content);
  if (found->metadata && found->metadata->is_object()) request.metadata = *found->metadata;
  request.source = "ai-proposal-accepted";
  // Without an explicit text of the user's, the proposal is saved only over
  // the text it was made from: a later edit on disk is never overwritten.
  if (!content_override) request.base_content = found->base_content;
  ZARVO_TRY_ASSIGN(Json answer, save_manuscript_content(state, request));
  if (answer.value("success", false) != true) return answer;
  auto rejected = reject_manuscript_write_proposal(state, found->file_path);
  if (!rejected.ok()) return std::move(rejected).take_error();
  answer["proposalId"] = found->id;
  answer["filePath"] = found->file_path;
  answer["content"] = request.content;
  return answer;
}

Result<Json> manuscripts_get_write_proposal(AppState& state, const Json& payload) {
  ZARVO_TRY_ASSIGN(auto found, find_manuscript_write_proposal(state, proposal_path(payload)));
  return Json{{"proposal", found ? record_to_value(*found) : Json(nullptr)}, {"success", true}};
}

Result<Json> manuscripts_accept_write_proposal(AppState& state, const Json& payload) {
  return accept_manuscript_write_proposal(state, proposal_path(payload),
                                          json_non_empty_string(payload, "proposedContentOverride"));
}

Result<Json> manuscripts_reject_write_proposal(AppState& state, const Json& payload) {
  ZARVO_TRY_ASSIGN(bool removed, reject_manuscript_write_proposal(state, proposal_path(payload)));
  return Json{{"removed", removed}, {"success", true}};
}

}  // namespace zarvo

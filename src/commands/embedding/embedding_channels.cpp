// The embedding, similarity and indexing channels: payload values in, one
// operation each, its answer out.
#include "commands/embedding/embedding_channels.h"

#include <optional>
#include <string>

#include "helpers/json_members.h"
#include "helpers/request_payload.h"
#include "knowledge/indexing_status.h"
#include "workspace/embedding_caches.h"
#include "workspace/embedding_ranking.h"
#include "workspace/folder_fields.h"
#include "workspace/text_embedding.h"

namespace zarvo {

namespace {

struct CacheSaveRequest {
  std::optional<std::string> file_path;
  std::optional<std::string> manuscript_id;
  std::optional<std::string> content_hash;
  std::optional<std::string> knowledge_version;
  static constexpr std::string_view record_name = "CacheSaveRequest";
  template <class Self = CacheSaveRequest>
  static constexpr auto record_fields() {
    return std::tuple{field("filePath", &Self::file_path), field("manuscriptId", &Self::manuscript_id),
                      field("contentHash", &Self::content_hash), field("knowledgeVersion", &Self::knowledge_version)};
  }
};

// A look-up key: the payload itself when it is a non-blank text, else the
// member's non-blank text, both trimmed; the empty text otherwise.
std::string self_or_member_text(const Json& payload, std::string_view key) {
  if (auto text = json_self_text(payload)) return *text;
  return json_non_empty_string(payload, key).value_or("");
}

// The numbers of the payload's "embedding" array; empty when there is none.
std::vector<double> embedding_member(const Json& payload) {
  const Json* member = first_present_member(payload, {"embedding"});
  return member ? json_number_list(*member) : std::vector<double>();
}

Json success() { return Json{{"success", true}}; }

}  // namespace

Result<Json> embedding_compute(AppState& state, const Json& payload) {
  ZARVO_TRY_ASSIGN(Json settings, read_app_settings(state));
  std::string text = self_or_member_text(payload, "text");
  return Json{{"success", true}, {"embedding", compute_text_embedding(settings, text)}};
}

Result<Json> embedding_get_sorted_sources(AppState& state, const Json& payload) {
  ZARVO_TRY_ASSIGN(Json settings, read_app_settings(state));
  std::vector<double> query = payload.is_array() ? json_number_list(payload) : embedding_member(payload);
  return rank_sources_by_embedding(state, settings, query);
}

Result<Json> embedding_get_manuscript_cache(AppState& state, const Json& payload) {
  return get_manuscript_embedding_cache(state, self_or_member_text(payload, "filePath"));
}

Result<Json> embedding_save_manuscript_cache(AppState& state, const Json& payload) {
  auto request = read_lenient_payload<CacheSaveRequest>(payload);
  return save_manuscript_embedding_cache(state, request.file_path.value_or(""), request.content_hash.value_or(""),
                                         embedding_member(payload));
}

Result<Json> similarity_get_cache(AppState& state, const Json& payload) {
  return get_similarity_cache(state, self_or_member_text(payload, "manuscriptId"));
}

Result<Json> similarity_save_cache(AppState& state, const Json& payload) {
  auto request = read_lenient_payload<CacheSaveRequest>(payload);
  return save_similarity_cache(state, request.manuscript_id.value_or(""), request.content_hash.value_or(""),
                               request.knowledge_version.value_or(""), folder_text_list(payload, {"sortedIds"}));
}

Result<Json> similarity_get_knowledge_version(AppState& state, const Json&) { return knowledge_version(state); }

Result<Json> indexing_get_stats(AppState&, const Json&) { return indexing_status_snapshot(); }
Result<Json> indexing_clear_queue(AppState&, const Json&) { return success(); }
Result<Json> indexing_remove_item(AppState&, const Json&) { return success(); }
Result<Json> indexing_rebuild_all(AppState&, const Json&) { return success(); }
Result<Json> indexing_rebuild_advisor(AppState&, const Json&) { return success(); }

}  // namespace zarvo

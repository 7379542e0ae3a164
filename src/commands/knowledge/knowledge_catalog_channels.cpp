// The knowledge catalog channels' bodies.
#include "commands/knowledge/knowledge_catalog_channels.h"

#include "app_state/workspace.h"
#include "commands/system/desktop_services.h"
#include "helpers/json_members.h"
#include "knowledge/knowledge_library.h"
#include "knowledge/youtube_summaries.h"
#include "llm_transport/one_shot.h"
#include "knowledge_index/schema.h"

namespace zarvo {

Result<Json> knowledge_list_youtube(AppState& state, const Json&) { return list_youtube_videos(state); }

Result<Json> knowledge_docs_list(AppState& state, const Json&) { return list_document_sources(state); }

Result<Json> knowledge_get_item_detail(AppState& state, const Json& payload) {
  auto request = read_record_value<KnowledgeItemDetailRequest>(payload);
  if (!request.ok()) return Error{"knowledge detail payload 无效: " + request.error()};
  return get_knowledge_item_detail(state, request.value());
}

Result<Json> knowledge_get_index_status(AppState& state, const Json&) { return get_knowledge_index_status(state); }

Result<Json> knowledge_rebuild_catalog(AppState& state, const Json& payload) {
  if (payload.is_null()) return rebuild_knowledge_catalog(state, KnowledgeRebuildCatalogRequest{});
  auto request = read_record_value<KnowledgeRebuildCatalogRequest>(payload);
  if (!request.ok()) return Error{"knowledge rebuild payload 无效: " + request.error()};
  return rebuild_knowledge_catalog(state, request.value());
}

Result<Json> knowledge_open_index_root(AppState& state, const Json&) {
  // The index folder (".zarvo/index" of the root) is made where missing
  // beneath the held root before it is shown: a link the agent's commands
  // leave in place of ".zarvo" or of the folder is refused with its reason,
  // never made through or handed to the opener.
  ZARVO_TRY_ASSIGN(HeldFolder index, held_workspace_folder(state, knowledge_index_root_of({})));
  const std::string shown = index.path().string();
  ZARVO_TRY_STATUS(current_desktop_services().open_target(shown));
  return Json{{"success", true}, {"path", shown}};
}

Result<Json> knowledge_read_youtube_subtitle(AppState& state, const Json& payload) {
  ZARVO_TRY_ASSIGN(std::string text, read_youtube_subtitle(state, json_self_text(payload).value_or("")));
  return Json(std::move(text));
}

Result<Json> knowledge_youtube_regenerate_summaries(AppState& state, const Json&) {
  return regenerate_youtube_summaries(state, [](const Json& settings, const std::string& prompt) {
    return complete_text_for_mode(settings, std::nullopt, prompt);
  });
}

}  // namespace zarvo

// The knowledge library's channels over the catalog: the video and document
// source lists, an item's detail, the index status and the rebuild. The
// window commands of the same names call the same bodies.
#pragma once

#include "app_state/app_state.h"
#include "core/result.h"
#include "json/json_write.h"

namespace zarvo {

// "knowledge:list-youtube"; the payload is not read.
Result<Json> knowledge_list_youtube(AppState& state, const Json& payload);
// "knowledge:docs:list"; the payload is not read.
Result<Json> knowledge_docs_list(AppState& state, const Json& payload);
// "knowledge:get-item-detail": a KnowledgeItemDetailRequest.
Result<Json> knowledge_get_item_detail(AppState& state, const Json& payload);
// "knowledge:get-index-status"; the payload is not read.
Result<Json> knowledge_get_index_status(AppState& state, const Json& payload);
// "knowledge:rebuild-catalog": null (every field unset) or a
// KnowledgeRebuildCatalogRequest.
Result<Json> knowledge_rebuild_catalog(AppState& state, const Json& payload);

// "knowledge:open-index-root": the index folder, created, opened in the file
// manager; the payload is not read.
Result<Json> knowledge_open_index_root(AppState& state, const Json& payload);

}  // namespace zarvo

namespace zarvo {

// "knowledge:read-youtube-subtitle": the video id (a string); the subtitle
// text, "" when there is none.
Result<Json> knowledge_read_youtube_subtitle(AppState& state, const Json& payload);
// "knowledge:youtube-regenerate-summaries": a summary by the chat model for
// every subtitled video without one; the payload is not read.
Result<Json> knowledge_youtube_regenerate_summaries(AppState& state, const Json& payload);

}  // namespace zarvo

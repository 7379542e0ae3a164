// The knowledge library channels of saved videos, batches and Zhihu captures.
#pragma once

#include "app_state/app_state.h"
#include "commands/dispatch.h"
#include "core/result.h"
#include "json/json_write.h"

namespace zarvo {

// "knowledge:retry-youtube-subtitle" and "knowledge:delete-youtube": the
// video's entry id (a string; anything else is the empty id).
Result<Json> knowledge_retry_youtube_subtitle(AppState& state, const Json& payload);
Result<Json> knowledge_delete_youtube(AppState& state, const Json& payload);
// "knowledge:batch-ingest": entries, document sources and media imports.
// A caller outside the window names only local files of the workspace.
Result<Json> knowledge_batch_ingest(AppState& state, const Json& payload, ChannelCaller caller = ChannelCaller::Window);
// "knowledge:delete-batch": {items: [{id, kind}]}, answered per item.
// "knowledge:ingest-zhihu-answer" and "knowledge:ingest-zhihu-article": a
// Zhihu capture imported as a note.
// A caller outside the window names only local pictures of the workspace.
Result<Json> knowledge_ingest_zhihu_answer(AppState& state, const Json& payload,
                                           ChannelCaller caller = ChannelCaller::Window);
Result<Json> knowledge_ingest_zhihu_article(AppState& state, const Json& payload,
                                            ChannelCaller caller = ChannelCaller::Window);
Result<Json> knowledge_delete_batch(AppState& state, const Json& payload);

}  // namespace zarvo

// The video and batch channels' bodies.
#include "commands/knowledge/knowledge_video_batch_channels.h"

#include "helpers/json_members.h"
#include "knowledge/knowledge_batch_ingest.h"
#include "knowledge/knowledge_request_records.h"
#include "knowledge/outside_request_paths.h"
#include "knowledge/youtube_video_maintenance.h"
#include "knowledge/zhihu_normalizers.h"

namespace zarvo {

Result<Json> knowledge_retry_youtube_subtitle(AppState& state, const Json& payload) {
  return retry_youtube_subtitles(&kKnowledgeEventsToFrontEnd, state, json_self_text(payload).value_or(""));
}

Result<Json> knowledge_delete_youtube(AppState& state, const Json& payload) {
  return delete_youtube_video(&kKnowledgeEventsToFrontEnd, state, json_self_text(payload).value_or(""));
}

Result<Json> knowledge_batch_ingest(AppState& state, const Json& payload, ChannelCaller caller) {
  auto request = read_record_value<KnowledgeBatchIngestRequest>(payload);
  if (!request.ok()) return Error{"knowledge batch ingest payload 无效: " + request.error()};
  if (caller != ChannelCaller::Window) ZARVO_TRY_STATUS(confine_outside_batch_paths(state, request.value()));
  return ingest_knowledge_batch(&kKnowledgeEventsToFrontEnd, state, request.value());
}

Result<Json> knowledge_delete_batch(AppState& state, const Json& payload) {
  return delete_knowledge_batch(&kKnowledgeEventsToFrontEnd, state, payload);
}

Result<Json> knowledge_ingest_zhihu_answer(AppState& state, const Json& payload, ChannelCaller caller) {
  auto request = read_record_value<ZhihuAnswerIngestRequest>(payload);
  if (!request.ok()) return Error{"zhihu answer payload 无效: " + request.error()};
  if (caller != ChannelCaller::Window) ZARVO_TRY_STATUS(confine_outside_zhihu_answer_paths(state, request.value()));
  return ingest_zhihu_answer(&kKnowledgeEventsToFrontEnd, state, request.value());
}

Result<Json> knowledge_ingest_zhihu_article(AppState& state, const Json& payload, ChannelCaller caller) {
  auto request = read_record_value<ZhihuArticleIngestRequest>(payload);
  if (!request.ok()) return Error{"zhihu article payload 无效: " + request.error()};
  if (caller != ChannelCaller::Window) ZARVO_TRY_STATUS(confine_outside_zhihu_article_paths(state, request.value()));
  return ingest_zhihu_article(&kKnowledgeEventsToFrontEnd, state, request.value());
}

}  // namespace zarvo

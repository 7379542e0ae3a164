// The legacy tables' column lists.
#include "legacy_import/legacy_import_tables.h"

#include <string>

namespace zarvo {

namespace {

using R = LegacyRule;

LegacyField plain(std::string column, std::string missing, std::string_view key, R rule, Json fallback = Json()) {
  LegacyColumnSpec spec{LegacyColumnKind::Plain, "", column, column, std::move(missing)};
  return LegacyField{std::move(spec), key, rule, std::move(fallback)};
}

LegacyField cast_text(std::string column, std::string missing, std::string_view key, Json fallback) {
  LegacyColumnSpec spec{LegacyColumnKind::CastText, "", column, column, std::move(missing)};
  return LegacyField{std::move(spec), key, R::Text, std::move(fallback)};
}

// Coalesced with `literal`, which is also the column's stand-in when missing.
LegacyField coalesce(std::string column, std::string literal, std::string_view key, R rule, Json fallback = Json()) {
  LegacyColumnSpec spec{LegacyColumnKind::Coalesce, literal, column, column, literal};
  return LegacyField{std::move(spec), key, rule, std::move(fallback)};
}

// The legacy "payload_json" column, read under the alias "payload".
LegacyField payload() {
  LegacyColumnSpec spec{LegacyColumnKind::Plain, "", "payload", "payload_json", "null"};
  return LegacyField{std::move(spec), "payload", R::JsonColumn, Json()};
}

LegacyField id_field() { return plain("id", "''", "id", R::Text, ""); }
LegacyField session_id_field() { return plain("session_id", "''", "sessionId", R::Text, ""); }
LegacyField created_at_integer() { return plain("created_at", "0", "createdAt", R::Integer, 0); }

LegacyOrder by(std::string column, std::string direction) {
  return LegacyOrder{std::move(column), std::move(direction)};
}

}  // namespace

const std::array<std::string_view, 43>& legacy_settings_columns() {
  static constexpr std::array<std::string_view, 43> columns = {"api_endpoint",
                                                               "api_key",
                                                               "model_name",
                                                               "role_mapping",
                                                               "workspace_dir",
                                                               "transcription_model",
                                                               "transcription_endpoint",
                                                               "transcription_key",
                                                               "embedding_endpoint",
                                                               "embedding_key",
                                                               "embedding_model",
                                                               "active_space_id",
                                                               "image_provider",
                                                               "image_endpoint",
                                                               "image_api_key",
                                                               "image_model",
                                                               "image_size",
                                                               "image_quality",
                                                               "ai_sources_json",
                                                               "default_ai_source_id",
                                                               "mcp_servers_json",
                                                               "torvane_compact_target_tokens",
                                                               "image_provider_template",
                                                               "image_aspect_ratio",
                                                               "wander_deep_think_enabled",
                                                               "chat_max_tokens_default",
                                                               "chat_max_tokens_deepseek",
                                                               "model_name_wander",
                                                               "model_name_chatroom",
                                                               "model_name_knowledge",
                                                               "model_name_torvane",
                                                               "debug_log_enabled",
                                                               "developer_mode_enabled",
                                                               "developer_mode_unlocked_at",
                                                               "search_provider",
                                                               "search_endpoint",
                                                               "search_api_key",
                                                               "video_endpoint",
                                                               "video_api_key",
                                                               "video_model",
                                                               "proxy_enabled",
                                                               "proxy_url",
                                                               "proxy_bypass"};
  return columns;
}

const LegacyTable& legacy_spaces_table() {
  static const LegacyTable table{"spaces",
                                 by("updated_at", "desc"),
                                 {plain("id", "''", "id", R::Text, ""),
                                  plain("name", "'未命名空间'", "name", R::Text, "未命名空间"),
                                  cast_text("created_at", "'0'", "createdAt", "0"),
                                  cast_text("updated_at", "'0'", "updatedAt", "0")}};
  return table;
}

const LegacyTable& legacy_chat_sessions_table() {
  static const LegacyTable table{"chat_sessions",
                                 by("updated_at", "desc"),
                                 {id_field(), coalesce("title", "'New Chat'", "title", R::Text, "New Chat"),
                                  cast_text("created_at", "'0'", "createdAt", "0"),
                                  cast_text("updated_at", "'0'", "updatedAt", "0"),
                                  plain("metadata", "null", "metadata", R::JsonColumn)}};
  return table;
}

const LegacyTable& legacy_chat_messages_table() {
  static const LegacyTable table{"chat_messages",
                                 by("timestamp", "asc"),
                                 {id_field(), session_id_field(),
                                  coalesce("role", "'assistant'", "role", R::Text, "assistant"),
                                  coalesce("content", "''", "content", R::Text, ""),
                                  plain("timestamp", "0", "createdAt", R::IntegerText)}};
  return table;
}

const LegacyTable& legacy_transcript_records_table() {
  static const LegacyTable table{"session_transcript_records",
                                 by("created_at", "asc"),
                                 {id_field(), session_id_field(),
                                  coalesce("record_type", "'message'", "recordType", R::Text, "message"),
                                  coalesce("role", "'assistant'", "role", R::Text, "assistant"),
                                  coalesce("content", "''", "content", R::Text, ""), payload(), created_at_integer()}};
  return table;
}

const LegacyTable& legacy_checkpoints_table() {
  static const LegacyTable table{"session_checkpoints",
                                 by("created_at", "asc"),
                                 {id_field(), session_id_field(),
                                  coalesce("checkpoint_type", "'checkpoint'", "checkpointType", R::Text, "checkpoint"),
                                  coalesce("summary", "''", "summary", R::Text, ""), payload(), created_at_integer()}};
  return table;
}

const LegacyTable& legacy_tool_results_table() {
  static const LegacyTable table{
      "session_tool_results",
      by("created_at", "asc"),
      {id_field(), session_id_field(), coalesce("call_id", "''", "callId", R::Text, ""),
       coalesce("tool_name", "''", "toolName", R::Text, ""), plain("command", "null", "command", R::OptionalText),
       plain("success", "0", "success", R::Flag), plain("result_text", "null", "resultText", R::OptionalText),
       plain("summary_text", "null", "summaryText", R::OptionalText),
       plain("prompt_text", "null", "promptText", R::OptionalText),
       plain("original_chars", "null", "originalChars", R::OptionalInteger),
       plain("prompt_chars", "null", "promptChars", R::OptionalInteger), plain("truncated", "0", "truncated", R::Flag),
       payload(), created_at_integer(), plain("updated_at", "0", "updatedAt", R::Integer, 0)}};
  return table;
}

const LegacyTable& legacy_wander_history_table() {
  static const LegacyTable table{"wander_history",
                                 by("created_at", "desc"),
                                 {id_field(), coalesce("items", "''", "items", R::Text, ""),
                                  coalesce("result", "''", "result", R::Text, ""), created_at_integer()}};
  return table;
}

const LegacyTable& legacy_user_memories_table() {
  static const LegacyTable table{"user_memories",
                                 by("updated_at", "desc"),
                                 {id_field(), coalesce("content", "''", "content", R::Text, ""),
                                  coalesce("type", "'general'", "type", R::Text, "general"),
                                  coalesce("tags", "'[]'", "tags", R::TextList), created_at_integer(),
                                  plain("updated_at", "null", "updatedAt", R::OptionalInteger),
                                  plain("last_accessed", "null", "lastAccessed", R::OptionalInteger)},
                                 Json{{"entities", Json::array()},
                                      {"scope", "user"},
                                      {"source", {{"kind", "legacy_import"}}},
                                      {"confidence", 0.75}}};
  return table;
}

const LegacyTable& legacy_archive_profiles_table() {
  static const LegacyTable table{"archive_profiles",
                                 by("updated_at", "desc"),
                                 {id_field(), coalesce("name", "'未命名档案'", "name", R::Text, "未命名档案"),
                                  plain("platform", "null", "platform", R::OptionalText),
                                  plain("goal", "null", "goal", R::OptionalText),
                                  plain("domain", "null", "domain", R::OptionalText),
                                  plain("audience", "null", "audience", R::OptionalText),
                                  coalesce("tone_tags", "'[]'", "toneTags", R::TextList), created_at_integer(),
                                  plain("updated_at", "0", "updatedAt", R::Integer, 0)}};
  return table;
}

const LegacyTable& legacy_archive_samples_table() {
  static const LegacyTable table{
      "archive_samples",
      by("created_at", "desc"),
      {id_field(), plain("profile_id", "''", "profileId", R::Text, ""),
       plain("title", "null", "title", R::OptionalText), plain("content", "null", "content", R::OptionalText),
       plain("excerpt", "null", "excerpt", R::OptionalText), coalesce("tags", "'[]'", "tags", R::TextList),
       coalesce("images", "'[]'", "images", R::TextList), plain("platform", "null", "platform", R::OptionalText),
       plain("source_url", "null", "sourceUrl", R::OptionalText),
       plain("sample_date", "null", "sampleDate", R::OptionalText),
       plain("is_featured", "0", "isFeatured", R::Integer, 0), created_at_integer()}};
  return table;
}

}  // namespace zarvo

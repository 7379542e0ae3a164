// The four recorders of a turn's tool calls.
#include "agent/tool_result_recorders.h"

#include <utility>

#include "app_state/store_access.h"
#include "app_state/store_lists.h"
#include "helpers/json_members.h"
#include "helpers/text_basics.h"
#include "helpers/text_paths.h"
#include "helpers/time_ids.h"
#include "records/session_runtime_records.h"
#include "session/chat_session_context.h"
#include "session/session_checkpoints.h"

namespace zarvo {

namespace {

// The record with its id, session, lineage, call, outcome and times filled in.
SessionToolResultRecord new_tool_result(const AppStore& store, const std::string& session_id,
                                        const std::string& call_id, const std::string& tool_name, bool success,
                                        std::string summary) {
  SessionToolResultRecord record = new_session_tool_result(store, session_id);
  record.call_id = call_id;
  record.tool_name = tool_name;
  record.success = success;
  record.summary_text = std::move(summary);
  record.created_at = now_millis();
  record.updated_at = record.created_at;
  return record;
}

std::string settle_session_id(const AppStore& store, const std::optional<std::string>& session_id) {
  return session_id ? *session_id : latest_confirmation_key(store);
}

// {action, arguments, compat, requestedToolName} shared by both OpenAI-loop recorders.
Json openai_call_payload(const Json& arguments, const std::string& requested_tool_name) {
  Json payload = Json::object();
  std::optional<std::string> action = json_non_empty_string(arguments, "action");
  payload["action"] = action ? Json(*action) : Json(nullptr);
  payload["arguments"] = arguments;
  Json compat = nullptr;
  if (arguments.is_object()) {
    auto it = arguments.find("__compat");
    if (it != arguments.end()) compat = *it;
  }
  payload["compat"] = std::move(compat);
  payload["requestedToolName"] = requested_tool_name;
  return payload;
}

Json structured_error(const std::string& error_text) {
  std::optional<Json> parsed = parse_json_value(error_text);
  return parsed && parsed->is_object() ? std::move(*parsed) : Json(nullptr);
}

// One change of the store that cannot fail but for a broken lock.
template <class Fn>
Status change_store_status(AppState& state, Fn&& fn) {
  Result<bool> done = change_store(state, [&](AppStore& store) {
    fn(store);
    return true;
  });
  if (!done.ok()) return std::move(done).take_error();
  return ok_status();
}

}  // namespace

Status record_completed_tool_result(AppState& state, const std::optional<std::string>& session_id,
                                    const std::string& call_id, const std::string& requested_tool_name,
                                    const std::string& resolved_tool_name, const std::string& prompt_text,
                                    bool truncated, const Json& arguments, const Json& result) {
  return change_store_status(state, [&](AppStore& store) {
    const std::string sid = settle_session_id(store, session_id);
    SessionToolResultRecord record =
        new_tool_result(store, sid, call_id, resolved_tool_name, true, resolved_tool_name + " succeeded");
    record.result_text = prompt_text;
    record.truncated = truncated;
    record.payload = openai_call_payload(arguments, requested_tool_name);
    record.payload["result"] = result;
    append_session_tool_result(store, std::move(record));
    append_session_transcript_record(store, sid, "tool.result", "tool", prompt_text,
                                     Json{{"callId", call_id}, {"success", true}, {"toolName", resolved_tool_name}});
    append_session_checkpoint(store, sid, "tool.call", "tool " + resolved_tool_name + " completed",
                              Json{{"callId", call_id}});
  });
}

Status record_failed_tool_result(AppState& state, const std::optional<std::string>& session_id,
                                 const std::string& call_id, const std::string& requested_tool_name,
                                 const std::string& resolved_tool_name, const std::string& error_text,
                                 const Json& arguments) {
  return change_store_status(state, [&](AppStore& store) {
    const std::string sid = settle_session_id(store, session_id);
    SessionToolResultRecord record = new_tool_result(store, sid, call_id, resolved_tool_name, false, error_text);
    record.payload = openai_call_payload(arguments, requested_tool_name);
    record.payload["structuredError"] = structured_error(error_text);
    append_session_tool_result(store, std::move(record));
    append_session_transcript_record(store, sid, "tool.result", "tool", error_text,
                                     Json{{"callId", call_id}, {"success", false}, {"toolName", requested_tool_name}});
    append_session_checkpoint(store, sid, "tool.call", "tool " + requested_tool_name + " failed",
                              Json{{"callId", call_id}, {"error", error_text}});
  });
}

Status append_session_tool_result(AppState& state, std::string preview, const std::string& session_id,
                                  const std::string& call_id, const std::string& tool_name,
                                  const std::string& prompt_text, const std::string& full_result_text, bool truncated,
                                  const Json& result) {
  return change_store_status(state, [&](AppStore& store) {
    SessionToolResultRecord record = new_tool_result(store, session_id, call_id, tool_name, true, std::move(preview));
    record.result_text = prompt_text;
    record.original_chars = static_cast<int64_t>(text_char_count(full_result_text));
    record.prompt_chars = static_cast<int64_t>(text_char_count(prompt_text));
    record.truncated = truncated;
    record.payload = result;
    append_session_tool_result(store, std::move(record));
  });
}

Status record_aborted_tool_result(AppState& state, const std::string& session_id, const std::string& call_id,
                                  const std::string& tool_name, const std::string& abort_message) {
  return change_store_status(state, [&](AppStore& store) {
    SessionToolResultRecord record = new_tool_result(store, session_id, call_id, tool_name, false, abort_message);
    record.payload = Json{{"aborted", true}, {"callId", call_id}, {"toolName", tool_name}};
    append_session_tool_result(store, std::move(record));
    append_session_transcript_record(
        store, session_id, "tool.result", "tool", abort_message,
        Json{{"aborted", true}, {"callId", call_id}, {"success", false}, {"toolName", tool_name}});
    append_session_checkpoint(
        store, session_id, "tool.call", "tool " + tool_name + " aborted",
        Json{{"aborted", true}, {"callId", call_id}, {"error", abort_message}, {"toolName", tool_name}});
  });
}

}  // namespace zarvo

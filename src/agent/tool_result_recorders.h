// Storing the outcome of each tool call of a chat turn: one result record per
// call, and for the calls of the OpenAI-protocol loop and aborted calls also a
// transcript record and a checkpoint, all written under one store lock.
#pragma once

#include <optional>
#include <string>

#include "core/result.h"
#include "json/json_write.h"

namespace zarvo {

struct AppState;

// What an aborted call's records and tool-end event say.
inline constexpr const char* kToolCallAbortMessage = "工具调用已中止：本轮运行在返回结果前结束。";

// A call of the OpenAI-protocol loop that returned a result. Without a
// session id the records go to the latest chat session, or to
// "tool-confirmation" when there is none.
Status record_completed_tool_result(AppState& state, const std::optional<std::string>& session_id,
                                    const std::string& call_id, const std::string& requested_tool_name,
                                    const std::string& resolved_tool_name, const std::string& prompt_text,
                                    bool truncated, const Json& arguments, const Json& result);
// A call of the OpenAI-protocol loop that returned an error text.
Status record_failed_tool_result(AppState& state, const std::optional<std::string>& session_id,
                                 const std::string& call_id, const std::string& requested_tool_name,
                                 const std::string& resolved_tool_name, const std::string& error_text,
                                 const Json& arguments);
// A successful call of the Gemini- and Anthropic-protocol loops: the result
// record alone, with the character counts of the full and the prompt text.
Status append_session_tool_result(AppState& state, std::string preview, const std::string& session_id,
                                  const std::string& call_id, const std::string& tool_name,
                                  const std::string& prompt_text, const std::string& full_result_text, bool truncated,
                                  const Json& result);
// A call still waiting for its result when the run ended.
Status record_aborted_tool_result(AppState& state, const std::string& session_id, const std::string& call_id,
                                  const std::string& tool_name, const std::string& abort_message);

}  // namespace zarvo

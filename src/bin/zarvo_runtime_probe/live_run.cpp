// The live scenarios' shared readers.
#include "bin/zarvo_runtime_probe/live_run.h"

#include <algorithm>
#include <fstream>

#include "bin/zarvo_runtime_probe/source_modules.h"

namespace probe {

ProbeAssertion source_assertion(const char* name, const fs::path& root, const char* module) {
  SourceCheck check = check_source(root, module);
  return assertion(name, check.present, check.path);
}

LiveOutcome skipped(const std::string& scenario, const std::string& why) {
  LiveOutcome out;
  out.skipped = true;
  out.outcome.assertions.push_back({"live_feature_available", "skipped", why});
  out.outcome.final_message = "Live probe `" + scenario + "` skipped: " + why;
  out.outcome.final_message_kind = "summary";
  return out;
}

std::string text_of(const Json& value, const char* key) {
  return value.is_object() && value.contains(key) && value.at(key).is_string() ? value.at(key).get<std::string>() : "";
}

// The (role, content) of each message line of a session's transcript.
std::vector<std::pair<std::string, std::string>> transcript_messages(const fs::path& data_dir, const std::string& id) {
  std::vector<std::pair<std::string, std::string>> out;
  std::ifstream in(data_dir / "session-transcripts" / (id + ".jsonl"), std::ios::binary);
  for (std::string line; std::getline(in, line);) {
    Result<Json> parsed = parse_json_text(line);
    if (!parsed || !parsed->is_object() || !parsed->contains("message")) continue;
    const Json& message = parsed->at("message");
    out.emplace_back(text_of(message, "role"), text_of(message, "content"));
  }
  return out;
}

bool holds_message(const std::vector<std::pair<std::string, std::string>>& messages, const std::string& role,
                   const std::string& content) {
  for (const auto& [r, c] : messages)
    if (r == role && c.find(content) != std::string::npos) return true;
  return false;
}

std::string utf8_prefix(const std::string& text, size_t bytes) {
  if (text.size() <= bytes) return text;
  while (bytes > 0 && (static_cast<unsigned char>(text[bytes]) & 0xC0) == 0x80) --bytes;
  return text.substr(0, bytes);
}

Result<std::string> create_session(LiveRun& run) {
  Result<Json> made = run.call("session-bridge:create-session", {{"title", "runtime probe"}});
  if (!made) return made.take_error();
  std::string id = text_of(*made, "id");
  if (id.empty()) return fail("session-bridge:create-session answered no id");
  return id;
}

Result<Json> send_turn(LiveRun& run, const std::string& session_id, const std::string& text) {
  return run.call("session-bridge:send-message", {{"sessionId", session_id}, {"message", text}});
}

std::string response_of(const Result<Json>& answer) { return answer ? text_of(*answer, "response") : ""; }

std::vector<SeenToolCall> answered_tool_calls(const std::vector<std::string>& requests) {
  // Each request repeats the history of its turn, so the last request of a
  // turn (told apart by its first user message) holds all of the turn's calls;
  // within it a "tool" message answers the latest call still unanswered.
  std::vector<std::pair<std::string, std::vector<SeenToolCall>>> turns;
  for (const std::string& request : requests) {
    Result<Json> parsed = parse_json_text(request);
    if (!parsed || !parsed->is_object() || !parsed->contains("messages") || !parsed->at("messages").is_array())
      continue;
    std::string turn;
    std::vector<SeenToolCall> calls;
    std::vector<size_t> open;
    for (const Json& message : parsed->at("messages")) {
      std::string role = text_of(message, "role");
      if (role == "user" && turn.empty()) turn = text_of(message, "content");
      if (role == "assistant" && message.contains("tool_calls") && message.at("tool_calls").is_array()) {
        for (const Json& call : message.at("tool_calls")) {
          const Json function = call.is_object() ? call.value("function", Json::object()) : Json::object();
          open.push_back(calls.size());
          calls.push_back({text_of(function, "name"), text_of(function, "arguments"), ""});
        }
      } else if (role == "tool" && !open.empty() && message.contains("content")) {
        const Json& content = message.at("content");
        calls[open.back()].result = content.is_string() ? content.get<std::string>() : content.dump();
        open.pop_back();
      }
    }
    auto known = std::find_if(turns.begin(), turns.end(), [&](const auto& t) { return t.first == turn; });
    if (known != turns.end()) known->second = std::move(calls);
    else turns.emplace_back(turn, std::move(calls));
  }
  std::vector<SeenToolCall> out;
  for (auto& [turn, calls] : turns)
    for (SeenToolCall& call : calls) out.push_back(std::move(call));
  return out;
}

// A tool result the app answered with, and not a refusal or failure.
bool tool_succeeded(const std::string& result) {
  if (result.empty()) return false;
  Result<Json> parsed = parse_json_text(result);
  if (!parsed || !parsed->is_object()) return true;
  return parsed->value("ok", Json(true)) != Json(false) && !parsed->contains("error");
}

// The skills whose bodies a request to the model activated ("### <name> [<hook>]").
std::vector<std::string> activated_skills(const std::string& request) {
  std::vector<std::string> out;
  Result<Json> parsed = parse_json_text(request);
  if (!parsed || !parsed->contains("messages") || !parsed->at("messages").is_array()) return out;
  for (const Json& message : parsed->at("messages")) {
    if (text_of(message, "role") != "system") continue;
    std::string text = text_of(message, "content");
    for (size_t at = text.find("### "); at != std::string::npos; at = text.find("### ", at + 4)) {
      if (at > 0 && text[at - 1] != '\n') continue;
      size_t end = text.find('\n', at);
      std::string line = text.substr(at + 4, end == std::string::npos ? std::string::npos : end - at - 4);
      size_t hook = line.find(" [");
      if (hook == std::string::npos || line.empty() || line.back() != ']') continue;
      std::string name = line.substr(0, hook);
      if (std::find(out.begin(), out.end(), name) == out.end()) out.push_back(name);
    }
  }
  return out;
}

}  // namespace probe

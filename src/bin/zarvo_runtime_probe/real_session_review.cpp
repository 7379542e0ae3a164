// Reading a real session's transcript line by line and judging it.
#include "bin/zarvo_runtime_probe/real_session_review.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <system_error>

#include "bin/zarvo_runtime_probe/probe_text.h"

namespace probe {

namespace {

void add_unique(std::vector<std::string>& list, const std::string& text) {
  if (std::find(list.begin(), list.end(), text) == list.end()) list.push_back(text);
}

std::string lower_ascii(std::string text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return text;
}

std::string text_or(const Json& object, const char* key, const std::string& fallback) {
  if (!object.is_object()) return fallback;
  auto it = object.find(key);
  return it != object.end() && it->is_string() ? it->get<std::string>() : fallback;
}

Json parsed_or_empty(const std::string& text) {
  Result<Json> parsed = parse_json_text(text);
  return parsed ? *parsed : Json::object();
}

void scan_text(const std::string& text, RealSessionReview& review) {
  legacy_extension_mentions(text, review.legacy_extension_mentions);
  find_manuscript_links(text, review.manuscript_links);
}

void add_call(RealSessionReview& review, const std::string& name, const std::string& label,
              std::optional<bool> success) {
  classify_probe_tool_name(label, review.flags);
  review.tool_calls.push_back({name, label, success});
}

// One line of the transcript; `claimed_save` turns true on a claimed save.
void review_line(const std::string& line, RealSessionReview& review, bool& claimed_save) {
  if (trim_unicode_space(line).empty()) return;
  scan_text(line, review);
  Result<Json> parsed = parse_json_text(line);
  if (!parsed || !parsed->is_object()) return;
  if (auto mode = parsed->find("runtime_mode"); mode != parsed->end() && mode->is_string())
    add_unique(review.runtime_modes, mode->get<std::string>());
  auto found = parsed->find("message");
  if (found == parsed->end()) return;
  ++review.message_count;
  const Json& message = *found;
  std::string role = text_or(message, "role", "");
  std::optional<std::string> content;
  if (message.is_object() && message.contains("content") && message.at("content").is_string())
    content = message.at("content").get<std::string>();
  if (content) scan_text(*content, review);
  if (role == "tool") {
    std::string name = text_or(message, "tool_name", "unknown");
    std::optional<bool> success;
    if (message.contains("success") && message.at("success").is_boolean()) success = message.at("success").get<bool>();
    Json result = content ? parsed_or_empty(*content) : Json::object();
    std::string label = result.is_object() && result.contains("action") && result.at("action").is_string()
                            ? result.at("action").get<std::string>()
                            : tool_action_label(name, result);
    add_call(review, name, label, success);
    ++review.tool_result_count;
  } else if (role == "assistant") {
    if (content && content->find("已完成创作并保存") != std::string::npos) claimed_save = true;
    auto calls = message.find("tool_calls");
    if (calls == message.end() || !calls->is_array()) return;
    for (const Json& call : *calls) {
      static const Json::json_pointer kName("/function/name");
      static const Json::json_pointer kArguments("/function/arguments");
      std::string name =
          call.contains(kName) && call.at(kName).is_string() ? call.at(kName).get<std::string>() : "unknown";
      Json arguments = call.contains(kArguments) && call.at(kArguments).is_string()
                           ? parsed_or_empty(call.at(kArguments).get<std::string>())
                           : Json::object();
      add_call(review, name, tool_action_label(name, arguments), std::nullopt);
      ++review.assistant_tool_call_count;
    }
  }
}

}  // namespace

void legacy_extension_mentions(const std::string& text, std::vector<std::string>& mentions) {
  for (const char* extension : {".quenda", ".pelvarticle"}) {
    if (text.find(extension) == std::string::npos) continue;
    size_t start = 0;
    while (start <= text.size()) {
      size_t end = text.find('\n', start);
      std::string line = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
      if (!line.empty() && line.back() == '\r') line.pop_back();
      if (line.find(extension) != std::string::npos) {
        add_unique(mentions, first_characters(trim_unicode_space(line), 220));
        break;
      }
      if (end == std::string::npos) break;
      start = end + 1;
    }
  }
}

void find_manuscript_links(const std::string& text, std::vector<std::string>& links) {
  const std::string scheme = "manuscripts://";
  size_t at = text.find(scheme);
  while (at != std::string::npos) {
    size_t end = at;
    while (end < text.size()) {
      char c = text[end];
      if (c == '"' || c == ')' || c == '\\' || unicode_space_at(std::string_view(text).substr(end)) > 0) break;
      ++end;
    }
    add_unique(links, text.substr(at, end - at));
    at = text.find(scheme, end);
  }
}

std::string tool_action_label(const std::string& name, const Json& arguments) {
  std::string lowered = lower_ascii(name);
  if (lowered.empty()) return "";
  if (lowered == "list") return "workspace.list";
  if (lowered == "read") return "workspace.read";
  if (lowered == "write") {
    std::string path = text_or(arguments, "path", "");
    return lower_ascii(path) == "manuscripts://current" ? "manuscripts.writeCurrent" : "write";
  }
  if (lowered == "operate") {
    std::string resource = lower_ascii(trim_unicode_space(text_or(arguments, "resource", "")));
    std::string operation = trim_unicode_space(text_or(arguments, "operation", ""));
    if (resource == "skills") return "skills." + operation;
    if (resource == "manuscript" || resource == "manuscripts") return "manuscripts." + operation;
    if (resource == "torvane.profile") return "torvane.profile." + operation;
    if (resource.empty() && operation.empty()) return name;
    return resource + "." + operation;
  }
  return name;
}

void classify_probe_tool_name(const std::string& label, ProbeToolFlags& flags) {
  std::string lowered = lower_ascii(label);
  if (lowered == "read" || lowered == "workspace.read" || lowered == "knowledge.read") flags.has_source_read = true;
  if (lowered == "manuscripts.create" || lowered == "manuscripts.createproject") flags.has_create_project = true;
  if (lowered == "torvane.profile.read" || lowered == "torvane.profile.bundle") flags.has_profile_read = true;
  if (lowered == "manuscripts.writecurrent") flags.has_write_current = true;
}

Result<fs::path> real_app_data_dir() {
  if (const char* config = std::getenv("XDG_CONFIG_HOME"); config && *config && fs::path(config).is_absolute())
    return fs::path(config) / "Zarvo";
  const char* home = std::getenv("HOME");
  if (!home || !*home) return fail("HOME is not set");
  return fs::path(home) / ".config" / "Zarvo";
}

Result<RealSessionReview> review_real_transcript(const fs::path& data_dir, const std::string& session_id,
                                                 size_t line_limit) {
  RealSessionReview review;
  review.session_id = session_id;
  fs::path transcript = data_dir / "session-transcripts" / (session_id + ".jsonl");
  fs::path bundle = data_dir / "session-bundles" / (session_id + ".json");
  review.transcript_path = transcript.string();
  std::error_code ec;
  if (!fs::exists(transcript, ec) || ec) return fail("real transcript not found: " + transcript.string());
  if (fs::exists(bundle, ec) && !ec) review.bundle_path = bundle.string();
  std::ifstream in(transcript, std::ios::binary);
  if (!in) return fail("failed to open " + transcript.string() + ": " + std::generic_category().message(errno));

  bool claimed_save = false, line_too_long = false;
  std::string line;
  bool over = false;
  char buffer[65536];
  auto finish_line = [&]() -> Status {
    if (over) {
      line_too_long = true;
    } else {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      if (!is_valid_utf8(line)) return fail("failed to read transcript line: stream did not contain valid UTF-8");
      review_line(line, review, claimed_save);
    }
    line.clear();
    over = false;
    return done();
  };
  while (in) {
    in.read(buffer, sizeof buffer);
    std::string_view chunk(buffer, static_cast<size_t>(in.gcount()));
    while (!chunk.empty()) {
      size_t newline = chunk.find('\n');
      std::string_view segment = chunk.substr(0, newline);
      if (!over) {
        if (line.size() + segment.size() > line_limit) {
          over = true;
          line.clear();
        } else {
          line.append(segment);
        }
      }
      if (newline == std::string_view::npos) break;
      if (Status ended = finish_line(); !ended) return ended.take_error();
      chunk.remove_prefix(newline + 1);
    }
  }
  if (in.bad()) return fail("failed to read transcript line: " + std::generic_category().message(errno));
  if (!line.empty() || over)
    if (Status ended = finish_line(); !ended) return ended.take_error();

  const ProbeToolFlags& f = review.flags;
  bool torvane = review.runtime_modes == std::vector<std::string>{"torvane"};
  if (f.has_create_project && !f.has_write_current)
    review.findings.push_back(
        "created a manuscript project but the transcript never recorded Write(path=\"manuscripts://current\") or "
        "manuscripts.writeCurrent");
  if (claimed_save && !f.has_write_current)
    review.findings.push_back("assistant claimed the manuscript was saved without a recorded write-current tool call");
  if (!review.legacy_extension_mentions.empty())
    review.findings.push_back("real session still mentions legacy custom manuscript extensions");
  if (torvane && !f.has_profile_read)
    review.findings.push_back("torvane authoring session did not read the creator profile");
  if (torvane && !f.has_source_read)
    review.findings.push_back("torvane authoring session did not read source material files");
  if (line_too_long) review.findings.push_back("transcript line too long");
  review.status = review.findings.empty() ? "passed" : "failed";
  return review;
}

OrderedJson to_direct(const RealSessionReview& r) {
  OrderedJson calls = OrderedJson::array();
  for (const RealToolCall& c : r.tool_calls) {
    OrderedJson call = OrderedJson::object();
    call["name"] = c.name;
    call["action"] = c.action;
    call["success"] = c.success ? OrderedJson(*c.success) : OrderedJson(nullptr);
    calls.push_back(std::move(call));
  }
  OrderedJson out = OrderedJson::object();
  out["sessionId"] = r.session_id;
  out["status"] = r.status;
  out["transcriptPath"] = r.transcript_path;
  out["bundlePath"] = r.bundle_path ? OrderedJson(*r.bundle_path) : OrderedJson(nullptr);
  out["runtimeModes"] = r.runtime_modes;
  out["messageCount"] = r.message_count;
  out["assistantToolCallCount"] = r.assistant_tool_call_count;
  out["toolResultCount"] = r.tool_result_count;
  out["toolCalls"] = std::move(calls);
  out["hasProfileRead"] = r.flags.has_profile_read;
  out["hasSourceRead"] = r.flags.has_source_read;
  out["hasCreateProject"] = r.flags.has_create_project;
  out["hasWriteCurrent"] = r.flags.has_write_current;
  out["legacyExtensionMentions"] = r.legacy_extension_mentions;
  out["manuscriptLinks"] = r.manuscript_links;
  out["findings"] = r.findings;
  return out;
}

Status review_real_session(const std::string& session_id) {
  Result<fs::path> data_dir = real_app_data_dir();
  if (!data_dir) return data_dir.take_error();
  Result<RealSessionReview> review = review_real_transcript(*data_dir, session_id);
  if (!review) return review.take_error();
  Result<std::string> text = pretty_json(to_direct(*review));
  if (!text) return text.take_error();
  std::cout << *text << "\n" << std::flush;
  if (review->status != "passed") return fail("real session review found runtime gaps");
  return done();
}

}  // namespace probe

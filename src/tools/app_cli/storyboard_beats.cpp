#include "tools/app_cli/storyboard_beats.h"

#include <algorithm>
#include <charconv>
#include <initializer_list>

#include "helpers/text_basics.h"
#include "knowledge_index/text_runs.h"

namespace zarvo {

namespace {

constexpr const char* kUnspecified = "未指定";

bool contains(std::string_view text, std::string_view word) { return text.find(word) != std::string_view::npos; }

std::vector<std::string> table_cells(std::string_view line) {
  while (!line.empty() && line.front() == '|') line.remove_prefix(1);
  while (!line.empty() && line.back() == '|') line.remove_suffix(1);
  std::vector<std::string> cells;
  size_t start = 0;
  while (true) {
    size_t bar = line.find('|', start);
    cells.push_back(clean_storyboard_cell(line.substr(start, bar == std::string_view::npos ? line.npos : bar - start)));
    if (bar == std::string_view::npos) break;
    start = bar + 1;
  }
  return cells;
}

bool is_separator_row(const std::vector<std::string>& cells) {
  for (const std::string& cell : cells) {
    if (cell.empty()) return false;
    if (cell.find_first_not_of("-: \t|") != std::string::npos) return false;
  }
  return true;
}

// The first listed key present in the object decides; a value that is no
// text or cleans to empty gives none.
std::optional<std::string> shot_field(const Json& object, std::initializer_list<const char*> keys) {
  for (const char* key : keys) {
    auto it = object.find(key);
    if (it == object.end()) continue;
    if (!it->is_string()) return std::nullopt;
    std::string cleaned = clean_storyboard_cell(it->get<std::string>());
    if (cleaned.empty()) return std::nullopt;
    return cleaned;
  }
  return std::nullopt;
}

std::vector<StoryboardBeat> beats_of_value(const Json& value) {
  std::vector<StoryboardBeat> beats;
  if (value.is_string()) return parse_storyboard_table(value.get<std::string>());
  if (value.is_array()) {
    for (const Json& item : value)
      if (item.is_object())
        if (auto beat = storyboard_shot_from_object(item)) beats.push_back(*beat);
  } else if (value.is_object()) {
    if (auto beat = storyboard_shot_from_object(value)) beats.push_back(*beat);
  }
  return beats;
}

const Json* pointer_value(const Json& document, const char* pointer) {
  Json::json_pointer ptr(pointer);
  if (!document.contains(ptr)) return nullptr;
  return &document.at(ptr);
}

}  // namespace

std::optional<std::string> classify_storyboard_column(std::string_view cell) {
  std::string lowered = text_ascii_lower(trim_view(cell));
  if (contains(lowered, "time") || contains(cell, "时间")) return "time";
  if (contains(lowered, "picture") || contains(lowered, "visual") || contains(cell, "画面")) return "picture";
  if (contains(lowered, "sound") || contains(lowered, "audio") || contains(cell, "声音")) return "sound";
  if (contains(lowered, "shot") || contains(lowered, "camera") || contains(cell, "景别") || contains(cell, "镜头"))
    return "shot";
  return std::nullopt;
}

std::string clean_storyboard_cell(std::string_view cell) {
  std::string text = replace_all(cell, "<br />", " / ");
  text = replace_all(text, "<br/>", " / ");
  text = replace_all(text, "<br>", " / ");
  text = collapse_white_space(text);
  std::string_view view = trim_view(text);
  while (!view.empty() && view.front() == '`') view.remove_prefix(1);
  while (!view.empty() && view.back() == '`') view.remove_suffix(1);
  return std::string(view);
}

std::vector<StoryboardBeat> parse_storyboard_table(std::string_view text) {
  std::vector<StoryboardBeat> beats;
  std::vector<std::string> header;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    std::string_view line = text.substr(start, end == std::string_view::npos ? text.npos : end - start);
    start = end == std::string_view::npos ? text.size() : end + 1;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    line = trim_view(line);
    if (line.empty() || line.front() != '|' || line.back() != '|') continue;
    std::vector<std::string> cells = table_cells(line);
    if (header.empty()) {
      std::vector<std::string> kinds;
      for (const std::string& cell : cells) {
        auto kind = classify_storyboard_column(cell);
        if (!kind) {
          kinds.clear();
          break;
        }
        kinds.push_back(*kind);
      }
      bool has_time = std::find(kinds.begin(), kinds.end(), "time") != kinds.end();
      bool has_picture = std::find(kinds.begin(), kinds.end(), "picture") != kinds.end();
      if (has_time && has_picture) header = std::move(kinds);
      continue;
    }
    if (is_separator_row(cells) || cells.size() < header.size()) continue;
    StoryboardBeat beat;
    for (size_t i = 0; i < header.size(); ++i) {
      if (header[i] == "time") beat.time = cells[i];
      else if (header[i] == "picture") beat.picture = cells[i];
      else if (header[i] == "sound") beat.sound = cells[i];
      else beat.shot = cells[i];
    }
    if (beat.time.empty() || beat.picture.empty()) continue;
    if (beat.sound.empty()) beat.sound = kUnspecified;
    if (beat.shot.empty()) beat.shot = kUnspecified;
    beats.push_back(std::move(beat));
  }
  return beats;
}

std::optional<StoryboardBeat> storyboard_shot_from_object(const Json& object) {
  if (!object.is_object()) return std::nullopt;
  auto time = shot_field(object, {"time", "Time", "时间"});
  auto picture = shot_field(object, {"picture", "Picture", "visual", "Visual", "画面"});
  if (!time || !picture) return std::nullopt;
  StoryboardBeat beat{*time, *picture, kUnspecified, kUnspecified};
  if (auto sound = shot_field(object, {"sound", "Sound", "audio", "Audio", "声音"})) beat.sound = *sound;
  if (auto shot = shot_field(object, {"shot", "Shot", "camera", "Camera", "景别", "镜头"})) beat.shot = *shot;
  return beat;
}

std::vector<StoryboardBeat> storyboard_beats_for_request(const Json& request, const Json* project) {
  if (request.is_object()) {
    for (const char* key :
         {"storyboardShots", "storyboard", "storyboardMarkdown", "approvedScript", "scriptMarkdown", "script"}) {
      auto it = request.find(key);
      if (it == request.end()) continue;
      if (auto beats = beats_of_value(*it); !beats.empty()) return beats;
    }
  }
  if (project) {
    const Json* status = pointer_value(*project, "/project/scriptApproval/status");
    if (!status) status = pointer_value(*project, "/scriptApproval/status");
    if (status && status->is_string() && status->get<std::string>() == "confirmed") {
      const Json* body = pointer_value(*project, "/project/scriptBody");
      if (!body && project->is_object() && project->contains("scriptBody")) body = &(*project)["scriptBody"];
      if (body && body->is_string())
        if (auto beats = parse_storyboard_table(body->get<std::string>()); !beats.empty()) return beats;
    }
  }
  if (request.is_object())
    if (auto it = request.find("prompt"); it != request.end() && it->is_string() && !is_blank(it->get<std::string>()))
      return parse_storyboard_table(trim_view(it->get_ref<const std::string&>()));
  return {};
}

std::vector<double> beat_time_numbers(std::string_view time) {
  std::vector<double> numbers;
  size_t i = 0;
  while (i < time.size()) {
    auto is_number_char = [](char c) { return (c >= '0' && c <= '9') || c == '.'; };
    if (!is_number_char(time[i])) {
      ++i;
      continue;
    }
    size_t start = i;
    while (i < time.size() && is_number_char(time[i])) ++i;
    std::string_view run = time.substr(start, i - start);
    if (run == "." || std::count(run.begin(), run.end(), '.') > 1) continue;
    double value = 0;
    auto [end, ec] = std::from_chars(run.data(), run.data() + run.size(), value);
    if (ec == std::errc() && end == run.data() + run.size()) numbers.push_back(value);
  }
  return numbers;
}

}  // namespace zarvo

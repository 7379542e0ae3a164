// The readers of video provider answers.
#include "media_runtime/video_provider_readers.h"

#include <filesystem>

#include "helpers/text_basics.h"
#include "http_utils/http_helpers.h"
#include "json/json_write.h"

namespace zarvo {

namespace {

bool is_web_url(std::string_view text) {
  std::string lower = text_ascii_lower(text);
  return lower.starts_with("http://") || lower.starts_with("https://");
}

std::optional<std::string> trimmed_string(const Json& value) {
  if (!value.is_string()) return std::nullopt;
  std::string text = trim_text(value.get_ref<const std::string&>());
  if (text.empty()) return std::nullopt;
  return text;
}

bool is_relative_media_path(std::string_view text) {
  if (text.find('/') == std::string_view::npos && text.find('\\') == std::string_view::npos) return false;
  std::filesystem::path path{std::string(text)};
  for (const auto& part : path)
    if (part == "..") return false;
  return true;
}

std::optional<std::string> location_in_text(const std::string& text) {
  std::string lower = text_ascii_lower(text);
  for (std::string_view prefix : {"http://", "https://", "file://", "local-file://", "zarvo-asset://asset/",
                                  "data:video/", "data:application/octet-stream"})
    if (lower.starts_with(prefix)) return text;
  bool absolute =
      text.starts_with("/") || (text.size() > 2 && std::isalpha(static_cast<unsigned char>(text[0])) && text[1] == ':');
  if (absolute && has_video_extension(text)) return text;
  if (has_video_extension(text) && is_relative_media_path(text)) return text;
  return std::nullopt;
}

}  // namespace

bool has_video_extension(std::string_view path) {
  std::string ext = text_ascii_lower(trim_text(std::filesystem::path(std::string(path)).extension().string()));
  for (std::string_view known : {".mp4", ".mov", ".m4v", ".avi", ".mkv", ".webm"})
    if (ext == known) return true;
  return false;
}

std::optional<std::string> find_task_id(const Json& value) {
  if (value.is_array()) {
    for (const auto& item : value)
      if (auto id = find_task_id(item)) return id;
    return std::nullopt;
  }
  if (!value.is_object()) return std::nullopt;
  for (const char* key : {"taskId", "task_id", "job_id", "jobId", "request_id", "requestId", "id"}) {
    auto found = value.find(key);
    if (found == value.end()) continue;
    if (auto text = trimmed_string(*found); text && !is_web_url(*text)) return text;
  }
  for (const char* key : {"task", "job", "request", "output", "result", "data"})
    if (auto found = value.find(key); found != value.end())
      if (auto id = find_task_id(*found)) return id;
  return std::nullopt;
}

std::optional<std::string> find_status_url(const Json& value) {
  if (value.is_string()) {
    auto text = trimmed_string(value);
    return text && is_web_url(*text) ? text : std::nullopt;
  }
  if (value.is_array()) {
    for (const auto& item : value)
      if (auto url = find_status_url(item)) return url;
    return std::nullopt;
  }
  if (!value.is_object()) return std::nullopt;
  for (const char* key :
       {"status_url", "statusUrl", "polling_url", "pollingUrl", "task_url", "taskUrl", "query_url", "queryUrl"})
    if (auto found = value.find(key); found != value.end())
      if (auto url = find_status_url(*found)) return url;
  return std::nullopt;
}

std::optional<std::string> find_media_result_location(const Json& value) {
  if (value.is_string()) {
    auto text = trimmed_string(value);
    return text ? location_in_text(*text) : std::nullopt;
  }
  if (value.is_array()) {
    for (const auto& item : value)
      if (auto found = find_media_result_location(item)) return found;
    return std::nullopt;
  }
  if (!value.is_object()) return std::nullopt;
  for (const char* key :
       {"url",     "video_url", "videoUrl", "output_url",   "outputUrl",    "resource_url", "resourceUrl", "file_url",
        "fileUrl", "path",      "filePath", "absolutePath", "relativePath", "data",         "output",      "result",
        "results", "videos",    "video",    "predictions",  "asset",        "assets"})
    if (auto found = value.find(key); found != value.end())
      if (auto location = find_media_result_location(*found)) return location;
  return std::nullopt;
}

std::optional<std::string> find_video_url_by_pointer(const Json& value) {
  for (const char* pointer : {"/video_url",
                              "/videoUrl",
                              "/output_url",
                              "/outputUrl",
                              "/url",
                              "/output/video_url",
                              "/output/videoUrl",
                              "/output/output_url",
                              "/output/outputUrl",
                              "/output/url",
                              "/result/video_url",
                              "/result/videoUrl",
                              "/result/output_url",
                              "/result/outputUrl",
                              "/result/url",
                              "/data/output/video_url",
                              "/data/output/videoUrl",
                              "/data/output/url",
                              "/data/result/video_url",
                              "/data/result/videoUrl",
                              "/data/result/url",
                              "/data/output_url",
                              "/data/outputUrl"}) {
    Json::json_pointer at(pointer);
    if (!value.is_object() || !value.contains(at)) continue;
    if (auto text = trimmed_string(value[at]); text && is_web_url(*text)) return text;
  }
  if (value.is_object() && value.contains("data") && value["data"].is_array())
    for (const auto& item : value["data"])
      for (const char* key : {"video_url", "videoUrl", "output_url", "outputUrl", "url"})
        if (item.is_object() && item.contains(key))
          if (auto text = trimmed_string(item[key]); text && is_web_url(*text)) return text;
  return std::nullopt;
}

const Json& provider_result_node(const Json& answer) {
  if (answer.is_object()) {
    auto data = answer.find("data");
    if (data != answer.end() && data->is_array() && !data->empty()) return data->front();
    for (const char* key : {"result", "output", "predictions"})
      if (auto found = answer.find(key); found != answer.end()) return *found;
  }
  return answer;
}

}  // namespace zarvo

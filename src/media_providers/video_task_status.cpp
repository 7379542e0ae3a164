// Video task answers.
#include "media_providers/video_task_status.h"

#include "helpers/text_basics.h"
#include "http_utils/http_helpers.h"
#include "json/json_write.h"

namespace zarvo {

namespace {

struct StatusPlace {
  const char* pointer;
  const char* source;
};
constexpr StatusPlace kStatusPlaces[] = {
    {"/task_status", "task_status"},
    {"/taskStatus", "taskStatus"},
    {"/status", "status"},
    {"/data/task_status", "data.task_status"},
    {"/data/taskStatus", "data.taskStatus"},
    {"/data/status", "data.status"},
    {"/output/task_status", "output.task_status"},
    {"/output/taskStatus", "output.taskStatus"},
    {"/output/status", "output.status"},
};

const Json* at_pointer(const Json& answer, const char* pointer) {
  if (!answer.is_object()) return nullptr;
  Json::json_pointer ptr(pointer);
  return answer.contains(ptr) ? &answer.at(ptr) : nullptr;
}

}  // namespace

std::string task_query_url(std::string_view base_url, std::string_view task_id,
                           const std::optional<std::string>& status_url) {
  if (status_url && !is_blank(*status_url)) return trim_text(*status_url);
  std::string base = trim_trailing_slashes(base_url);
  if (ends_with(base, "/tasks")) return base + "/" + std::string(task_id);
  if (base.find("/tasks/") != std::string::npos) return base;
  return base + "/tasks/" + std::string(task_id);
}

std::string provider_task_status(const Json& answer) {
  for (const auto& place : kStatusPlaces)
    if (const Json* value = at_pointer(answer, place.pointer)) {
      if (!value->is_string()) return "";
      return text_ascii_lower(trim_text(value->get_ref<const std::string&>()));
    }
  return "";
}

std::optional<std::pair<std::string, std::string>> provider_task_status_with_source(const Json& answer) {
  for (const auto& place : kStatusPlaces)
    if (const Json* value = at_pointer(answer, place.pointer);
        value && value->is_string() && !is_blank(value->get_ref<const std::string&>()))
      return std::pair{text_ascii_lower(trim_text(value->get_ref<const std::string&>())), std::string(place.source)};
  return std::nullopt;
}

bool is_task_status_success(std::string_view status) {
  std::string s = text_ascii_lower(trim_text(status));
  return s == "done" || s == "success" || s == "complete" || s == "completed" || s == "succeeded";
}

std::optional<std::string> provider_error_message(const Json& answer) {
  for (const char* pointer : {"/message", "/error", "/error_message", "/detail", "/output/message", "/output/code",
                              "/data/message", "/data/error"})
    if (const Json* value = at_pointer(answer, pointer); value && value->is_string()) {
      std::string text = trim_text(value->get_ref<const std::string&>());
      if (text.empty()) return std::nullopt;
      return text;
    }
  return std::nullopt;
}

std::string provider_response_preview(const Json& answer) {
  std::string text = trim_text(answer.is_string() ? answer.get<std::string>() : json_compact_text(answer));
  if (text.empty()) return "<empty>";
  if (text_char_count(text) <= 400) return text;
  return std::string(text_char_prefix(text, 400)) + "...";
}

bool is_official_api_url(std::string_view url) {
  std::string normalized = text_ascii_lower(trim_trailing_slashes(url));
  bool host =
      normalized.find("api.zarvo.cn") != std::string::npos || normalized.find("api.zarvo.com") != std::string::npos;
  // The official API root ("/zarvo/v1") counts wherever it is served, as the
  // official service configured on another address (a test's, a mirror) is.
  return (host && normalized.find("/v1") != std::string::npos) || normalized.find("/zarvo/v1") != std::string::npos;
}

}  // namespace zarvo

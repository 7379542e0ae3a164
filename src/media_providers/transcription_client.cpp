// The transcription client.
#include "media_providers/transcription_client.h"


#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <thread>
#include <vector>

#include "ai_model_manager/route_resolution.h"
#include "app_state/settings_keys.h"
#include "helpers/json_members.h"
#include "helpers/text_basics.h"
#include "helpers/text_bounds.h"
#include "helpers/text_paths.h"
#include "http_utils/http_exchange.h"
#include "json/json_parse.h"
#include "logging/redaction_registry.h"
#include "official_support/official_realm.h"

namespace zarvo {

namespace {

constexpr std::string_view kPath = "/audio/transcriptions";

std::string transcription_url(std::string_view endpoint) {
  std::string url = trim_text(endpoint);
  while (!url.empty() && url.back() == '/') url.pop_back();
  if (!url.ends_with(kPath)) url += kPath;
  return url;
}

std::optional<std::string> setting_text(const Json& settings, const char* key) {
  return json_non_empty_string(settings, key);
}

const Json* member_or_pointer(const Json& value, std::string_view key, const char* pointer) {
  if (const Json* m = find_member(value, key)) return m;
  if (!value.is_object()) return nullptr;
  Json::json_pointer ptr(pointer);
  return value.contains(ptr) ? &value.at(ptr) : nullptr;
}

const Json* segment_list(const Json& value) {
  const Json* first = nullptr;
  if (!(first = find_member(value, "segments")) && !(first = find_member(value, "sentences"))) {
    if (!value.is_object()) return nullptr;
    for (const char* pointer : {"/data/segments", "/data/sentences"}) {
      Json::json_pointer ptr(pointer);
      if (value.contains(ptr)) {
        first = &value.at(ptr);
        break;
      }
    }
  }
  return first;
}

std::optional<std::string> non_blank_string(const Json* value) {
  if (!value || !value->is_string() || is_blank(value->get_ref<const std::string&>())) return std::nullopt;
  return trim_text(value->get_ref<const std::string&>());
}

std::optional<std::string> segment_text(const Json& element) {
  if (auto self = non_blank_string(&element)) return self;
  for (const char* key : {"text", "transcript", "content", "sentence"})
    if (auto text = non_blank_string(find_member(element, key))) return text;
  return std::nullopt;
}

std::optional<double> usable_seconds(const Json* value) {
  if (!value) return std::nullopt;
  double seconds;
  if (value->is_number()) {
    seconds = value->get<double>();
  } else if (value->is_string()) {
    std::string text = trim_text(value->get_ref<const std::string&>());
    char* end = nullptr;
    if (text.empty()) return std::nullopt;
    seconds = std::strtod(text.c_str(), &end);
    if (end != text.c_str() + text.size()) return std::nullopt;
  } else {
    return std::nullopt;
  }
  return seconds > 10000 ? seconds / 1000 : seconds;
}

std::optional<double> segment_time_seconds(const Json& element, std::initializer_list<const char*> keys) {
  for (const char* key : keys)
    if (auto seconds = usable_seconds(find_member(element, key))) return seconds;
  return std::nullopt;
}

std::string subtitle_time(double seconds, char separator) {
  double ms_exact = std::max(seconds, 0.0) * 1000;
  uint64_t ms = ms_exact >= 1.8e19 ? UINT64_MAX : static_cast<uint64_t>(std::llround(ms_exact));
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%02llu:%02llu:%02llu%c%03llu", static_cast<unsigned long long>(ms / 3600000),
                static_cast<unsigned long long>(ms / 60000 % 60), static_cast<unsigned long long>(ms / 1000 % 60),
                separator, static_cast<unsigned long long>(ms % 1000));
  return buffer;
}

std::optional<std::string> transcript_from_segments(const Json& value, const std::string& format) {
  const Json* list = segment_list(value);
  if (!list || !list->is_array() || list->empty()) return std::nullopt;
  if (format == "srt" || format == "vtt") {
    std::string doc = format == "vtt" ? "WEBVTT\n\n" : "";
    int counter = 1;
    for (const Json& element : *list) {
      auto text = segment_text(element);
      auto start =
          segment_time_seconds(element, {"start", "start_time", "startTime", "begin", "from", "from_time", "fromTime"});
      auto end = segment_time_seconds(element, {"end", "end_time", "endTime", "to", "to_time", "toTime"});
      if (!end && start)
        if (auto duration = segment_time_seconds(element, {"duration", "duration_s", "durationSeconds"}))
          end = *start + *duration;
      if (!text || !start || !end) continue;
      double stop = std::isnan(*end) ? *start + 0.1 : std::max(*end, *start + 0.1);
      char sep = format == "srt" ? ',' : '.';
      if (format == "srt") doc += std::to_string(counter) + "\n";
      doc += subtitle_time(*start, sep) + " --> " + subtitle_time(stop, sep) + "\n" + *text + "\n\n";
      ++counter;
    }
    if (!is_blank(doc)) return doc;
  }
  std::vector<std::string> texts;
  for (const Json& element : *list)
    if (auto text = segment_text(element)) texts.push_back(*text);
  std::string joined = trim_text(join_texts(texts, "\n"));
  if (joined.empty()) return std::nullopt;
  return joined;
}

std::optional<std::string> extract_transcript_text(const Json& value, const std::string& format) {
  const bool subtitles = format == "srt" || format == "vtt";
  if (subtitles) {
    if (auto text = non_blank_string(find_member(value, format))) return text;
  } else {
    for (const char* key : {"text", "transcript", "srt", "vtt", "content", "result"})
      if (auto text = non_blank_string(find_member(value, key))) return text;
  }
  if (const Json* data = find_member(value, "data"))
    if (auto text = extract_transcript_text(*data, format)) return text;
  return transcript_from_segments(value, format);
}

bool looks_like_subtitles(std::string_view text, const std::string& format) {
  std::string_view t = text;
  while (!t.empty() && std::isspace(static_cast<unsigned char>(t.front()))) t.remove_prefix(1);
  if (format == "vtt" && t.starts_with("WEBVTT")) return true;
  return text.find(" --> ") != std::string_view::npos;
}

std::string describe_json_shape(const Json& value) {
  if (value.is_array()) return "arrayLength=" + std::to_string(value.size());
  if (value.is_object()) {
    std::vector<std::string> keys;
    for (const auto& [key, member] : value.items()) {
      if (keys.size() == 12) break;
      keys.push_back(key);
    }
    std::string shape = "topLevelKeys=[" + join_texts(keys, ", ") + "]";
    if (const Json* list = segment_list(value); list && list->is_array())
      shape += ", segmentCount=" + std::to_string(list->size());
    return shape;
  }
  if (value.is_null()) return "jsonType=null";
  if (value.is_boolean()) return "jsonType=bool";
  if (value.is_number()) return "jsonType=number";
  return "jsonType=string";
}

std::string upper_format(const std::string& format) { return format == "srt" ? "SRT" : "VTT"; }

bool is_gateway_page(const std::string& body) {
  std::string lower = text_ascii_lower(body);
  for (const char* whole : {"bad gateway", "gateway timeout", "upstream timeout", "service unavailable"})
    if (lower == whole) return true;
  for (const char* part :
       {"502 bad gateway", "503 service unavailable", "504 gateway timeout", "upstream request timeout"})
    if (lower.find(part) != std::string::npos) return true;
  return false;
}

// One attempt: the multipart form posted in process; the key only where it may go.
Result<std::string> post_once(const TranscriptionRequest& request, const std::string& url) {
  HttpExchangeRequest http;
  // The transcription service the settings name.
  http.address_source = HttpAddressSource::kConfiguredService;
  http.method = "POST";
  http.url = url;
  http.form.push_back(HttpFormPart{"model", request.service.model, {}, {}, {}});
  // Read from the caller's descriptor as it is sent.
  http.form.push_back(HttpFormPart{"file", "", request.file_name, request.mime_type, request.audio_fd});
  if (auto format = request.response_format; format && !is_blank(*format))
    http.form.push_back(HttpFormPart{"response_format", trim_text(*format), {}, {}, {}});
  if (auto key = request.service.api_key; key && !is_blank(*key)) {
    bool allowed = !request.service.key_origin || url_origin(url) == *request.service.key_origin;
    if (allowed) {
      std::string trimmed = trim_text(*key);
      register_secret_value(trimmed);
      http.bearer_key = trimmed;
    }
  }
  http.max_reply_bytes = kMaxTranscriptionReplyBytes;
  http.connect_timeout_ms = static_cast<long>(request.attempt_time_limit.count());
  http.timeout_ms = static_cast<long>(request.attempt_time_limit.count());
  http.no_proxy = "localhost,127.0.0.1,::1";
  HttpReply reply = send_http_in_process(http);
  if (!reply.ok()) {
    if (reply.failure == HttpFailure::kOverCap) return Error{"转写接口的回复超过 16 MiB"};
    if (reply.failure == HttpFailure::kCancelled && file_uploads_stopped()) return Error{kTranscriptionStoppedText};
    return Error{reply.failure_detail};
  }
  const long status = reply.status;
  std::string body = trim_text(reply.body);
  if (status < 200 || status > 299)
    return Error{"转写接口 HTTP " + std::to_string(status) + ": " + output_excerpt(body)};
  if (body.empty()) return Error{"转写接口返回了空结果：服务响应 stdout 为空"};
  return body;
}

std::string reading_format_of(const TranscriptionRequest& request) {
  std::optional<std::string> chosen = request.expected_format ? request.expected_format : request.response_format;
  std::string format = chosen ? trim_text(*chosen) : "";
  return format.empty() ? "json" : format;
}

}  // namespace

std::optional<TranscriptionSettings> resolve_transcription_settings(const Json& settings) {
  auto route = resolve_route_model_config(settings, ModelRouteScope::Transcription, nullptr);
  TranscriptionSettings out;
  if (route && !is_blank(route->base_url)) out.endpoint = route->base_url;
  else if (auto endpoint = setting_text(settings, settings_key::kTranscriptionEndpoint)) out.endpoint = *endpoint;
  else if (auto fallback = setting_text(settings, settings_key::kApiEndpoint)) out.endpoint = *fallback;
  else return std::nullopt;
  if (route && !is_blank(route->model)) out.model = route->model;
  else if (auto model = setting_text(settings, settings_key::kTranscriptionModel)) out.model = *model;
  else return std::nullopt;
  if (route && route->api_key) {
    out.api_key = route->api_key;
    // The official key goes to the official service only, never to an
    // endpoint the settings name instead.
    if (route->is_official) out.key_origin = url_origin(resolve_official_base_url(settings));
  } else if (auto key = setting_text(settings, settings_key::kTranscriptionKey)) {
    out.api_key = key;
  } else if (auto api_key = setting_text(settings, settings_key::kApiKey)) {
    out.api_key = api_key;
  }
  return out;
}

bool is_retryable_transcription_error(std::string_view error) {
  std::string lower = text_ascii_lower(error);
  for (const char* marker : {"http 502", "http 503", "http 504", "bad gateway", "service unavailable",
                             "gateway timeout", "timed out", "timeout", "empty", "空结果"})
    if (lower.find(marker) != std::string::npos) return true;
  return false;
}

Result<std::string> read_transcription_body(const std::string& body, const std::string& format) {
  if (is_gateway_page(body)) return Error{"转写接口上游错误：" + output_excerpt(body)};
  const bool subtitles = format == "srt" || format == "vtt";
  if (format == "json" || body.starts_with("{") || body.starts_with("[")) {
    auto parsed = parse_bounded_json(body);
    if (!parsed.ok()) return Error{"Invalid JSON response: " + parsed.error()};
    const Json& value = *parsed;
    if (const Json* error = member_or_pointer(value, "error", "/data/error")) {
      std::optional<std::string> message = non_blank_string(error);
      for (const char* key : {"message", "msg", "detail"})
        if (!message) message = non_blank_string(find_member(*error, key));
      return Error{"转写接口返回错误：" + message.value_or(json_compact_text(*error))};
    }
    auto text = extract_transcript_text(value, format);
    if (!text) return Error{"转写接口返回了空结果：未在响应中找到可用转写字段（" + describe_json_shape(value) + "）"};
    if (subtitles && !looks_like_subtitles(*text, format))
      return Error{"转写接口返回了转录文本，但不是 " + upper_format(format) + " 字幕：缺少字幕序号/时间轴（" +
                   describe_json_shape(value) + "）"};
    return *text;
  }
  if (subtitles && !looks_like_subtitles(body, format))
    return Error{"转写接口返回了纯文本，不是 " + upper_format(format) + " 字幕：缺少字幕序号/时间轴"};
  return body;
}

Result<std::string> request_transcription(const TranscriptionRequest& request) {
  const std::string url = transcription_url(request.service.endpoint);
  const std::string format = reading_format_of(request);
  Result<std::string> last = Error{"转写接口不可用"};
  if (request.audio_fd < 0) return Error{"缺少要转写的音频文件"};
  for (int attempt = 1; attempt <= 3; ++attempt) {
    last = post_once(request, url);
    if (last.ok()) last = read_transcription_body(*last, format);
    if (last.ok() || attempt == 3 || file_uploads_stopped() || !is_retryable_transcription_error(last.error()))
      return last;
    if (pause_unless_uploads_stop(attempt == 1 ? request.first_pause : request.second_pause)) return last;
  }
  return last;
}

std::string vtt_timestamp(double seconds, char separator) { return subtitle_time(seconds, separator); }

}  // namespace zarvo

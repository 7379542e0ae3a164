// Inlining and describing the reference media of video requests.
#include "media_runtime/video_reference_inputs.h"

#include <cstdio>
#include <system_error>

#include "helpers/text_basics.h"
#include "helpers/text_encodings.h"
#include "file_refs/asset_url.h"
#include "helpers/mime_type.h"
#include "logging/host_log.h"
#include "media_runtime/job_reference_seals.h"
#include "media_runtime/media_job_db.h"
#include "media_runtime/media_job_writes.h"

namespace zarvo {

namespace fs = std::filesystem;

namespace {

constexpr uint64_t kMostInlineReferenceBytes = 512ull << 20;

std::string fnv_hash(std::string_view text) {
  uint64_t hash = 14695981039346656037ull;
  for (unsigned char c : text) {
    hash ^= c;
    hash *= 1099511628211ull;
  }
  char out[17];
  std::snprintf(out, sizeof out, "%016llx", static_cast<unsigned long long>(hash));
  return out;
}

std::string sniff_image_mime_type(const std::string& bytes, const fs::path& path) {
  auto starts = [&](std::string_view magic) { return bytes.compare(0, magic.size(), magic) == 0; };
  if (bytes.size() > 7 && starts("\x89PNG\r\n\x1a\n")) return "image/png";
  if (bytes.size() >= 3 && starts("\xFF\xD8\xFF")) return "image/jpeg";
  if (bytes.size() > 5 && (starts("GIF87a") || starts("GIF89a"))) return "image/gif";
  if (bytes.size() > 11 && starts("RIFF") && bytes.compare(8, 4, "WEBP") == 0) return "image/webp";
  return guess_mime_type(path).mime;
}

std::optional<std::string> string_item(const Json& value) {
  if (!value.is_string()) return std::nullopt;
  std::string text = trim_text(value.get<std::string>());
  if (text.empty()) return std::nullopt;
  return text;
}

std::vector<std::string> reference_images(const Json& request) {
  std::vector<std::string> out;
  if (!request.is_object() || !request.contains("referenceImages") || !request["referenceImages"].is_array())
    return out;
  for (const auto& item : request["referenceImages"])
    if (auto text = string_item(item)) out.push_back(*text);
  return out;
}

Json role_text(const Json& request, const char* list, size_t index, const char* key) {
  if (!request.is_object() || !request.contains(list) || !request[list].is_array() || index >= request[list].size())
    return Json();
  const Json& entry = request[list][index];
  if (key && entry.is_object() && entry.contains(key) && entry[key].is_string()) return entry[key];
  if (!key && entry.is_string()) return entry;
  return Json();
}

}  // namespace

Result<std::string> inline_video_reference(std::string_view reference, const ReferenceFileGate& gate) {
  std::string text = trim_text(reference);
  if (text.empty()) return text;
  if (text.starts_with("http://") || text.starts_with("https://") || text.starts_with("data:")) return text;
  auto path = asset_url_to_local_path(text);
  if (!path) return text;
  // Only a regular file the job's gate admits is read and sent, and it is
  // read through what was opened and judged; any other path (one with
  // nothing there too) goes on as the text it was.
  auto opened = open_gated_file(*path, gate);
  if (!opened.ok()) return text;
  if (opened->size > kMostInlineReferenceBytes) return Error{"video reference is too large: " + text};
  auto read = read_opened_file(*opened, kMostInlineReferenceBytes);
  if (!read.ok() && read.error_kind() == ErrorKind::InvalidInput) return Error{"video reference is too large: " + text};
  if (!read.ok()) return Error{"failed to read video reference: " + opened->real_path.string()};
  std::string data = std::move(read).value();
  if (data.empty()) return Error{"video reference is empty: " + path->string()};
  std::string mime = sniff_image_mime_type(data, *path);
  std::string encoded = encode_base64(data);
  log_trace_static("[media-runtime][video-reference-inline] prepared path=" + path->string() + " contentType=" + mime +
                   " bytes=" + std::to_string(data.size()) + " encodedChars=" + std::to_string(encoded.size()));
  return "data:" + mime + ";base64," + encoded;
}

Status inline_reference_list(Json& request, std::string_view key, const ReferenceFileGate& gate) {
  if (!request.is_object() || !request.contains(std::string(key)) || !request[std::string(key)].is_array()) return {};
  Json list = request[std::string(key)];
  bool changed = false;
  for (auto& item : list) {
    auto text = string_item(item);
    if (!text) continue;
    ZARVO_TRY_ASSIGN(std::string inlined, inline_video_reference(*text, gate));
    if (inlined != *text) {
      item = inlined;
      changed = true;
    }
  }
  if (changed) request[std::string(key)] = std::move(list);
  return {};
}

Status inline_reference_field(Json& request, std::string_view key, const ReferenceFileGate& gate) {
  if (!request.is_object() || !request.contains(std::string(key))) return {};
  auto text = string_item(request[std::string(key)]);
  if (!text) return {};
  ZARVO_TRY_ASSIGN(std::string inlined, inline_video_reference(*text, gate));
  if (inlined != *text) request[std::string(key)] = inlined;
  return {};
}

Json describe_media_reference(const std::optional<std::string>& reference, const ReferenceFileGate& gate) {
  std::string text = reference ? trim_text(*reference) : "";
  if (text.empty()) return Json{{"kind", "missing"}};
  auto comma = text.find(',');
  if (text.starts_with("data:") && comma != std::string::npos) {
    std::string header = text.substr(5, comma - 5);
    std::string mime = header.substr(0, header.find(';'));
    uint64_t encoded = text.size() - comma - 1;
    uint64_t padding = 0;
    for (size_t i = text.size(); i > comma + 1 && text[i - 1] == '='; --i) ++padding;
    uint64_t estimate = encoded * 3 / 4;
    return Json{{"kind", "data_url"},
                {"mimeType", mime.empty() ? "application/octet-stream" : mime},
                {"encodedChars", encoded},
                {"estimatedBytes", estimate > padding ? estimate - padding : 0},
                {"valueHash", fnv_hash(text)}};
  }
  if (text.starts_with("http://") || text.starts_with("https://")) {
    std::string rest = text.substr(text.find("://") + 3);
    std::string host = rest.substr(0, rest.find('/'));
    if (auto at = host.rfind('@'); at != std::string::npos) host = host.substr(at + 1);
    return Json{{"kind", "remote_url"}, {"host", host}, {"valueHash", fnv_hash(text)}};
  }
  bool file_url = text.starts_with("file://");
  if (file_url || text.starts_with("/") || text.starts_with("local-file://")) {
    auto path = asset_url_to_local_path(text);
    // Looked at as it would be sent: a file the job's gate admits, opened
    // with no link followed, its size from what was opened.
    auto opened = path ? open_gated_file(*path, gate) : Result<OpenedFile>(Error{"no local path"});
    const bool exists = opened.ok();
    Json bytes;
    if (exists) bytes = opened->size;
    std::string name = path ? path->filename().string() : fs::path(text).filename().string();
    return Json{{"kind", file_url ? "file_url" : "local_path"},
                {"fileName", name},
                {"pathHash", fnv_hash(text)},
                {"exists", exists},
                {"bytes", bytes}};
  }
  return Json{{"kind", "other"}, {"valueHash", fnv_hash(text)}, {"chars", text.size()}};
}

Status prepare_video_reference_inputs(AppState& state, const MediaJobRecord& job, std::string_view endpoint,
                                      std::string_view mode, const Json& request, const Json& prepared,
                                      const Json& body) {
  const ReferenceFileGate gate = job_reference_gate(state, job.job.request);
  auto inputs = reference_images(request);
  auto outputs = reference_images(prepared);
  size_t count = std::max(inputs.size(), outputs.size());
  Json references = Json::array();
  for (size_t i = 0; i < count; ++i) {
    Json label = role_text(request, "referenceImageRoles", i, "label");
    if (label.is_null()) label = role_text(request, "referenceImageLabels", i, nullptr);
    references.push_back(
        Json{{"index", i},
             {"label", label},
             {"role", role_text(request, "referenceImageRoles", i, "role")},
             {"input", describe_media_reference(i < inputs.size() ? std::optional(inputs[i]) : std::nullopt, gate)},
             {"prepared",
              describe_media_reference(i < outputs.size() ? std::optional(outputs[i]) : std::nullopt, gate)}});
  }
  Json media = Json::array();
  size_t media_count = 0;
  if (body.is_object() && body.contains("media") && body["media"].is_array()) {
    media_count = body["media"].size();
    for (size_t j = 0; j < media_count; ++j) {
      const Json& item = body["media"][j];
      Json type = item.is_object() && item.contains("type") && item["type"].is_string() ? item["type"] : Json();
      std::optional<std::string> url;
      if (item.is_object() && item.contains("url") && item["url"].is_string()) url = item["url"].get<std::string>();
      media.push_back(Json{{"index", j}, {"type", type}, {"url", describe_media_reference(url, gate)}});
    }
  }
  Json images_count;
  if (body.is_object() && body.contains("images") && body["images"].is_array()) images_count = body["images"].size();
  Json record{{"schema", "media_runtime.video_reference_diagnostics.v1"},
              {"endpointKind",
               text_ascii_lower(endpoint).find("/zarvo/v1") != std::string::npos ? "zarvo_compatible" : "generic"},
              {"mode", mode},
              {"generationMode",
               request.is_object() && request.contains("generationMode") && request["generationMode"].is_string()
                   ? request["generationMode"]
                   : Json()},
              {"referenceCount", count},
              {"references", references},
              {"providerBody",
               {{"mediaCount", media_count},
                {"media", media},
                {"imagesCount", images_count},
                {"hasImageUrl", body.is_object() && body.contains("image_url") && body["image_url"].is_string()},
                {"hasReferenceImageUrls", body.is_object() && body.contains("reference_image_urls") &&
                                              body["reference_image_urls"].is_array()}}}};
  ZARVO_TRY_ASSIGN(auto db, open_media_jobs_db(state));
  return insert_media_job_event(*db, job.job.job_id, job.attempt.attempt_id, "provider_reference_diagnostics",
                                "Video reference inputs prepared for provider submit", record);
}

}  // namespace zarvo

// "generation:upload-temp-file": a local media file posted as a multipart
// form to the official service's media storage, so a provider can fetch it
// by its address.

#include <filesystem>
#include <memory>
#include <system_error>

#include "commands/generation/generation_channels.h"
#include "helpers/error_text.h"
#include "helpers/json_members.h"
#include "helpers/request_payload.h"
#include "helpers/text_basics.h"
#include "http_utils/http_exchange.h"
#include "http_utils/http_helpers.h"
#include "json/json_parse.h"
#include "logging/host_log.h"
#include "logging/redaction_registry.h"
#include "file_refs/file_confinement.h"
#include "file_refs/opened_files.h"
#include "official_support/official_api.h"
#include "official_support/official_realm.h"
#include "official_support/official_session.h"

namespace zarvo {

namespace fs = std::filesystem;

namespace {

constexpr uint64_t kMostUploadBytes = 104'857'600;
constexpr long kUploadTimeoutMs = 180000;
constexpr long kUploadRedirects = 5;
constexpr size_t kMostUploadReplyBytes = 16u << 20;
constexpr int kUploadAttempts = 2;

std::string upload_mime_type_for_path(const fs::path& path) {
  std::string name = path.filename().string();
  auto dot = name.rfind('.');
  std::string ext = dot == std::string::npos ? "" : text_ascii_lower(name.substr(dot + 1));
  if (ext == "mp4" || ext == "m4v") return "video/mp4";
  if (ext == "mov") return "video/quicktime";
  if (ext == "mkv") return "video/x-matroska";
  if (ext == "webm") return "video/webm";
  if (ext == "mp3") return "audio/mpeg";
  if (ext == "wav") return "audio/wav";
  if (ext == "m4a") return "audio/mp4";
  if (ext == "aac") return "audio/aac";
  if (ext == "ogg") return "audio/ogg";
  return "application/octet-stream";
}

std::string upload_file_name_for_path(const fs::path& path) {
  std::string name = path.filename().string();
  return name.empty() ? "media-upload.bin" : name;
}

std::string upload_response_excerpt(std::string_view body) {
  std::string trimmed = trim_text(body);
  if (trimmed.empty()) return "<empty response>";
  return text_char_count(trimmed) > 500 ? std::string(text_char_prefix(trimmed, 500)) + "..." : trimmed;
}

struct UploadForm {
  std::string url, token, bytes, file_name, content_type, key_prefix;
};

Result<Json> post_upload_once(const UploadForm& form) {
  HttpExchangeRequest request;
  // The official service's media storage.
  request.address_source = HttpAddressSource::kConfiguredService;
  request.method = "POST";
  request.url = form.url;
  request.form.push_back(HttpFormPart{"file", form.bytes, form.file_name, form.content_type, {}});
  request.form.push_back(HttpFormPart{"key_prefix", form.key_prefix, {}, {}, {}});
  request.form.push_back(HttpFormPart{"content_type", form.content_type, {}, {}, {}});
  request.bearer_key = form.token;
  request.max_reply_bytes = kMostUploadReplyBytes;
  request.connect_timeout_ms = kUploadTimeoutMs;
  request.timeout_ms = kUploadTimeoutMs;
  request.max_redirects = kUploadRedirects;
  request.no_proxy = "localhost,127.0.0.1,::1";
  HttpReply reply = send_http_in_process(request);
  if (!reply.ok()) {
    if (reply.failure == HttpFailure::kOverCap) return Error{"failed to read upload response: reply exceeds 16 MiB"};
    return Error{"official media upload failed: " + reply.failure_detail};
  }
  long status = reply.status;
  if (status < 200 || status > 299)
    return Error{"official media upload failed (" + std::to_string(status) +
                 "): " + upload_response_excerpt(reply.body)};
  auto parsed = parse_bounded_json(reply.body);
  if (!parsed.ok())
    return Error{"official media upload returned invalid JSON (" + std::to_string(status) + "): " + parsed.error() +
                 ": " + upload_response_excerpt(reply.body)};
  return std::move(parsed).value();
}

// What an upload reads from its payload: the file (by any of three keys)
// and how the form names it (each by two), the first key that holds a text
// counting.
struct UploadTempFileRequest {
  std::optional<std::string> path;
  std::optional<std::string> file_path;
  std::optional<std::string> source_path;
  std::optional<std::string> file_name;
  std::optional<std::string> filename;
  std::optional<std::string> content_type;
  std::optional<std::string> content_type_snake;
  std::optional<std::string> key_prefix;
  std::optional<std::string> key_prefix_snake;

  static constexpr std::string_view record_name = "UploadTempFileRequest";
  static constexpr bool record_defaults = true;
  template <class Self = UploadTempFileRequest>
  static constexpr auto record_fields() {
    return std::tuple{field("path", &Self::path),
                      field("filePath", &Self::file_path),
                      field("sourcePath", &Self::source_path),
                      field("fileName", &Self::file_name),
                      field("filename", &Self::filename),
                      field("contentType", &Self::content_type),
                      field("content_type", &Self::content_type_snake),
                      field("keyPrefix", &Self::key_prefix),
                      field("key_prefix", &Self::key_prefix_snake)};
  }
};

}  // namespace

Result<Json> generation_upload_temp_file(AppState& state, const Json& payload, ChannelCaller caller) {
  const UploadTempFileRequest request = read_lenient_payload<UploadTempFileRequest>(payload);
  std::optional<std::string> path_text = first_given(request.path, request.file_path, request.source_path);
  if (!path_text) return Error{"generation:upload-temp-file requires path", ErrorKind::InvalidInput};
  fs::path path(*path_text);
  if (caller != ChannelCaller::Window) ZARVO_TRY_STATUS(check_outside_caller_name(state, path));
  // Opened once and judged as opened: the file judged is the file sent, and
  // its name is looked at nowhere else.
  Result<OpenedFile> opened =
      caller != ChannelCaller::Window ? open_outside_caller_file(state, path) : open_caller_named_file(state, path);
  if (failed_with(opened, ErrorKind::NotFound)) return Error{"file does not exist: " + *path_text, ErrorKind::NotFound};
  if (!opened.ok()) return Error{"failed to inspect upload file: " + opened.error(), opened.error_kind()};
  uint64_t size = opened->size;
  if (size == 0) return Error{"upload file is empty"};
  if (size > kMostUploadBytes)
    return Error{"upload file is too large: " + std::to_string(size) + " bytes exceeds " +
                 std::to_string(kMostUploadBytes) + " bytes"};
  ZARVO_TRY_ASSIGN(Json settings, read_app_settings(state));
  auto token = official_session_access_token(settings);
  if (!token || is_blank(*token)) return Error{"official account login is required before uploading media"};
  register_secret_value(*token);
  UploadForm form;
  const std::string root = trim_trailing_slashes(resolve_official_base_url(settings));
  // The access token goes only where the user signed in.
  ZARVO_TRY_STATUS(check_official_destination(settings, root, *token, std::nullopt));
  form.url = root + "/upload/file-buffer";
  form.token = *token;
  {
    auto bytes = read_opened_file(*opened, kMostUploadBytes);
    if (!bytes.ok()) return Error{"failed to read upload file: " + path.string() + ": " + bytes.error()};
    form.bytes = std::move(bytes).value();
  }
  if (form.bytes.size() > kMostUploadBytes)
    return Error{"upload file is too large: " + std::to_string(form.bytes.size()) + " bytes exceeds " +
                 std::to_string(kMostUploadBytes) + " bytes"};
  form.file_name = first_given(request.file_name, request.filename).value_or(upload_file_name_for_path(path));
  form.content_type =
      first_given(request.content_type, request.content_type_snake).value_or(upload_mime_type_for_path(path));
  form.key_prefix = first_given(request.key_prefix, request.key_prefix_snake).value_or("ai/digital-human");
  std::string sizes = " bytes=" + std::to_string(form.bytes.size()) + " keyPrefix=" + form.key_prefix;
  log_trace(state, "[media-upload] start path=" + path.string() + " bytes=" + std::to_string(form.bytes.size()) +
                       " contentType=" + form.content_type + " keyPrefix=" + form.key_prefix);
  Result<Json> answer = Error{"official media upload failed"};
  for (int attempt = 1; attempt <= kUploadAttempts; ++attempt) {
    answer = post_upload_once(form);
    if (answer.ok()) {
      log_trace(state, "[media-upload] done attempt=" + std::to_string(attempt) + sizes);
      break;
    }
    log_trace(state, "[media-upload] failed attempt=" + std::to_string(attempt) + sizes + " error=" + answer.error());
  }
  if (!answer.ok()) return answer;
  const Json& whole = *answer;
  Json data = whole.is_object() && whole.contains("data") && whole["data"].is_object() ? whole["data"] : whole;
  auto url = first_payload_text(data, {"file_url", "fileUrl", "url"});
  if (!url) url = first_payload_text(whole, {"file_url", "fileUrl", "url"});
  if (!url) return Error{"official media upload response missing file_url: " + json_compact_text(whole)};
  return Json{{"success", true},
              {"fileUrl", *url},
              {"url", *url},
              {"contentType", form.content_type},
              {"keyPrefix", form.key_prefix},
              {"upload", data}};
}

}  // namespace zarvo

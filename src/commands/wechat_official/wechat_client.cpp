// The WeChat platform client. Token and draft go through the curl JSON
// transport; the upload is a multipart form posted in process, so no part of
// a file name is read by curl's form syntax.
#include "commands/wechat_official/wechat_client.h"

#include <cstdlib>
#include <memory>

#include "file_refs/opened_files.h"
#include "helpers/json_members.h"
#include "helpers/text_basics.h"
#include "helpers/text_encodings.h"
#include "helpers/text_paths.h"
#include "http_utils/curl_json.h"
#include "http_utils/http_exchange.h"
#include "json/json_parse.h"
#include "logging/redaction_registry.h"
#include "media/image_source.h"

namespace zarvo {

namespace {

std::optional<std::string> payload_text(const Json& payload, std::string_view key) {
  return json_non_empty_string(payload, key);
}

// The member as it came, when it is a string whose trimmed text is not empty.
std::optional<std::string> untrimmed_id(const Json& reply, std::string_view key) {
  const Json* member = find_member(reply, key);
  if (!member || !member->is_string() || is_blank(member->get_ref<const std::string&>())) return std::nullopt;
  return member->get<std::string>();
}

Result<Json> wechat_json_request(std::string method, std::string url, std::optional<Json> body) {
  CurlJsonRequest request;
  request.method = std::move(method);
  request.url = std::move(url);
  request.body = std::move(body);
  request.timeout_seconds = kWechatRequestSeconds;
  request.max_reply_bytes = 4ull << 20;
  request.transport_retry = true;
  ZARVO_TRY_ASSIGN(CurlJsonResponse response, curl_json_request(request));
  return std::move(response.body);
}

Result<std::string> read_bounded_file(const OpenedFile& image) {
  auto bytes = read_opened_file(image, kWechatUploadMaxBytes);
  if (!bytes.ok() && bytes.error_kind() == ErrorKind::InvalidInput) return Error{"封面图片超过 10 MiB"};
  if (!bytes.ok()) return Error{"无法读取封面图片：" + image.real_path.filename().string()};
  return bytes;
}

}  // namespace

bool acceptable_wechat_api_base(std::string_view base) {
  const std::string text = text_ascii_lower(trim_text(base));
  if (starts_with(text, "https://")) return text.size() > 8;
  for (std::string_view loopback : {"http://127.0.0.1", "http://[::1]"}) {
    if (!starts_with(text, loopback)) continue;
    const std::string_view rest = std::string_view(text).substr(loopback.size());
    if (rest.empty() || rest.front() == ':' || rest.front() == '/') return true;
  }
  return false;
}

std::string wechat_api_base() {
  static const std::string base = [] {
    const char* chosen = std::getenv("ZARVO_WECHAT_API_BASE_URL");
    std::string text = chosen ? trim_text(chosen) : std::string();
    if (text.empty() || !acceptable_wechat_api_base(text)) return std::string(kWechatApiDefaultBase);
    while (!text.empty() && text.back() == '/') text.pop_back();
    return text;
  }();
  return base;
}

std::string wechat_error_text(std::string_view prefix, const Json& reply) {
  const Json* code = find_member(reply, "errcode");
  const Json* message = find_member(reply, "errmsg");
  std::string text(prefix);
  text += " ";
  text += code ? json_compact_text(*code) : "null";
  text += ": ";
  text += message && message->is_string() ? message->get<std::string>() : "unknown error";
  return text;
}

Result<std::string> fetch_wechat_access_token(const std::string& app_id, const std::string& secret) {
  register_secret_value(secret);
  ZARVO_TRY_ASSIGN(Json reply,
                   wechat_json_request("GET",
                                       wechat_api_base() + "/cgi-bin/token?grant_type=client_credential&appid=" +
                                           percent_encode(app_id) + "&secret=" + percent_encode(secret),
                                       std::nullopt));
  auto token = untrimmed_id(reply, "access_token");
  if (!token) return Error{wechat_error_text("WeChat token error", reply)};
  register_secret_value(*token);
  return *token;
}

std::optional<std::string> try_wechat_access_token(const std::string& app_id, const std::string& secret) {
  auto token = fetch_wechat_access_token(app_id, secret);
  if (!token.ok()) return std::nullopt;
  return std::move(*token);
}

Result<std::string> upload_wechat_image_material(const std::string& token, const OpenedFile& image) {
  ZARVO_TRY_ASSIGN(std::string bytes, read_bounded_file(image));
  register_secret_value(token);
  const std::string extension = image_extension_from_bytes(bytes);
  const std::string file_name = "cover." + (extension.empty() ? std::string("png") : extension);
  const std::string type =
      extension == "jpg" ? "image/jpeg" : "image/" + (extension.empty() ? std::string("png") : extension);
  HttpExchangeRequest request;
  // The WeChat API, the app's fixed service.
  request.address_source = HttpAddressSource::kConfiguredService;
  request.method = "POST";
  request.url =
      wechat_api_base() + "/cgi-bin/material/add_material?access_token=" + percent_encode(token) + "&type=image";
  request.form.push_back(HttpFormPart{"media", std::move(bytes), file_name, type, {}});
  request.max_reply_bytes = 4u << 20;
  request.connect_timeout_ms = static_cast<long>(kWechatUploadSeconds) * 1000;
  request.timeout_ms = static_cast<long>(kWechatUploadSeconds) * 1000;
  request.no_proxy = "localhost,127.0.0.1,::1";
  HttpReply sent = send_http_in_process(request);
  if (!sent.ok()) return Error{remove_known_secrets(sent.failure_detail)};
  auto reply = parse_bounded_json(trim_text(sent.body));
  if (!reply.ok()) return Error{"Invalid WeChat JSON: " + reply.error()};
  auto media_id = untrimmed_id(*reply, "media_id");
  if (!media_id) return Error{wechat_error_text("WeChat media upload error", *reply)};
  return *media_id;
}

std::string wechat_article_html(std::string_view title, std::string_view content) {
  std::string html = "<article>";
  if (!title.empty()) html += "<h1>" + escape_html(title) + "</h1>";
  size_t start = 0;
  while (start <= content.size()) {
    size_t end = content.find('\n', start);
    std::string_view line = content.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    std::string trimmed = trim_text(line);
    if (!trimmed.empty()) html += "<p>" + escape_html(trimmed) + "</p>";
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  html += "</article>";
  return html;
}

Json wechat_draft_body(const std::string& title, const std::string& content, const std::string& digest,
                       const std::string& thumb_media_id) {
  Json article = {{"title", title},           {"author", "Torvane"},
                  {"digest", digest},         {"content", wechat_article_html(title, content)},
                  {"content_source_url", ""}, {"thumb_media_id", thumb_media_id},
                  {"need_open_comment", 0},   {"only_fans_can_comment", 0}};
  return Json{{"articles", Json::array({std::move(article)})}};
}

Result<std::string> add_wechat_draft(const std::string& token, const std::string& title, const std::string& content,
                                     const std::string& digest, const std::string& thumb_media_id) {
  register_secret_value(token);
  ZARVO_TRY_ASSIGN(Json reply,
                   wechat_json_request("POST",
                                       wechat_api_base() + "/cgi-bin/draft/add?access_token=" + percent_encode(token),
                                       wechat_draft_body(title, content, digest, thumb_media_id)));
  auto media_id = untrimmed_id(reply, "media_id");
  if (!media_id) return Error{wechat_error_text("WeChat draft error", reply)};
  return *media_id;
}

std::optional<std::string> try_add_wechat_draft(const std::optional<std::string>& thumb_media_id,
                                                const std::string& title, const std::string& content,
                                                const std::string& digest, const std::string& token) {
  if (!thumb_media_id) return std::nullopt;
  auto media_id = add_wechat_draft(token, title, content, digest, *thumb_media_id);
  if (!media_id.ok()) return std::nullopt;
  return std::move(*media_id);
}

std::optional<std::string> pick_cover_image_source(const Json& payload) {
  constexpr std::string_view kCoverKeys[] = {"cover", "coverUrl", "thumbUrl", "imageSource"};
  for (std::string_view key : kCoverKeys)
    if (auto text = payload_text(payload, key)) return text;
  const Json* metadata = find_member(payload, "metadata");
  if (!metadata) return std::nullopt;
  for (std::string_view key : kCoverKeys)
    if (auto text = payload_text(*metadata, key)) return text;
  const Json* images = find_member(*metadata, "images");
  if (!images || !images->is_array() || images->empty()) return std::nullopt;
  const Json& first = images->front();
  if (first.is_string()) return first.get<std::string>();
  for (std::string_view key : {"url", "src", "path", "dataUrl"})
    if (auto text = payload_text(first, key)) return text;
  return std::nullopt;
}

}  // namespace zarvo

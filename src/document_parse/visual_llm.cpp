// The vision model call, the payload policy and the "[visual-index]" lines.
#include "document_parse/visual_llm.h"

#include "core/atomic_file.h"
#include "core/error_output.h"
#include "document_parse/image_codec.h"
#include "document_parse/visual_manifest.h"
#include "helpers/text_basics.h"
#include "helpers/text_encodings.h"
#include "helpers/file_hash.h"
#include "http_utils/curl_json.h"
#include "json/json_parse.h"
#include "logging/host_log.h"
#include "logging/redaction.h"
#include "logging/redaction_registry.h"

namespace zarvo {
namespace {

struct Payload {
  std::string bytes;
  std::string mime;
};

Result<Payload> prepare_payload(const std::filesystem::path& path, const VisualSourceUnit& unit,
                                const VisualIndexSettings& settings) {
  ZARVO_TRY_ASSIGN(std::string bytes, read_file_text(path));
  uint32_t limit = std::max<uint32_t>(settings.max_image_edge, 64);
  if (!unit.width || !unit.height || std::max(*unit.width, *unit.height) <= limit)
    return Payload{std::move(bytes), unit.mime_type};
  auto image = decode_image(path, bytes);
  if (!image) return Payload{std::move(bytes), unit.mime_type};
  double factor = std::min(double(limit) / image->width, double(limit) / image->height);
  uint32_t w = std::max<uint32_t>(1, uint32_t(std::lround(image->width * factor)));
  uint32_t h = std::max<uint32_t>(1, uint32_t(std::lround(image->height * factor)));
  auto jpeg = encode_jpeg_baseline(downscale_area(*image, w, h), 85);
  if (!jpeg.ok()) return Error{"failed to encode resized visual payload: " + jpeg.error()};
  return Payload{std::move(jpeg).value(), "image/jpeg"};
}

std::string page_text(const VisualSourceUnit& unit) {
  return unit.page_number ? std::to_string(*unit.page_number) : "-";
}

std::string unit_fields(const VisualSourceUnit& unit) {
  return " unit=" + unit.unit_id + " kind=" + unit.unit_kind + " source=" + unit.source_id +
         " path=" + unit.relative_path;
}

size_t array_count(const Json& object, const char* key) {
  if (!object.is_object()) return 0;
  auto it = object.find(key);
  return it != object.end() && it->is_array() ? it->size() : 0;
}

}  // namespace

std::string truncate_with_dots(std::string_view text, size_t count) {
  if (text_char_count(text) <= count) return std::string(text);
  return std::string(text_char_prefix(text, count)) + "...";
}

void visual_index_log(const std::string& line) {
  std::string text = redact_text("[visual-index] " + line, 8000);
  write_error_line(text);
  log_trace_static(text);
}

std::optional<std::string> visual_config_model(const VisualIndexSettings& settings) {
  return trimmed_non_blank(settings.model);
}

std::string visual_payload_policy_version(const VisualIndexSettings& s) {
  return "visual-payload-v1-edge-" + std::to_string(s.max_image_edge) + "-pdfdpi-" + std::to_string(s.pdf_render_dpi) +
         "-pdfpages-" + std::to_string(s.pdf_max_pages) + "-skip-small-" + (s.skip_small_images ? "true" : "false");
}

std::string visual_index_config_signature(const VisualIndexSettings& s) {
  auto endpoint = trimmed_non_blank(s.endpoint);
  std::string text = "endpoint=" + (endpoint ? sha256_text_hex(*endpoint) : std::string()) +
                     ";model=" + visual_config_model(s).value_or("") + ";prompt=" + s.prompt_version +
                     ";payload=" + visual_payload_policy_version(s);
  return sha256_text_hex(text);
}

Json attach_visual_analysis(Json manifest, const VisualIndexSettings& settings,
                            const std::optional<std::string>& model) {
  if (!manifest.is_object()) return manifest;
  Json& analysis = manifest["analysis"];
  if (!analysis.is_object()) analysis = Json::object();
  if (auto m = trimmed_non_blank(model)) analysis["model"] = *m;
  analysis["promptVersion"] = settings.prompt_version;
  analysis["provider"] = "openai-compatible-chat-completions";
  auto endpoint = trimmed_non_blank(settings.endpoint);
  analysis["endpointHash"] = endpoint ? Json(sha256_text_hex(*endpoint)) : Json(nullptr);
  analysis["payloadPolicyVersion"] = visual_payload_policy_version(settings);
  analysis["configSignature"] = visual_index_config_signature(settings);
  return manifest;
}

std::optional<Json> parse_model_json_text(std::string_view text) {
  auto whole = parse_bounded_json(text);
  if (whole.ok()) return whole.value();
  size_t first = text.find('{');
  size_t last = text.rfind('}');
  if (first == std::string_view::npos || last == std::string_view::npos || last < first) return std::nullopt;
  auto span = parse_bounded_json(text.substr(first, last - first + 1));
  if (span.ok()) return span.value();
  return std::nullopt;
}

std::string visual_response_preview(const Json& value) {
  return truncate_with_dots(redact_data_urls(json_compact_text(value)), 420);
}

std::string visual_request_url(std::string_view endpoint) {
  std::string url = trim_text(endpoint);
  while (!url.empty() && url.back() == '/') url.pop_back();
  if (!ends_with(url, "/chat/completions")) url += "/chat/completions";
  return url;
}

std::optional<Json> find_visual_manifest(const Json& body) {
  if (body.is_object() && body.contains("schemaVersion") && body["schemaVersion"] == kVisualManifestSchema) return body;
  if (body.is_object()) {
    auto choices = body.find("choices");
    if (choices != body.end() && choices->is_array() && !choices->empty()) {
      const Json& first = (*choices)[0];
      if (first.is_object() && first.contains("message") && first["message"].is_object() &&
          first["message"].contains("content")) {
        const Json& content = first["message"]["content"];
        if (content.is_string()) return parse_model_json_text(content.get<std::string>());
        if (content.is_array()) {
          for (const auto& part : content) {
            if (!part.is_object()) continue;
            auto text = part.find("text");
            if (text == part.end()) text = part.find("output_text");
            if (text == part.end() || !text->is_string()) continue;
            if (auto value = parse_model_json_text(text->get<std::string>())) return value;
          }
          return std::nullopt;
        }
      }
    }
    auto output = body.find("output_text");
    if (output != body.end() && output->is_string()) return parse_model_json_text(output->get<std::string>());
  }
  return std::nullopt;
}

std::string visual_system_prompt(const std::string& pv) {
  const std::string lines[] = {
      "你是视觉索引编制器。只返回严格 JSON，schemaVersion 必须是 zarvo.visual_manifest.v1。",
      "你需要用多模态视觉理解来描述图片、扫描型 PDF 页面、截图、图表、海报、商品图、UI、表格和其他视觉内容。",
      "",
      "语言规则非常重要：",
      "- 除图片中实际可见的文字/OCR 文字以外，所有由你生成的描述、摘要、标题、标签、关键词、检索短语、疑点都必须使用简体中文。",
      "- 图片里看到的原文必须原样保留，不能翻译、改写或纠错；把它放入 kind=visible_text 的 factBlocks 和 purpose=visible_text 的 retrievalProjection。",
      "- 如果可见文字不是中文，可以在同一个 visible_text projection 中追加简短中文说明和中文关键词，但原文必须一字不差保留。",
      "- 没有文字的风景、人物、物品、截图、图表也必须生成可检索的中文自然语言描述，覆盖主体、场景、布局、风格、颜色、情绪、用途、可能的搜索词。",
      "- summary.languageHints 至少包含 \"zh-CN\"，如果图片里有其他语言文字，也把对应语言加入。",
      "",
      "使用这个稳定的顶层结构：",
      "{",
      "  \"schemaVersion\": \"zarvo.visual_manifest.v1\",",
      "  \"documentKind\": \"visual_semantic_manifest\",",
      "  \"analysis\": {\"promptVersion\": \"" + pv + "\", \"processingMode\": \"visual_llm\"},",
      "  \"summary\": {\"title\": \"...\", \"short\": \"...\", \"detailed\": \"...\", \"languageHints\": []},",
      "  \"visualTypes\": [{\"type\": \"scene|document|chart|table|ui|diagram|poster|product|other\", \"confidence\": 0.0}],",
      "  \"factBlocks\": [{\"id\": \"fact_1\", \"kind\": \"scene|visible_text|layout|style|object|chart|table|ui|document\", \"title\": \"...\", \"text\": \"...\", \"confidence\": 0.0}],",
      "  \"retrievalProjection\": [{\"id\": \"rp_1\", \"purpose\": \"scene|visible_text|style|usage|document|chart|table|ui|metadata\", \"text\": \"...\", \"keywords\": [], \"evidenceIds\": []}],",
      "  \"tags\": [],",
      "  \"uncertainties\": []",
      "}",
      "每个 retrievalProjection.text 都必须是适合全文检索的自然语言。keywords 优先写中文搜索词；只有在保留图片可见原文、品牌名、文件名、代码、英文专有名词时才使用非中文。",
  };
  std::string out;
  for (size_t i = 0; i < std::size(lines); ++i) {
    if (i) out.push_back('\n');
    out += lines[i];
  }
  return out;
}

Json run_visual_indexing(const std::filesystem::path& image_path, const VisualSourceUnit& unit,
                         const VisualIndexSettings& settings) {
  auto model = visual_config_model(settings);
  auto give_up = [&](const std::optional<std::string>& passed_model, const std::string& warning) {
    return attach_visual_analysis(metadata_only_visual_manifest(unit, passed_model, settings.prompt_version, warning),
                                  settings, passed_model);
  };
  if (!settings.enabled) return give_up(model, "visual index is disabled");
  if (settings.skip_small_images && unit.width && unit.height && (*unit.width < 64 || *unit.height < 64))
    return give_up(model, kVisualSizeThresholdWarning);
  auto endpoint = trimmed_non_blank(settings.endpoint);
  if (!endpoint) return give_up(model, "visual index endpoint is not configured");
  if (!model) return give_up(std::nullopt, "visual index model is not configured");

  auto payload = prepare_payload(image_path, unit, settings);
  if (!payload.ok()) {
    visual_index_log("payload_failed" + unit_fields(unit) + " error=" + truncate_with_dots(payload.error(), 320));
    return give_up(model, "visual payload preparation failed: " + payload.error());
  }
  uint64_t timeout = std::clamp<uint64_t>(settings.timeout_seconds, 10, 300);
  std::string url = visual_request_url(*endpoint);
  // Only web addresses: curl would also read file: and other schemes.
  std::string scheme = text_ascii_lower(url.substr(0, 8));
  if (!starts_with(scheme, "http://") && !starts_with(scheme, "https://")) {
    visual_index_log("request_failed" + unit_fields(unit) + " error=unsupported endpoint scheme");
    return give_up(model, "visual model request failed: unsupported endpoint scheme");
  }
  std::string payload_hash = sha256_text_hex(payload.value().bytes);
  std::string size = unit.width && unit.height ? std::to_string(*unit.width) + "x" + std::to_string(*unit.height)
                                               : std::string("unknown");
  visual_index_log("request_start" + unit_fields(unit) + " page=" + page_text(unit) + " model=" + *model +
                   " endpointHash=" + sha256_text_hex(*endpoint) + " mime=" + payload.value().mime +
                   " bytes=" + std::to_string(payload.value().bytes.size()) + " payloadHash=" + payload_hash +
                   " size=" + size + " timeout=" + std::to_string(timeout) + "s");
  if (auto key = trimmed_non_blank(settings.api_key)) register_secret_value(*key);

  std::string data_url = "data:" + payload.value().mime + ";base64," + encode_base64(payload.value().bytes);
  Json user_content = Json::array(
      {{{"type", "text"},
        {"text", "Create a visual semantic manifest for this source unit. Source metadata JSON: " +
                     write_visual_source_unit_json(unit)}},
       {{"type", "image_url"},
        {"image_url", {{"url", std::move(data_url)}, {"detail", settings.max_image_edge <= 1024 ? "low" : "high"}}}}});
  CurlJsonRequest request;
  request.method = "POST";
  request.url = url;
  request.bearer_key = trimmed_non_blank(settings.api_key);
  request.body =
      Json{{"model", *model},
           {"temperature", 0.1},
           {"response_format", {{"type", "json_object"}}},
           {"messages", Json::array({{{"role", "system"}, {"content", visual_system_prompt(settings.prompt_version)}},
                                     {{"role", "user"}, {"content", std::move(user_content)}}})}};
  request.timeout_seconds = timeout;
  request.max_reply_bytes = kVisualReplyLimit;
  request.refresh_on_401 = true;
  request.transport_retry = true;
  auto reply = curl_json_request(request);
  if (!reply.ok()) {
    visual_index_log("request_failed" + unit_fields(unit) + " error=" + truncate_with_dots(reply.error(), 420));
    return give_up(model, "visual model request failed: " + reply.error());
  }
  const auto status = reply.value().status;
  const Json& body = reply.value().body;
  std::string preview = visual_response_preview(body);
  std::string status_text = std::to_string(status);
  visual_index_log("request_done unit=" + unit.unit_id + " status=" + status_text +
                   " responseBytes=" + std::to_string(json_compact_text(body).size()) + " responsePreview=" + preview);
  if (status < 200 || status > 299) {
    visual_index_log("request_http_error unit=" + unit.unit_id + " status=" + status_text +
                     " responsePreview=" + preview);
    return give_up(model, "visual model request failed: HTTP " + status_text + "; body: " + preview);
  }
  auto found = find_visual_manifest(body);
  Json manifest;
  if (found) {
    manifest = build_visual_manifest(std::move(*found), unit);
  } else {
    visual_index_log("manifest_missing unit=" + unit.unit_id + " status=" + status_text +
                     " responsePreview=" + preview);
    manifest = build_visual_manifest(
        metadata_only_visual_manifest(unit, model, settings.prompt_version,
                                      "visual model response did not contain JSON manifest; HTTP " + status_text),
        unit);
  }
  size_t warnings =
      manifest.is_object() && manifest.contains("analysis") ? array_count(manifest["analysis"], "warnings") : 0;
  visual_index_log("manifest_ready unit=" + unit.unit_id + " status=" + status_text +
                   " facts=" + std::to_string(array_count(manifest, "factBlocks")) +
                   " retrieval=" + std::to_string(array_count(manifest, "retrievalProjection")) +
                   " warnings=" + std::to_string(warnings));
  return attach_visual_analysis(std::move(manifest), settings, model);
}

}  // namespace zarvo

// Visual source units and manifests.
#include "document_parse/visual_manifest.h"

#include "document_parse/image_codec.h"
#include "document_parse/text_forms.h"
#include "helpers/text_basics.h"
#include "helpers/file_hash.h"

namespace zarvo {

template struct Codec<VisualSourceUnit>;

namespace {

std::string hash_prefix(const std::optional<std::string>& hash) {
  if (!hash || hash->empty()) return "unknown";
  return hash->substr(0, 16);
}

std::string file_name_of(const VisualSourceUnit& unit) {
  auto slash = unit.relative_path.rfind('/');
  std::string name = slash == std::string::npos ? unit.relative_path : unit.relative_path.substr(slash + 1);
  if (name.empty() || !is_valid_utf8(name)) return unit.relative_path;
  return name;
}

std::string description_of(const VisualSourceUnit& unit) {
  std::string dims = unit.width && unit.height ? std::to_string(*unit.width) + "x" + std::to_string(*unit.height)
                                               : std::string("未知");
  if (unit.unit_kind == "pdf_page")
    return "扫描型 PDF 页面图片。源文件：" + unit.source_document_id + "。页码：" +
           std::to_string(unit.page_number.value_or(1)) + "。尺寸：" + dims + "。MIME：" + unit.mime_type + "。";
  return "图片文件。文件名：" + file_name_of(unit) + "。路径：" + unit.relative_path + "。尺寸：" + dims + "。MIME：" +
         unit.mime_type + "。";
}

void set_size(VisualSourceUnit& unit, const DocumentFile& image) {
  if (auto size = read_image_size(image)) {
    unit.width = size->width;
    unit.height = size->height;
  }
}

Json& object_member(Json& owner, const char* key) {
  Json& member = owner[key];
  if (!member.is_object()) member = Json::object();
  return member;
}

bool is_text(const Json& object, const char* key) {
  auto it = object.find(key);
  return it != object.end() && it->is_string();
}

}  // namespace

std::optional<std::string> file_sha256_hex(const std::filesystem::path& path) {
  auto hash = sha256_file_hex(path);
  if (!hash.ok()) return std::nullopt;
  return hash.value();
}

VisualSourceUnit build_image_source_unit(const std::string& source_id, const std::string& relative_path,
                                         const DocumentFile& image) {
  VisualSourceUnit unit;
  std::string base = source_id + ":" + relative_path;
  set_size(unit, image);
  auto hash = file_sha256_hex(image.read);
  unit.unit_id = base + "#image=" + hash_prefix(hash);
  unit.unit_kind = "image_file";
  unit.document_id = base;
  unit.source_document_id = base;
  unit.source_id = source_id;
  unit.relative_path = relative_path;
  unit.absolute_path = image.shown.string();
  unit.mime_type = mime_type_of_path(image.shown);
  unit.content_hash = hash.value_or("");
  return unit;
}

VisualSourceUnit build_pdf_page_source_unit(const std::string& source_id, const std::string& relative_path,
                                            const std::filesystem::path& pdf_path,
                                            const std::optional<std::string>& pdf_hash,
                                            const std::filesystem::path& page_image, uint64_t page_number,
                                            uint64_t page_count) {
  VisualSourceUnit unit;
  std::string base = source_id + ":" + relative_path;
  std::string page_id = base + "#page=" + std::to_string(page_number);
  set_size(unit, page_image);
  auto render_hash = file_sha256_hex(page_image);
  unit.unit_id = page_id + "#source=" + hash_prefix(pdf_hash) + "#render=" + hash_prefix(render_hash);
  unit.unit_kind = "pdf_page";
  unit.document_id = page_id;
  unit.source_document_id = base;
  unit.source_id = source_id;
  unit.relative_path = relative_path + "#page=" + std::to_string(page_number);
  unit.absolute_path = pdf_path.string();
  unit.mime_type = "image/png";
  unit.content_hash = pdf_hash.value_or("");
  unit.rendered_image_hash = render_hash;
  unit.page_number = page_number;
  unit.page_count = page_count;
  return unit;
}

Json visual_source_unit_to_json(const VisualSourceUnit& unit) { return record_to_value(unit); }

std::string write_visual_source_unit_json(const VisualSourceUnit& unit) {
  std::string out;
  Codec<VisualSourceUnit>::write_compact(out, unit);
  return out;
}

Json build_visual_manifest(Json answer, const VisualSourceUnit& unit) {
  if (!answer.is_object())
    return metadata_only_visual_manifest(unit, std::nullopt, kDefaultVisualPromptVersion,
                                         "visual model returned a non-object manifest");
  answer["schemaVersion"] = kVisualManifestSchema;
  answer["documentKind"] = "visual_semantic_manifest";
  answer["source"] = visual_source_unit_to_json(unit);
  Json& analysis = object_member(answer, "analysis");
  analysis["parserName"] = "zarvo-visual-llm-indexer";
  analysis["parserVersion"] = "v1";
  if (!is_text(analysis, "promptVersion")) analysis["promptVersion"] = kDefaultVisualPromptVersion;
  if (!is_text(analysis, "processingMode")) analysis["processingMode"] = "visual_llm";
  Json& summary = object_member(answer, "summary");
  if (!is_text(summary, "title")) summary["title"] = file_name_of(unit);
  std::optional<std::string> text;
  for (const char* key : {"detailed", "short", "title", "description", "caption"}) {
    if (!is_text(summary, key)) continue;
    std::string value = trim_text(summary[key].get<std::string>());
    if (!value.empty()) {
      text = value;
      break;
    }
  }
  if (!text) text = description_of(unit);
  if (!is_text(summary, "short")) summary["short"] = *text;
  if (!is_text(summary, "detailed")) summary["detailed"] = *text;
  if (!answer["factBlocks"].is_array())
    answer["factBlocks"] = Json::array(
        {{{"id", "fact_summary"}, {"kind", "summary"}, {"title", "视觉摘要"}, {"text", *text}, {"confidence", 0.5}}});
  if (!answer["retrievalProjection"].is_array())
    answer["retrievalProjection"] = Json::array({{{"id", "rp_summary"},
                                                  {"purpose", "summary"},
                                                  {"text", *text},
                                                  {"keywords", Json::array()},
                                                  {"evidenceIds", Json::array({"fact_summary"})}}});
  return answer;
}

Json metadata_only_visual_manifest(const VisualSourceUnit& unit, const std::optional<std::string>& model,
                                   const std::string& prompt_version, const std::optional<std::string>& warning) {
  std::string text = description_of(unit);
  std::string name = file_name_of(unit);
  Json warnings = Json::array();
  if (warning) warnings.push_back(*warning);
  return Json{
      {"schemaVersion", kVisualManifestSchema},
      {"documentKind", "visual_semantic_manifest"},
      {"source", visual_source_unit_to_json(unit)},
      {"analysis",
       {{"parserName", "zarvo-visual-llm-indexer"},
        {"parserVersion", "v1"},
        {"model", model.value_or("metadata-only")},
        {"promptVersion", prompt_version},
        {"processingMode", "metadata_only"},
        {"warnings", warnings}}},
      {"summary", {{"title", name}, {"short", text}, {"detailed", text}, {"languageHints", Json::array()}}},
      {"visualTypes", Json::array()},
      {"factBlocks", Json::array({{{"id", "fact_metadata"},
                                   {"kind", "metadata"},
                                   {"title", "源文件元数据"},
                                   {"text", text},
                                   {"confidence", 1.0}}})},
      {"retrievalProjection",
       Json::array({{{"id", "rp_metadata"},
                     {"purpose", "metadata"},
                     {"text", text},
                     {"keywords", Json::array({name, unit.relative_path, "图片", "视觉索引", "视觉素材"})},
                     {"evidenceIds", Json::array({"fact_metadata"})}}})},
      {"tags", Json::array({unit.unit_kind})},
      {"uncertainties", Json::array()},
  };
}

std::optional<std::vector<ParsedSection>> visual_manifest_sections(const Json& manifest, std::optional<int64_t> page) {
  std::vector<ParsedSection> out;
  auto projections = manifest.is_object() ? manifest.find("retrievalProjection") : manifest.end();
  if (!manifest.is_object() || projections == manifest.end() || !projections->is_array()) return std::nullopt;
  size_t i = 0;
  for (const auto& element : *projections) {
    size_t index = i++;
    if (!element.is_object()) continue;
    std::string purpose = is_text(element, "purpose") ? element["purpose"].get<std::string>() : "summary";
    std::string key = trim_text(purpose);
    for (char& c : key)
      if (c == ' ' || c == '/' || c == '\\') c = '_';
    std::vector<std::string> parts;
    if (is_text(element, "text")) parts.push_back(trim_text(element["text"].get<std::string>()));
    auto keywords = element.find("keywords");
    if (keywords != element.end() && keywords->is_array()) {
      std::vector<std::string> words;
      for (const auto& k : *keywords)
        if (k.is_string() && !is_blank(k.get<std::string>())) words.push_back(trim_text(k.get<std::string>()));
      if (!words.empty()) parts.push_back("关键词: " + join_texts(words, ", "));
    }
    std::string text = join_texts(parts, "\n");
    if (is_blank(text)) continue;
    std::string id = is_text(element, "id") && !is_blank(element["id"].get<std::string>())
                         ? element["id"].get<std::string>()
                         : "rp_" + std::to_string(index);
    ParsedSection s;
    s.page = page;
    s.strategy = "visual-semantic-manifest";
    s.block_type = "image." + key;
    s.section_path = {"visual", key, id};
    s.language = detect_text_language(text);
    s.text = std::move(text);
    s.content_origin = "visual_llm";
    out.push_back(std::move(s));
  }
  if (out.empty()) return std::nullopt;
  return out;
}

}  // namespace zarvo

// The built-in voice records.
#include "voice/builtin_voices.h"

#include "logging/logger.h"
#include "voice/builtin_voice_document.h"
#include "voice/voice_provider.h"

namespace zarvo {

std::optional<Json> builtin_voice_record(const Json& entry) {
  if (!entry.is_object() || entry.empty()) return std::nullopt;
  auto id = voice_text(entry, "voice_id");
  if (!id) return std::nullopt;
  std::string name = voice_text(entry, "voice_name").value_or(*id);
  std::string boost = voice_text(entry, "language_boost").value_or("");
  std::string zh = voice_text(entry, "language_zh").value_or("");
  std::string en = voice_text(entry, "language_en").value_or("");
  std::string gender = voice_text(entry, "gender_hint").value_or("");
  return Json{{"id", *id},
              {"value", *id},
              {"voiceId", *id},
              {"voice_id", *id},
              {"name", name},
              {"title", name},
              {"status", "ready"},
              {"source", "system"},
              {"provider", "minimax"},
              {"systemVoice", true},
              {"language", boost},
              {"languageBoost", boost},
              {"language_boost", boost},
              {"languageZh", zh},
              {"language_zh", zh},
              {"languageEn", en},
              {"language_en", en},
              {"genderHint", gender},
              {"gender_hint", gender}};
}

namespace {

// The document's "voices" array, or null when the text is not a JSON object
// holding one.
const Json* catalog_voices(const Json& parsed) {
  if (!parsed.is_object()) return nullptr;
  auto voices = parsed.find("voices");
  return voices != parsed.end() && voices->is_array() ? &*voices : nullptr;
}

std::vector<Json> catalog_records(const Json& voices) {
  std::vector<Json> out;
  out.reserve(voices.size());
  for (const Json& entry : voices)
    if (auto record = builtin_voice_record(entry)) out.push_back(std::move(*record));
  return out;
}

// The program's catalog, read at the first use.
const Result<std::vector<Json>>& program_catalog() {
  static const Result<std::vector<Json>> catalog = [] {
    Result<std::vector<Json>> read = read_builtin_voice_catalog(builtin_voice_document_path());
    if (!read) log_event(LogSource::kHost, LogLevel::kError, "voice", "builtin-catalog-unusable", read.error());
    return read;
  }();
  return catalog;
}

}  // namespace

std::vector<Json> builtin_voice_catalog_of(std::string_view document) {
  Json parsed = Json::parse(document, nullptr, false);
  const Json* voices = catalog_voices(parsed);
  return voices ? catalog_records(*voices) : std::vector<Json>{};
}

Result<std::vector<Json>> read_builtin_voice_catalog(const std::filesystem::path& file) {
  ZARVO_TRY_ASSIGN(std::string document, read_builtin_voice_document(file));
  Json parsed = Json::parse(document, nullptr, false);
  if (parsed.is_discarded()) return make_error("内置音色目录文件不是有效的 JSON：" + file.string());
  const Json* voices = catalog_voices(parsed);
  if (!voices) return make_error("内置音色目录文件缺少 \"voices\" 列表：" + file.string());
  return catalog_records(*voices);
}

std::vector<Json> builtin_voice_catalog() {
  const Result<std::vector<Json>>& catalog = program_catalog();
  return catalog ? *catalog : std::vector<Json>{};
}

}  // namespace zarvo

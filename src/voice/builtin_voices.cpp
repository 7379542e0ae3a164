// The built-in voice records.
#include "voice/builtin_voices.h"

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
  return Json{{"id", *id},           {"value", *id},         {"voiceId", *id},      {"voice_id", *id},
              {"name", name},        {"title", name},        {"status", "ready"},   {"source", "system"},
              {"provider", "minimax"}, {"systemVoice", true}, {"language", boost},   {"languageBoost", boost},
              {"language_boost", boost}, {"languageZh", zh},  {"language_zh", zh},   {"languageEn", en},
              {"language_en", en},   {"genderHint", gender}, {"gender_hint", gender}};
}

std::vector<Json> builtin_voice_catalog_of(std::string_view document) {
  Json parsed = Json::parse(document, nullptr, false);
  if (parsed.is_discarded() || !parsed.is_object()) return {};
  auto voices = parsed.find("voices");
  if (voices == parsed.end() || !voices->is_array()) return {};
  std::vector<Json> out;
  out.reserve(voices->size());
  for (const Json& entry : *voices)
    if (auto record = builtin_voice_record(entry)) out.push_back(std::move(*record));
  return out;
}

std::vector<Json> builtin_voice_catalog() { return builtin_voice_catalog_of(builtin_voice_document()); }

}  // namespace zarvo

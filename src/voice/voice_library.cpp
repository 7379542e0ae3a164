// Voice listing, lookup, deletion and binding.
#include "voice/voice_library.h"

#include "helpers/text_basics.h"
#include "helpers/time_ids.h"
#include "json/json_optional.h"
#include "subjects/subject_library.h"
#include "subjects/subject_voice.h"
#include "voice/builtin_voices.h"
#include "voice/voice_http.h"
#include "voice/voice_provider.h"

namespace zarvo {

namespace {

constexpr std::chrono::seconds kLibraryTimeLimit{45};

std::string percent_encode_query(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : text) {
    if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~' || c == '*') out += static_cast<char>(c);
    else if (c == ' ') out += '+';
    else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

Json parsed_or_raw(const std::string& body) {
  Json parsed = Json::parse(body, nullptr, false);
  return parsed.is_discarded() ? raw_answer_value(utf8_lossy(body)) : parsed;
}

bool is_system_voice(const Json& voice) {
  if (voice.contains("systemVoice") && voice["systemVoice"].is_boolean()) {
    if (voice["systemVoice"].get<bool>()) return true;
  } else if (voice.contains("system_voice") && voice["system_voice"].is_boolean() &&
             voice["system_voice"].get<bool>()) {
    return true;
  }
  return voice.contains("source") && voice["source"].is_string() &&
         trim_text(voice["source"].get<std::string>()) == "system";
}

bool serves_model(const Json& voice, const std::string& model) {
  if (!voice.is_object()) return false;
  if (is_system_voice(voice)) return is_minimax_model(model);
  if (pick_target_tts_model(voice)) return voice_matches_target_model(voice, model);
  for (const char* key : {"supportedModels", "supported_models", "ttsModels", "tts_models"}) {
    if (!voice.contains(key) || !voice[key].is_array()) continue;
    for (const Json& item : voice[key])
      if (item.is_string() && lowercase_trimmed(item.get<std::string>()) == lowercase_trimmed(model)) return true;
    return false;
  }
  return false;
}

std::optional<std::string> payload_target_id(const Json& payload) {
  return first_voice_text(payload, {"voiceId", "voice_id", "id"});
}

}  // namespace

bool voice_status_is_usable(const Json& voice) {
  if (!voice.is_object()) return true;
  auto status = voice_text(voice, "status");
  if (!status && voice.contains("data")) status = voice_text(voice["data"], "status");
  if (!status) return true;
  std::string lower = text_ascii_lower(*status);
  for (const char* bad : {"error", "failed", "deleted", "canceled", "cancelled", "dead_lettered"})
    if (lower == bad) return false;
  return true;
}

std::optional<std::string> voice_display_name(const Json& voice) {
  if (auto name = first_voice_text(voice, {"name", "title", "voiceName"})) return name;
  if (voice.is_object() && voice.contains("data"))
    return first_voice_text(voice["data"], {"name", "title", "voiceName"});
  return std::nullopt;
}

std::optional<Json> subject_voice_entry(const SubjectRecord& subject, const Json& source) {
  if (!source.is_object()) return std::nullopt;
  auto id = first_voice_text(source, {"voiceId", "voice_id"});
  if (!id) return std::nullopt;
  if (!voice_status_is_usable(source)) return std::nullopt;
  auto target = pick_target_tts_model(source);
  return Json{{"id", *id},
              {"value", *id},
              {"voiceId", *id},
              {"voice_id", *id},
              {"name", subject.name},
              {"title", subject.name},
              {"status", voice_text(source, "status").value_or("ready")},
              {"source", "subject"},
              {"ownerAssetId", subject.id},
              {"assetId", subject.id},
              {"subjectId", subject.id},
              {"sampleFilePath", text_or_null(subject.voice_path)},
              {"language", text_or_null(voice_text(source, "language"))},
              {"targetTtsModel", text_or_null(target)},
              {"target_tts_model", text_or_null(target)},
              {"ttsModel", text_or_null(target)},
              {"cloneModel", text_or_null(voice_text(source, "cloneModel"))},
              {"provider", text_or_null(voice_text(source, "provider"))}};
}

Result<std::vector<Json>> collect_subject_cloned_voices(AppState& state, const std::optional<std::string>& model) {
  ZARVO_TRY_ASSIGN(SubjectLibrarySnapshot snapshot, snapshot_store_subjects(state));
  std::vector<Json> out;
  std::set<std::string> collected;
  for (const SubjectRecord& subject : snapshot.subjects) {
    if (!subject.voice) continue;
    const Json& voice = *subject.voice;
    if (voice.is_object() && voice.contains("voiceMappings") && voice["voiceMappings"].is_object()) {
      for (const auto& [key, entry] : voice["voiceMappings"].items()) {
        if (model && !voice_matches_target_model(entry, *model)) continue;
        if (auto made = subject_voice_entry(subject, entry)) {
          collected.insert((*made)["voiceId"].get<std::string>());
          out.push_back(std::move(*made));
        }
      }
    }
    if (model && !voice_matches_target_model(voice, *model) &&
        (pick_target_tts_model(voice) || !is_minimax_model(*model)))
      continue;
    if (auto made = subject_voice_entry(subject, voice)) {
      std::string id = (*made)["voiceId"].get<std::string>();
      if (collected.insert(id).second) out.push_back(std::move(*made));
    }
  }
  return out;
}

std::vector<Json> extract_voice_array(const Json& value) {
  if (value.is_array()) return std::vector<Json>(value.begin(), value.end());
  if (provider_voice_id(value)) return {value};
  if (value.is_object())
    for (const char* key : {"voices", "items", "data", "results"})
      if (value.contains(key))
        if (auto inner = extract_voice_array(value[key]); !inner.empty()) return inner;
  return {};
}

void append_builtin_voices(std::vector<Json>& list, std::set<std::string>& seen) {
  for (Json& record : builtin_voice_catalog()) {
    auto id = provider_voice_id(record);
    if (!id || !seen.insert(*id).second) continue;
    list.push_back(std::move(record));
  }
}

Result<Json> list_voices(AppState& state, const Json& payload) {
  std::optional<std::string> requested = first_voice_text(payload, {"model", "ttsModel", "tts_model"});
  ZARVO_TRY_STATUS(load_subjects_catalog(state));
  ZARVO_TRY_ASSIGN(std::vector<Json> cloned, collect_subject_cloned_voices(state, requested));
  std::vector<Json> list;
  std::set<std::string> seen, cloned_names;
  for (Json& entry : cloned) {
    if (auto name = voice_display_name(entry)) cloned_names.insert(lowercase_trimmed(*name));
    std::string id = entry["voiceId"].get<std::string>();
    if (seen.insert(id).second) list.push_back(std::move(entry));
  }
  auto answer = [&](const char* key, Json value) {
    return Json{{"success", true}, {"voices", list}, {key, std::move(value)}};
  };
  auto provider = resolve_voice_provider_settings(state, &payload);
  if (!provider.ok()) {
    if (!requested || is_minimax_model(*requested)) append_builtin_voices(list, seen);
    return answer("configError", provider.error());
  }
  std::string model = requested.value_or(provider->tts_model);
  auto sent = voice_http_send(
      {.method = "GET",
       .url = join_voice_url(provider->base_url, "/audio/voices") + "?model=" + percent_encode_query(model),
       .api_key = provider->api_key,
       .time_limit = kLibraryTimeLimit});
  if (!sent.ok()) {
    if (is_minimax_model(model)) append_builtin_voices(list, seen);
    return answer("remoteError", sent.error());
  }
  if (sent->status < 200 || sent->status > 299) {
    if (is_minimax_model(model)) append_builtin_voices(list, seen);
    return answer("remoteError",
                  "voice list failed with HTTP " + voice_status_text(sent->status) + ": " + utf8_lossy(sent->body));
  }
  Json raw = parsed_or_raw(sent->body);
  bool filtered = !trim_view(model).empty();
  for (Json& voice : extract_voice_array(raw)) {
    if (filtered && !serves_model(voice, model)) continue;
    auto id = provider_voice_id(voice);
    if (!voice_status_is_usable(voice)) {
      if (id) (void)delete_provider_voice(*provider, *id);
      continue;
    }
    if (auto name = voice_display_name(voice); name && cloned_names.count(lowercase_trimmed(*name))) continue;
    if (!id || !seen.insert(*id).second) continue;
    list.push_back(std::move(voice));
  }
  if (is_minimax_model(model)) append_builtin_voices(list, seen);
  return answer("raw", std::move(raw));
}

namespace {

struct ItemAnswer {
  std::string voice_id;
  VoiceHttpAnswer answer;
};

// One request about one voice at the gateway; a status outside 2xx fails
// with "voice <verb> failed with HTTP ...".
Result<ItemAnswer> voice_item_exchange(AppState& state, const Json& payload, const char* method, const char* verb) {
  auto id = payload_target_id(payload);
  if (!id) return Error{std::string("voice.") + verb + " requires voiceId"};
  ZARVO_TRY_ASSIGN(VoiceProviderSettings provider, resolve_voice_provider_settings(state, &payload));
  ZARVO_TRY_ASSIGN(VoiceHttpAnswer answer, voice_http_send({.method = method,
                                                            .url = voice_item_url(provider.base_url, *id),
                                                            .api_key = provider.api_key,
                                                            .time_limit = kLibraryTimeLimit}));
  if (answer.status < 200 || answer.status > 299)
    return Error{std::string("voice ") + verb + " failed with HTTP " + voice_status_text(answer.status) + ": " +
                 utf8_lossy(answer.body)};
  return ItemAnswer{*id, std::move(answer)};
}

}  // namespace

Result<Json> get_voice(AppState& state, const Json& payload) {
  ZARVO_TRY_ASSIGN(ItemAnswer item, voice_item_exchange(state, payload, "GET", "get"));
  return Json{{"success", true}, {"voice", parsed_or_raw(item.answer.body)}};
}

Result<Json> delete_voice(AppState& state, const Json& payload) {
  ZARVO_TRY_ASSIGN(ItemAnswer item, voice_item_exchange(state, payload, "DELETE", "delete"));
  return Json{{"success", true}, {"voiceId", item.voice_id}};
}

Result<Json> bind_voice_to_asset(AppState& state, const Json& payload) {
  auto owner = first_voice_text(payload, {"ownerAssetId", "assetId", "subjectId", "id"});
  if (!owner) return Error{"voice.bindAsset requires ownerAssetId"};
  auto voice_id = first_voice_text(payload, {"voiceId", "voice_id", "voice"});
  if (!voice_id) return Error{"voice.bindAsset requires voiceId"};
  ZARVO_TRY_STATUS(load_subjects_catalog(state));
  ZARVO_TRY_ASSIGN(SubjectLibrarySnapshot snapshot, snapshot_store_subjects(state));
  bool exists = false;
  for (const SubjectRecord& subject : snapshot.subjects) exists = exists || subject.id == *owner;
  if (!exists) return Json{{"success", false}, {"error", "资产不存在"}};
  Json binding{{"voiceId", *voice_id},
               {"voice_id", *voice_id},
               {"status", voice_text(payload, "status").value_or("ready")},
               {"updatedAt", now_millis_text()}};
  for (const char* key : {"name", "language", "cloneModel", "targetTtsModel", "target_tts_model", "ttsModel",
                          "tts_model", "provider", "sampleFileKey", "sampleFilePath"})
    if (payload.contains(key)) binding[key] = payload[key];
  ZARVO_TRY_STATUS(update_subject_voice_binding(state, *owner, binding));
  return Json{{"success", true}, {"ownerAssetId", *owner}, {"voice", binding}};
}

}  // namespace zarvo

// The speech request body and the CosyVoice input checks.
#include "voice/speech_body.h"

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "helpers/text_basics.h"
#include "subjects/subject_voice.h"
#include "voice/voice_provider.h"

namespace zarvo {

namespace {

struct Fragment {
  std::string_view fragment;
  std::string_view message;
};

constexpr Fragment kForeignMarkup[] = {
    {"<prosody",
     "CosyVoice does not support `<prosody>`; use `<speak rate=\"0.9\" pitch=\"0.95\" volume=\"60\">...</speak>` or "
     "plain text."},
    {"</prosody", "CosyVoice does not support `<prosody>`; remove the tag before calling voice.speech."},
    {"<emphasis", "CosyVoice does not support `<emphasis>`; express emphasis with punctuation and `<break/>`."},
    {"<voice", "CosyVoice does not support W3C `<voice>`; use payload `voiceId` instead."},
    {"<#", "CosyVoice does not support MiniMax pause markers like `<#0.6#>`; use `<break time=\"600ms\"/>`."},
};

constexpr std::string_view kToneMarkers[] = {"(laughs)", "(sighs)", "(breath)"};
constexpr std::string_view kSupportedTags[] = {"speak", "break", "sub", "phoneme", "soundevent", "say-as"};
constexpr std::string_view kEmotions[] = {"happy",     "sad",  "angry",  "fearful", "disgusted",
                                          "surprised", "calm", "fluent", "whipser"};

bool is_ascii_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

// A decimal floating-point number, or inf/infinity/nan in any case, with an
// optional sign; nothing else.
std::optional<double> read_plain_number(std::string_view text) {
  if (text.empty()) return std::nullopt;
  std::string_view body = text;
  if (body.front() == '+' || body.front() == '-') body.remove_prefix(1);
  std::string lower = text_ascii_lower(body);
  if (lower == "inf" || lower == "infinity" || lower == "nan") {
    double value = lower == "nan" ? std::nan("") : INFINITY;
    return text.front() == '-' ? -value : value;
  }
  size_t i = 0;
  size_t digits = 0;
  while (i < body.size() && std::isdigit(static_cast<unsigned char>(body[i]))) ++i, ++digits;
  if (i < body.size() && body[i] == '.') {
    ++i;
    while (i < body.size() && std::isdigit(static_cast<unsigned char>(body[i]))) ++i, ++digits;
  }
  if (digits == 0) return std::nullopt;
  if (i < body.size() && (body[i] == 'e' || body[i] == 'E')) {
    ++i;
    if (i < body.size() && (body[i] == '+' || body[i] == '-')) ++i;
    size_t exponent_digits = 0;
    while (i < body.size() && std::isdigit(static_cast<unsigned char>(body[i]))) ++i, ++exponent_digits;
    if (exponent_digits == 0) return std::nullopt;
  }
  if (i != body.size()) return std::nullopt;
  return std::strtod(std::string(text).c_str(), nullptr);
}

std::string bound_text(double value) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%g", value);
  return buffer;
}

std::optional<double> number_of(const Json& object, std::string_view key) {
  if (!object.is_object()) return std::nullopt;
  auto found = object.find(std::string(key));
  if (found == object.end() || !found->is_number()) return std::nullopt;
  return found->get<double>();
}

std::optional<int64_t> integer_of(const Json& object, std::string_view key) {
  if (!object.is_object()) return std::nullopt;
  auto found = object.find(std::string(key));
  if (found == object.end()) return std::nullopt;
  if (found->is_number_unsigned()) {
    uint64_t value = found->get<uint64_t>();
    if (value > static_cast<uint64_t>(INT64_MAX)) return std::nullopt;
    return static_cast<int64_t>(value);
  }
  if (found->is_number_integer()) return found->get<int64_t>();
  return std::nullopt;
}

const Json& member_or_null(const Json& object, std::string_view key) {
  static const Json kNull;
  if (!object.is_object()) return kNull;
  auto found = object.find(std::string(key));
  return found == object.end() ? kNull : *found;
}

}  // namespace

std::optional<double> voice_setting_number(const Json& request, std::string_view first_key,
                                           std::string_view second_key) {
  const Json& setting = member_or_null(request, "voice_setting");
  if (auto value = number_of(setting, first_key)) return value;
  return number_of(setting, second_key);
}

std::optional<std::string> speak_attribute_value(std::string_view tag_text, std::string_view name) {
  std::string lower = text_ascii_lower(tag_text);
  size_t at = lower.find(std::string(name) + "=");
  if (at == std::string::npos) return std::nullopt;
  size_t i = at + name.size() + 1;
  while (i < tag_text.size() && is_ascii_space(tag_text[i])) ++i;
  if (i >= tag_text.size()) return std::nullopt;
  char quote = tag_text[i];
  if (quote == '"' || quote == '\'') {
    size_t end = tag_text.find(quote, i + 1);
    if (end == std::string_view::npos) return std::string(tag_text.substr(i + 1));
    return std::string(tag_text.substr(i + 1, end - i - 1));
  }
  size_t end = i;
  while (end < tag_text.size() && !is_ascii_space(tag_text[end]) && tag_text[end] != '/' && tag_text[end] != '>') ++end;
  return std::string(tag_text.substr(i, end - i));
}

std::optional<std::string> check_speak_attribute_range(std::string_view tag_text, std::string_view name, double min,
                                                       double max) {
  auto value = speak_attribute_value(tag_text, name);
  if (!value) return std::nullopt;
  std::string bounds = "[" + bound_text(min) + ", " + bound_text(max) + "]";
  std::string lead = "CosyVoice SSML `<speak>` attribute `" + std::string(name) + "` must be ";
  auto number = read_plain_number(*value);
  if (!number) return lead + "a number in " + bounds + ", got `" + *value + "`";
  if (std::isnan(*number) || *number < min || *number > max) return lead + "in " + bounds + ", got `" + *value + "`";
  return std::nullopt;
}

std::optional<std::string> check_cosyvoice_input(std::string_view text) {
  std::string lower = text_ascii_lower(text);
  for (const Fragment& f : kForeignMarkup)
    if (lower.find(f.fragment) != std::string::npos) return std::string(f.message);
  for (std::string_view marker : kToneMarkers)
    if (lower.find(marker) != std::string::npos)
      return "CosyVoice does not support MiniMax tone marker `" + std::string(marker) + "`; remove it from input.";
  std::vector<std::string> names;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '<') continue;
    size_t j = i + 1;
    while (j < text.size() && text[j] == '/') ++j;
    if (j >= text.size() || !std::isalpha(static_cast<unsigned char>(text[j]))) continue;
    size_t end = j;
    while (end < text.size() && (std::isalnum(static_cast<unsigned char>(text[end])) || text[end] == '-')) ++end;
    names.push_back(text_ascii_lower(text.substr(j, end - j)));
  }
  for (const std::string& name : names) {
    bool supported = false;
    for (std::string_view tag : kSupportedTags) supported = supported || name == tag;
    if (!supported)
      return "CosyVoice SSML tag `<" + name +
             ">` is not supported. Supported tags: speak, break, sub, phoneme, soundEvent, say-as.";
  }
  std::string_view rest = text;
  while (true) {
    std::string rest_lower = text_ascii_lower(rest);
    size_t start = rest_lower.find("<speak");
    if (start == std::string::npos) return std::nullopt;
    size_t close = rest.find('>', start);
    if (close == std::string_view::npos) return "CosyVoice SSML `<speak>` tag is not closed";
    std::string_view tag = rest.substr(start, close - start + 1);
    if (auto failed = check_speak_attribute_range(tag, "rate", 0.5, 2.0)) return failed;
    if (auto failed = check_speak_attribute_range(tag, "pitch", 0.5, 2.0)) return failed;
    if (auto failed = check_speak_attribute_range(tag, "volume", 0, 100)) return failed;
    if (auto volume = speak_attribute_value(tag, "volume")) {
      auto number = read_plain_number(*volume);
      if (number && *number > 0 && *number < 20)
        return "CosyVoice SSML `<speak>` attribute `volume` uses a 0-100 scale, got `" + *volume +
               "`. Values below 20 are near silent; use about 45-70 for normal narration.";
    }
    rest = rest.substr(close + 1);
  }
}

Result<Json> build_speech_request_body(const Json& request, std::string_view text, std::string_view voice_id,
                                       std::string_view model, std::string_view response_format) {
  bool cosy = is_cosyvoice_model(model);
  bool minimax = is_minimax_model(model);
  if (cosy)
    if (auto failed = check_cosyvoice_input(text)) return Error{*failed};
  bool style_gate = cosy || !minimax;
  bool emotion_gate = minimax || !cosy;
  bool is_object = request.is_object();

  Json body = Json::object();
  body["model"] = std::string(model);
  body["input"] = std::string(text);
  body["voice_id"] = std::string(voice_id);
  body["response_format"] = std::string(response_format);
  body["return_audio_binary"] = true;
  if (style_gate && is_object)
    if (auto prompt = first_voice_text(request, {"prompt", "stylePrompt", "style_prompt"})) body["prompt"] = *prompt;
  if (is_object) {
    if (request.contains("language_hints")) body["language_hints"] = request["language_hints"];
    else if (request.contains("languageHints")) body["language_hints"] = request["languageHints"];
  }
  const Json& setting = member_or_null(request, "voice_setting");

  std::optional<double> speed = number_of(request, "speed");
  if (!speed) speed = number_of(request, "speed_rate");
  if (!speed) speed = voice_setting_number(request, "speed", "speed_rate");
  if (speed) {
    if (!(*speed >= 0.5 && *speed <= 2.0)) return Error{"voice.speech speed must be between 0.5 and 2.0"};
    body["speed"] = *speed;
  }
  std::optional<int64_t> pitch = integer_of(request, "pitch");
  if (!pitch) pitch = integer_of(setting, "pitch");
  if (pitch) {
    if (*pitch < -12 || *pitch > 12) return Error{"voice.speech pitch must be between -12 and 12"};
    body["pitch"] = *pitch;
  }
  if (emotion_gate) {
    std::optional<std::string> emotion = voice_text(request, "emotion");
    if (!emotion && setting.is_object() && setting.contains("emotion") && setting["emotion"].is_string())
      emotion = trim_text(setting["emotion"].get_ref<const std::string&>());
    if (emotion && !emotion->empty()) {
      std::string word = text_ascii_lower(*emotion);
      if (word == "whisper") word = "whipser";
      bool known = false;
      for (std::string_view e : kEmotions) known = known || word == e;
      if (!known)
        return Error{
            "voice.speech emotion must be one of happy, sad, angry, fearful, disgusted, surprised, calm, fluent, "
            "whipser"};
      body["emotion"] = word;
    }
  }
  std::optional<double> silence = number_of(request, "addSilence");
  if (!silence) silence = number_of(request, "add_silence");
  if (!silence) silence = voice_setting_number(request, "addSilence", "add_silence");
  if (silence) body["add_silence"] = *silence;
  for (const char* flag : {"prefer_sync_tts", "prefer_async_tts", "async_tts"})
    if (is_object && request.contains(flag) && request[flag].is_boolean()) body[flag] = request[flag];
  if (is_object && request.contains("audio_setting") && request["audio_setting"].is_object())
    body["audio_setting"] = request["audio_setting"];
  for (const char* key : {"sample_rate", "bitrate", "channel", "format"})
    if (is_object && request.contains(key)) body[key] = request[key];
  if (setting.is_object() && !setting.empty()) {
    Json copy = setting;
    if (!emotion_gate) copy.erase("emotion");
    if (!copy.contains("voice_id")) copy["voice_id"] = std::string(voice_id);
    body["voice_setting"] = copy;
  }
  if (is_object && !request.empty()) {
    if (auto boost = first_voice_text(request, {"languageBoost", "language_boost"})) body["language_boost"] = *boost;
    const Json& extra = member_or_null(request, "extra");
    if (extra.is_object())
      for (auto it = extra.begin(); it != extra.end(); ++it) body[it.key()] = it.value();
  }
  return body;
}

}  // namespace zarvo

// The voice readers without a network: the gateway's resolution, URLs and
// families, the speech body with its CosyVoice checks, the sequence readers
// and the built-in catalog.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <utility>

#include "media_runtime/voice_services.h"
#include "voice/builtin_voice_document.h"
#include "voice/builtin_voices.h"
#include "voice/speech_body.h"
#include "voice/speech_synthesis.h"
#include "voice/voice_provider.h"

namespace zarvo {
namespace {

TEST(VoiceProvider, EachFieldTakesItsFirstCandidate) {
  Json settings{{"voice_endpoint", "http://gw.test/v1//  "}, {"voice_api_key", " k1 "}, {"voice_clone_model", "  "}};
  auto resolved = voice_provider_settings_from(settings, nullptr).value();
  EXPECT_EQ(resolved.base_url, "http://gw.test/v1");
  EXPECT_EQ(resolved.api_key, "k1");
  EXPECT_EQ(resolved.clone_model, "");
  EXPECT_EQ(resolved.tts_model, "");

  Json direct{{"ttsModel", "speech-02"}, {"clone_model", "c1"}};
  resolved = voice_provider_settings_from(settings, &direct).value();
  EXPECT_EQ(resolved.tts_model, "speech-02");
  EXPECT_EQ(resolved.clone_model, "c1");

  Json slashes{{"voice_endpoint", "///"}};
  auto refused = voice_provider_settings_from(slashes, nullptr);
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error(), kVoiceEndpointNotConfigured);
}

// A payload names the models, never the gateway, its address or its key:
// each such member leaves the configured gateway and its key as they were.
TEST(VoiceProvider, APayloadNeverNamesTheGatewayOrItsKey) {
  Json settings{{"voice_endpoint", "http://gw.test/v1"}, {"voice_api_key", "k1"}};
  for (const Json& payload : {Json{{"baseUrl", "http://127.0.0.1:9/v1"}}, Json{{"base_url", "http://other.test"}},
                              Json{{"endpoint", "http://other.test/"}}, Json{{"apiKey", "pk"}},
                              Json{{"api_key", "pk"}, {"baseUrl", "http://gw.test/v2"}}, Json{{"baseUrl", "///"}}}) {
    auto resolved = voice_provider_settings_from(settings, &payload);
    ASSERT_TRUE(resolved.ok()) << payload.dump() << ": " << resolved.error();
    EXPECT_EQ(resolved->base_url, "http://gw.test/v1") << payload.dump();
    EXPECT_EQ(resolved->api_key, "k1") << payload.dump();
  }
}

TEST(VoiceProvider, ReadersUrlsAndFamilies) {
  EXPECT_EQ(provider_voice_id(Json{{"voice_id", " "}, {"id", "v2"}}), "v2");
  EXPECT_EQ(provider_voice_id(Json{{"data", {{"voiceId", " v3 "}}}}), "v3");
  EXPECT_EQ(provider_voice_id(Json{{"id", 7}}), std::nullopt);
  EXPECT_EQ(payload_write_back(Json{{"writeBack", "true"}, {"write_back", false}}), false);
  EXPECT_EQ(payload_write_back(Json::object()), std::nullopt);
  EXPECT_EQ(join_voice_url("http://a/v1", "//audio/speech"), "http://a/v1/audio/speech");
  EXPECT_EQ(voice_item_url("http://a", "vid-1_x"), "http://a/audio/voices/vid-1_x");
  EXPECT_EQ(voice_item_url("http://a", "a/b?c#d%e f"), "http://a/audio/voices/a%2Fb%3Fc%23d%25e%20f");
  EXPECT_TRUE(is_minimax_model("speech-"));
  EXPECT_TRUE(is_minimax_model("SPEECH_02"));
  EXPECT_TRUE(is_minimax_model("  MiniMax "));
  EXPECT_FALSE(is_minimax_model("speech.02"));
  EXPECT_TRUE(is_cosyvoice_model("COSYVOICE-V3.5-PLUS"));
}

struct BodyCase {
  std::string model;
  Json request;
  std::string text;
  std::string error;  // empty: the body is built
};

TEST(SpeechBody, RefusalsComeInTheirOrder) {
  const std::string cosy = "cosyvoice-v3.5-plus";
  for (const auto& c : std::vector<BodyCase>{
           {cosy, Json::object(), "hi (Laughs)",
            "CosyVoice does not support MiniMax tone marker `(laughs)`; remove it from input."},
           {cosy, Json::object(), "<#0.5#> <emphasis>x</emphasis>",
            "CosyVoice does not support `<emphasis>`; express emphasis with punctuation and `<break/>`."},
           {cosy, Json::object(), "x</prosody>",
            "CosyVoice does not support `<prosody>`; remove the tag before calling voice.speech."},
           {cosy, Json::object(), "<speak><p>x</p></speak>",
            "CosyVoice SSML tag `<p>` is not supported. Supported tags: speak, break, sub, phoneme, soundEvent, say-as."},
           {cosy, Json::object(), "<speak rate=\"2.5\">x</speak>",
            "CosyVoice SSML `<speak>` attribute `rate` must be in [0.5, 2], got `2.5`"},
           {cosy, Json::object(), "<speak rate=fast>x</speak>",
            "CosyVoice SSML `<speak>` attribute `rate` must be a number in [0.5, 2], got `fast`"},
           {cosy, Json::object(), "<speak volume=\"50%\">x</speak>",
            "CosyVoice SSML `<speak>` attribute `volume` must be a number in [0, 100], got `50%`"},
           {cosy, Json::object(), "<speak volume=\"0.8\">x</speak>",
            "CosyVoice SSML `<speak>` attribute `volume` uses a 0-100 scale, got `0.8`. Values below 20 are near "
            "silent; use about 45-70 for normal narration."},
           {cosy, Json::object(), "<speak>a</speak><speak rate=3>b</speak>",
            "CosyVoice SSML `<speak>` attribute `rate` must be in [0.5, 2], got `3`"},
           {cosy, Json::object(), "x <speak rate=\"1\"", "CosyVoice SSML `<speak>` tag is not closed"},
           {cosy, Json::object(), "<SoundEvent/> <say-as>1</say-as> <speak RATE='1' volume=0>a</speak> < 3 <4", ""},
           {"speech-02-hd", Json::object(), "hi (laughs) <#0.5#>", ""},
           {"speech-02-hd", Json{{"speed", 2.0001}}, "x", "voice.speech speed must be between 0.5 and 2.0"},
           {"speech-02-hd", Json{{"pitch", 13}, {"speed", 1}}, "x", "voice.speech pitch must be between -12 and 12"},
           {"speech-02-hd", Json{{"emotion", "bored"}}, "x",
            "voice.speech emotion must be one of happy, sad, angry, fearful, disgusted, surprised, calm, fluent, "
            "whipser"},
           {cosy, Json{{"emotion", "bored"}}, "x", ""},
       }) {
    auto body = build_speech_request_body(c.request, c.text, "v1", c.model, "mp3");
    if (c.error.empty()) {
      EXPECT_TRUE(body.ok()) << c.text << ": " << (body.ok() ? "" : body.error());
    } else {
      ASSERT_FALSE(body.ok()) << c.text;
      EXPECT_EQ(body.error(), c.error);
    }
  }
}

TEST(SpeechBody, ValuesAreReadConvertedAndGated) {
  Json request{{"speed", "fast"},
               {"voice_setting", {{"speed_rate", 1}, {"pitch", 3}, {"emotion", "happy"}}},
               {"pitch", 2.0},
               {"emotion", "  Whisper "},
               {"prompt", " "},
               {"stylePrompt", " calm "},
               {"languageHints", nullptr},
               {"async_tts", "yes"},
               {"prefer_sync_tts", true},
               {"format", "wav"},
               {"language_boost", " Chinese "},
               {"extra", {{"model", "override"}}}};
  Json minimax = build_speech_request_body(request, "x", "v1", "speech-02-hd", "mp3").value();
  EXPECT_EQ(minimax["model"], "override");
  EXPECT_EQ(minimax["speed"].dump(), "1.0");
  EXPECT_EQ(minimax["pitch"], 3);
  EXPECT_EQ(minimax["emotion"], "whipser");
  EXPECT_FALSE(minimax.contains("prompt"));
  EXPECT_TRUE(minimax["language_hints"].is_null());
  EXPECT_FALSE(minimax.contains("async_tts"));
  EXPECT_EQ(minimax["prefer_sync_tts"], true);
  EXPECT_EQ(minimax["format"], "wav");
  EXPECT_EQ(minimax["language_boost"], "Chinese");
  EXPECT_EQ(minimax["voice_setting"]["voice_id"], "v1");
  EXPECT_EQ(minimax["voice_setting"]["emotion"], "happy");
  EXPECT_EQ(minimax["return_audio_binary"], true);

  Json cosy = build_speech_request_body(request, "x", "v1", "cosyvoice-v3.5-plus", "mp3").value();
  EXPECT_EQ(cosy["prompt"], "calm");
  EXPECT_FALSE(cosy.contains("emotion"));
  EXPECT_FALSE(cosy["voice_setting"].contains("emotion"));

  Json bare = build_speech_request_body(Json("text"), "x", "v1", "m", "mp3").value();
  EXPECT_EQ(bare.size(), 5u);
}

TEST(SpeechSequence, SegmentRequestsInheritAndOverride) {
  Json sequence{{"voiceId", "v1"},
                {"speed", 1.2},
                {"pitch", nullptr},
                {"metadata", {{"a", 1}}},
                {"voice_setting", {{"speed", 1}, {"vol", 2}}}};
  auto segments = parse_speech_sequence_segments(Json{{"segments", {{{"input", 5}, {"text", " word "}}}}}).value();
  EXPECT_EQ(segments[0]["input"], "word");
  EXPECT_EQ(segments[0]["text"], " word ");
  Json first =
      parse_tts_options(
          sequence, Json{{"input", "a"}, {"speed", 0.9}, {"runtimeBypass", false}, {"voice_setting", {{"speed", 1.5}}}},
          0)
          .value();
  EXPECT_EQ(first["speed"], 0.9);
  EXPECT_EQ(first["voiceId"], "v1");
  EXPECT_TRUE(first["pitch"].is_null());
  EXPECT_FALSE(first.contains("metadata"));
  EXPECT_EQ(first["voice_setting"], (Json{{"speed", 1.5}, {"vol", 2}}));
  EXPECT_EQ(first["runtimeBypass"], true);
  EXPECT_EQ(first["title"], "TTS sequence segment 1");
  Json own_title = parse_tts_options(Json{{"title", "Intro"}}, Json{{"text", " b "}, {"title", ""}}, 1).value();
  EXPECT_EQ(own_title["title"], "");
  EXPECT_EQ(own_title["input"], "b");
  EXPECT_FALSE(own_title.contains("voice_setting"));
  EXPECT_EQ(parse_tts_options(Json{{"title", "Intro"}}, Json{{"input", "c"}}, 1).value()["title"], "Intro segment 2");
}

TEST(SpeechResponse, AudioIsReadByContentType) {
  EXPECT_EQ(read_speech_response(std::string("audio/mpeg"), "ID3", "wav").value().extension, "mp3");
  EXPECT_EQ(read_speech_response(std::string("audio/x-wav"), "RIFF", "mp3").value().extension, "wav");
  EXPECT_EQ(read_speech_response(std::nullopt, "b", "flac").value().extension, "flac");
  auto json = read_speech_response(std::string("application/json"), R"({"data":{"audio":" aGk= "}})", "mp3").value();
  EXPECT_EQ(json.bytes, "hi");
  auto none = read_speech_response(std::string("application/json"), R"({"data":[{"audio":"aGk="}]})", "mp3");
  ASSERT_FALSE(none.ok());
  EXPECT_EQ(none.error(), "speech response JSON did not include audio bytes");
  EXPECT_EQ(default_speech_title("   "), "TTS");
  EXPECT_EQ(default_speech_title("一二三四五六七八九十一二三四五六七八九十一二三四五六"),
            "一二三四五六七八九十一二三四五六七八九十一二三四");
  Json binding = speech_product_binding(Json{{"productBinding", {{"productId", "p1"}}}, {"projectId", "pr"}}).value();
  EXPECT_EQ(binding["versionId"], "p1__default____default__");
  EXPECT_EQ(binding["projectId"], "pr");
  EXPECT_FALSE(speech_product_binding(Json{{"productBinding", "p"}, {"productDetailBinding", {{"productId", "p"}}}}));
  Json nested =
      speech_product_binding(
          Json{{"metadata", {{"productDetailBinding", {{"productId", "p"}, {"market", "US"}, {"locale", "en"}}}}}})
          .value();
  EXPECT_EQ(nested["versionKey"], "US__en");
  EXPECT_EQ(nested["versionId"], "p__default__US__en");
}

TEST(BuiltinVoices, TheCatalogHoldsEveryVoice) {
  auto voices = builtin_voice_catalog();
  ASSERT_EQ(voices.size(), 327u);
  EXPECT_EQ(voices.front()["id"], "male-qn-qingse");
  EXPECT_EQ(voices.front()["name"], "青涩青年音色");
  EXPECT_EQ(voices.back()["voice_id"], "hindi_female_1_v2");
  EXPECT_EQ(voices.back()["title"], "News Anchor");
  std::set<std::string> ids;
  for (const Json& voice : voices) {
    EXPECT_EQ(voice["provider"], "minimax");
    EXPECT_EQ(voice["source"], "system");
    EXPECT_EQ(voice["status"], "ready");
    EXPECT_EQ(voice["systemVoice"], true);
    EXPECT_FALSE(voice.contains("index"));
    ids.insert(voice["id"]);
  }
  EXPECT_EQ(ids.size(), 327u);
  EXPECT_TRUE(ids.count("Cantonese_ProfessionalHost（F)"));
  EXPECT_TRUE(ids.count("French_Female_News Anchor"));
  auto odd = builtin_voice_catalog_of(
      R"({"voices":[{"voice_id":"  "},{"voice_id":3},{"voice_id":"a"},{"voice_id":"b","voice_name":"B","gender_hint":1}]})");
  ASSERT_EQ(odd.size(), 2u);
  EXPECT_EQ(odd[0]["name"], "a");
  EXPECT_EQ(odd[1]["gender_hint"], "");
  EXPECT_TRUE(builtin_voice_catalog_of(R"({"voices":{}})").empty());
  EXPECT_TRUE(builtin_voice_catalog_of("not json").empty());
}

// The gender hints of the catalog, language by language, and the rows whose
// hints are fixed: a hint comes only from a sign the voice gives ("unknown"
// elsewhere, as for the Cantonese host marked only "（F)").
TEST(BuiltinVoices, GenderHintsCountAsTheCatalogStates) {
  struct Language {
    const char* boost;
    const char* zh;
    const char* en;
    size_t first, last;
    int female, male, unknown;
  };
  const Language kLanguages[] = {
      {"Chinese", "中文 (普通话)", "Chinese (Mandarin)", 1, 58, 21, 29, 8},
      {"Chinese,Yue", "中文 (粤语)", "Chinese (Cantonese)", 59, 64, 3, 1, 2},
      {"English", "英文", "English", 65, 80, 6, 3, 7},
      {"Japanese", "日文", "Japanese", 81, 95, 5, 3, 7},
      {"Korean", "韩文", "Korean", 96, 144, 25, 11, 13},
      {"Spanish", "西班牙文", "Spanish", 145, 191, 14, 15, 18},
      {"Portuguese", "葡萄牙文", "Portuguese", 192, 264, 27, 17, 29},
      {"French", "法文", "French", 265, 270, 3, 3, 0},
      {"Indonesian", "印尼文", "Indonesian", 271, 279, 5, 4, 0},
      {"German", "德文", "German", 280, 282, 1, 2, 0},
      {"Russian", "俄文", "Russian", 283, 290, 4, 2, 2},
      {"Italian", "意大利文", "Italian", 291, 294, 0, 0, 4},
      {"Arabic", "阿拉伯文", "Arabic", 295, 296, 1, 0, 1},
      {"Turkish", "土耳其文", "Turkish", 297, 298, 1, 1, 0},
      {"Ukrainian", "乌克兰文", "Ukrainian", 299, 300, 1, 0, 1},
      {"Dutch", "荷兰文", "Dutch", 301, 302, 1, 1, 0},
      {"Vietnamese", "越南文", "Vietnamese", 303, 303, 1, 0, 0},
      {"Thai", "泰文", "Thai", 304, 307, 2, 2, 0},
      {"Polish", "波兰文", "Polish", 308, 311, 2, 2, 0},
      {"Romanian", "罗马尼亚文", "Romanian", 312, 315, 2, 2, 0},
      {"Greek", "希腊文", "Greek", 316, 318, 2, 1, 0},
      {"Czech", "捷克文", "Czech", 319, 321, 2, 1, 0},
      {"Finnish", "芬兰文", "Finnish", 322, 324, 1, 2, 0},
      {"Hindi", "印地文", "Hindi", 325, 327, 2, 1, 0},
  };
  auto voices = builtin_voice_catalog();
  ASSERT_EQ(voices.size(), 327u);
  std::map<std::string, int> totals;
  for (const Language& language : kLanguages) {
    std::map<std::string, int> counts;
    for (size_t index = language.first; index <= language.last; ++index) {
      const Json& voice = voices[index - 1];
      EXPECT_EQ(voice["languageBoost"], language.boost) << index;
      EXPECT_EQ(voice["languageZh"], language.zh) << index;
      EXPECT_EQ(voice["languageEn"], language.en) << index;
      ++counts[voice["genderHint"].get<std::string>()];
      ++totals[voice["genderHint"].get<std::string>()];
    }
    EXPECT_EQ(counts["female"], language.female) << language.boost;
    EXPECT_EQ(counts["male"], language.male) << language.boost;
    EXPECT_EQ(counts["unknown"], language.unknown) << language.boost;
  }
  EXPECT_EQ(totals, (std::map<std::string, int>{{"female", 132}, {"male", 103}, {"unknown", 92}}));

  const std::pair<size_t, const char*> kRows[] = {
      {1, "male"}, {9, "male"}, {59, "unknown"}, {266, "female"}, {327, "female"}};
  for (const auto& [index, hint] : kRows) {
    EXPECT_EQ(voices[index - 1]["genderHint"], hint) << index;
    EXPECT_EQ(voices[index - 1]["gender_hint"], hint) << index;
  }
  EXPECT_EQ(voices[58]["voice_id"], "Cantonese_ProfessionalHost（F)");
  EXPECT_EQ(voices[58]["name"], "专业女主持");
}

}  // namespace
}  // namespace zarvo

// The built-in voice catalog as the program ships it: a JSON file among its
// resources, read into the same records whole, and a file that cannot be used
// refused with an error naming it, never taken for an empty catalog.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/temp_env.h"
#include "voice/builtin_voice_document.h"
#include "voice/builtin_voices.h"

namespace zarvo {
namespace {

namespace fs = std::filesystem;

// The record of one catalog row, every member spelled out.
Json voice_row(const std::string& id, const std::string& name, const std::string& boost, const std::string& zh,
               const std::string& en, const std::string& gender) {
  return Json{{"id", id},
              {"value", id},
              {"voiceId", id},
              {"voice_id", id},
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

TEST(BuiltinVoiceFile, TheShippedFileHoldsTheWholeCatalog) {
  const fs::path file = builtin_voice_document_path();
  EXPECT_EQ(file.filename(), "builtin-voices.json");
  EXPECT_EQ(file.parent_path().filename(), "voices");
  auto read = read_builtin_voice_catalog(file);
  ASSERT_TRUE(read.ok()) << read.error();
  const std::vector<Json>& voices = *read;
  ASSERT_EQ(voices.size(), 327u);
  EXPECT_EQ(builtin_voice_catalog(), voices);

  struct Row {
    size_t index;
    Json record;
  };
  const Row kRows[] = {
      {1, voice_row("male-qn-qingse", "青涩青年音色", "Chinese", "中文 (普通话)", "Chinese (Mandarin)", "male")},
      {59, voice_row("Cantonese_ProfessionalHost（F)", "专业女主持", "Chinese,Yue", "中文 (粤语)",
                     "Chinese (Cantonese)", "unknown")},
      {266, voice_row("French_Female_News Anchor", "Patient Female Presenter", "French", "法文", "French", "female")},
      {327, voice_row("hindi_female_1_v2", "News Anchor", "Hindi", "印地文", "Hindi", "female")},
  };
  for (const Row& row : kRows) EXPECT_EQ(voices[row.index - 1], row.record) << row.index;

  // The first and the last id of each language's run, in catalog order.
  const std::pair<size_t, const char*> kEnds[] = {
      {58, "Chinese (Mandarin)_Soft_Girl"},
      {64, "Cantonese_KindWoman"},
      {65, "Santa_Claus"},
      {95, "Japanese_GracefulMaiden"},
      {96, "Korean_SweetGirl"},
      {191, "Spanish_ThoughtfulLady"},
      {192, "Portuguese_SentimentalLady"},
      {264, "Portuguese_DeterminedManager"},
      {303, "Vietnamese_kindhearted_girl"},
      {316, "greek_male_1a_v1"},
      {325, "hindi_male_1_v2"},
  };
  for (const auto& [index, id] : kEnds) EXPECT_EQ(voices[index - 1]["id"], id) << index;
}

TEST(BuiltinVoiceFile, AFileThatCannotBeUsedIsAnErrorNamingIt) {
  testing::TempEnv env;
  struct Case {
    const char* name;
    const char* content;  // null: no file; "/": a folder
    const char* words;
  };
  const Case kCases[] = {
      {"missing.json", nullptr, "内置音色目录文件不存在："},
      {"folder.json", "/", "无法读取内置音色目录文件："},
      {"empty.json", "", "内置音色目录文件不是有效的 JSON："},
      {"cut.json", R"({"voices": [{"voice_id": "a"})", "内置音色目录文件不是有效的 JSON："},
      {"no-voices.json", R"({"total": 1})", "内置音色目录文件缺少 \"voices\" 列表："},
      {"voices-object.json", R"({"voices": {}})", "内置音色目录文件缺少 \"voices\" 列表："},
      {"array.json", R"([{"voice_id": "a"}])", "内置音色目录文件缺少 \"voices\" 列表："},
  };
  for (const Case& c : kCases) {
    const fs::path file = env.root() / c.name;
    if (c.content && std::string(c.content) == "/") fs::create_directories(file);
    else if (c.content) testing::write_file(file, c.content);
    auto read = read_builtin_voice_catalog(file);
    ASSERT_FALSE(read.ok()) << c.name;
    EXPECT_EQ(read.error().rfind(c.words, 0), 0u) << read.error();
    EXPECT_NE(read.error().find(file.string()), std::string::npos) << read.error();
  }
  // A usable file with no usable entry is an empty catalog, not an error.
  const fs::path none = env.root() / "none.json";
  testing::write_file(none, R"({"voices": [{"voice_id": " "}, 7]})");
  auto read = read_builtin_voice_catalog(none);
  ASSERT_TRUE(read.ok()) << read.error();
  EXPECT_TRUE(read->empty());
}

}  // namespace
}  // namespace zarvo

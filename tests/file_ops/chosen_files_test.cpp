// A file chosen in a form's file chooser, kept in the workspace through
// "file:keep-chosen": the bytes as chosen, in the folder of its purpose, a
// name already there (a file or a planted link) answered with a fresh one and
// never written over, and refusals that write nothing (a text under a
// picture's or a sound's name among them).
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

#include "app_state/workspace.h"
#include "commands/dispatch.h"
#include "helpers/text_encodings.h"
#include "support/temp_env.h"
#include "support/test_app_state.h"
#include "support/test_pictures.h"

namespace zarvo {
namespace {

namespace fs = std::filesystem;

struct Home {
  testing::TempEnv env;
  std::unique_ptr<AppState> state = testing::make_test_app_state(env, Json::object());
  fs::path media() { return workspace_root(*state).value() / "media"; }
  Result<Json> keep(const std::string& purpose, const std::string& name, const std::string& bytes) {
    return dispatch_ipc_channel(*state, "file:keep-chosen",
                                Json{{"purpose", purpose}, {"fileName", name}, {"dataBase64", encode_base64(bytes)}});
  }
  std::set<std::string> files(const std::string& folder) {
    std::set<std::string> names;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(media() / folder, ec))
      names.insert(entry.path().filename().string());
    return names;
  }
};

TEST(ChosenFiles, AreKeptInTheirPurposesFolderUnderAFreshNameWhenTheNameIsTaken) {
  Home home;
  const std::string picture = testing::png_bytes(4, 3);
  auto first = home.keep("reference-image", "商品 图.PNG", picture);
  ASSERT_TRUE(first.ok()) << first.error();
  const fs::path kept = home.media() / "references" / (*first)["fileName"].get<std::string>();
  EXPECT_EQ((*first)["path"], kept.string());
  EXPECT_EQ((*first)["relativePath"], "media/references/" + (*first)["fileName"].get<std::string>());
  EXPECT_EQ(kept.extension(), ".png");
  EXPECT_EQ(testing::read_file(kept), picture);

  // The same name again, and a link planted under the next one: each keep
  // takes a name of its own, the earlier file and the link's target untouched.
  const fs::path target = home.env.home() / "elsewhere.txt";
  testing::write_file(target, "keep me");
  const std::string stem = kept.stem().string();
  fs::create_symlink(target, kept.parent_path() / (stem + "-1.png"));
  const std::string other = testing::png_bytes(2, 2);
  auto second = home.keep("reference-image", "商品 图.PNG", other);
  ASSERT_TRUE(second.ok()) << second.error();
  EXPECT_EQ((*second)["fileName"], stem + "-2.png");
  EXPECT_EQ(testing::read_file(kept), picture);
  EXPECT_EQ(testing::read_file(kept.parent_path() / (stem + "-2.png")), other);
  EXPECT_EQ(testing::read_file(target), "keep me");

  // A voice sample goes where the recorder keeps its samples.
  const std::string m4a = std::string(
                              "\0\0\0\x18"
                              "ftypM4A \0\0\0\0M4A mp42isom",
                              24) +
                          "sound";
  auto sample = home.keep("voice-sample", "../../我的声音.m4a", m4a);
  ASSERT_TRUE(sample.ok()) << sample.error();
  EXPECT_EQ(home.files("voice-samples"), (std::set<std::string>{(*sample)["fileName"].get<std::string>()}));
  EXPECT_EQ(fs::path((*sample)["path"].get<std::string>()).parent_path(), home.media() / "voice-samples");
}

TEST(ChosenFiles, RefusalsSayWhyInChineseAndWriteNothing) {
  Home home;
  struct Case {
    std::string purpose, name, bytes, error;
  };
  const std::vector<Case> cases = {
      {"reference-image", "notes.txt", "text", "参考图只能是 png、jpg、jpeg、webp、gif、bmp 文件"},
      {"voice-sample", "clip.png", "bytes", "声音样本只能是 wav、mp3、m4a、aac、ogg、opus、flac、webm、mp4、mov 文件"},
      {"reference-image", "empty.png", "", "所选文件是空的"},
      {"avatar", "face.png", "bytes", "无法保存所选文件：不知道文件的用途"},
      // A text under a picture's or a sound's name is neither.
      {"reference-image", "poem.png", "I am a language model and cannot draw.",
       "所选文件的内容不是参考图支持的 png、jpg、jpeg、webp、gif、bmp 格式"},
      {"voice-sample", "voice.wav", "RIFF is only a word here",
       "所选文件的内容不是声音样本支持的 wav、mp3、m4a、aac、ogg、opus、flac、webm、mp4、mov 格式"},
  };
  for (const Case& c : cases) {
    auto kept = home.keep(c.purpose, c.name, c.bytes);
    ASSERT_FALSE(kept.ok()) << c.name;
    EXPECT_EQ(kept.error(), c.error) << c.name;
  }
  auto broken =
      dispatch_ipc_channel(*home.state, "file:keep-chosen",
                           Json{{"purpose", "reference-image"}, {"fileName", "a.png"}, {"dataBase64", "@@@"}});
  ASSERT_FALSE(broken.ok());
  EXPECT_EQ(broken.error().rfind("所选文件无法读取：", 0), 0u) << broken.error();
  EXPECT_TRUE(home.files("references").empty());
  EXPECT_TRUE(home.files("voice-samples").empty());
}

}  // namespace
}  // namespace zarvo

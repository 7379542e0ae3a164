// "youtube:save-note": the payload read by keys or by position with the
// reader's own texts; a readable payload reaches the knowledge ingest, which
// is not part of this build.
#include <gtest/gtest.h>

#include <string>

#include "commands/workspace_data/workspace_data_channels.h"
#include "knowledge/youtube_save_payload_record.h"
#include "support/temp_env.h"
#include "support/test_app_state.h"

namespace zarvo {
namespace {

TEST(YoutubeSavePayload, ReadByKeysOrPosition) {
  auto keyed =
      read_record_value<YoutubeSavePayload>(Json{{"videoId", "v"}, {"videoUrl", ""}, {"title", " t "}, {"extra", 1}});
  ASSERT_TRUE(keyed.ok()) << keyed.error();
  EXPECT_EQ(keyed->title, " t ");  // read as it comes
  EXPECT_FALSE(keyed->description.has_value());
  EXPECT_FALSE(keyed->thumbnail_url.has_value());

  auto positional = read_record_value<YoutubeSavePayload>(Json{"v", "u", "t", nullptr, "th"});
  ASSERT_TRUE(positional.ok()) << positional.error();
  EXPECT_EQ(positional->thumbnail_url, "th");
}

TEST(YoutubeSavePayload, ChannelRefusesUnreadablePayloadsWithTheReaderText) {
  testing::TempEnv env;
  auto state = testing::make_test_app_state(env, Json::object());
  const std::string prefix = "YouTube note payload 无效: ";
  struct Case {
    Json payload;
    std::string reason;
  };
  const Case cases[] = {
      {Json{{"video_id", "v"}, {"videoUrl", "u"}, {"title", "t"}}, "missing field `videoId`"},
      {Json{{"videoId", 5}, {"videoUrl", "u"}, {"title", "t"}}, "invalid type: integer `5`, expected a string"},
      {Json("https://youtu.be/x"), "invalid type: string \"https://youtu.be/x\", expected struct YoutubeSavePayload"},
      {Json{"v", "u", "t", nullptr}, "invalid length 4, expected struct YoutubeSavePayload with 5 elements"},
      {Json{"v", "u", "t", nullptr, nullptr, "x"}, "invalid length 6, expected fewer elements in array"},
  };
  for (const Case& c : cases) {
    auto answer = youtube_save_note(*state, c.payload);
    ASSERT_FALSE(answer.ok()) << c.payload.dump();
    EXPECT_EQ(answer.error(), prefix + c.reason) << c.payload.dump();
  }
  auto blank_title = youtube_save_note(*state, Json{"v", "https://youtu.be/v", " ", nullptr, nullptr});
  ASSERT_FALSE(blank_title.ok());
  EXPECT_EQ(blank_title.error(), "youtube-video 缺少 content.title");
}

}  // namespace
}  // namespace zarvo

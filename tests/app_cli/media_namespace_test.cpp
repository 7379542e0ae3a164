// The media namespace over the recording chain: what each verb sends, the
// refusals before any channel, the asset lookup, the stand-in media actions
// and the VideoRetalk request with its wait rule and follow-up.
#include <gtest/gtest.h>

#include "app_cli/namespace_fixture.h"
#include "helpers/text_paths.h"
#include "support/recording_sink.h"
#include "tools/app_cli/app_cli_help.h"
#include "tools/app_cli/media_namespace.h"

namespace zarvo::testing {
namespace {

class MediaNamespace : public RecordingNamespace {
 protected:
  Result<Json> answer(std::string_view channel, const Json& payload) override {
    if (channel == "media:list" && list_error) return Error{"list failed"};
    if (channel == "media:list") return Json{{"assets", {{{"id", "a-1"}, {"title", "t"}}}}};
    if (channel == "generation:submit-video") return Json{{"jobId", "j-1"}};
    return RecordingNamespace::answer(channel, payload);
  }
  Result<Json> run_in(const std::string& command, const Json& payload, std::optional<std::string> session) {
    InteractiveToolContext ctx{*state, "chat", std::move(session), std::string("call-3")};
    return dispatch_app_cli_domain(ctx, command, payload);
  }
  Json last_payload() const { return parse_json_value(sent.back().substr(sent.back().find(' ') + 1)).value(); }
  bool list_error = false;
};

TEST_F(MediaNamespace, VerbsSendTheirChannel) {
  EXPECT_EQ(run("media").value(), app_cli_help("media"));
  const SendCase sends[] = {
      {"media delete --id a-1", nullptr, R"(media:delete {"assetId":"a-1"})"},
      {"media delete a-2", nullptr, R"(media:delete {"assetId":"a-2"})"},
      {"media update --id a-1 --title x", Json{{"title", "y"}}, R"(media:update {"id":"a-1","title":"y"})"},
      {"media bind --id a-1", nullptr, R"(media:bind {"id":"a-1"})"},
      {"media status --job-id 7", nullptr, R"(generation:get-job {"jobId":"7"})"},
      {"media progress", Json{{"jobId", "  "}, {"id", "p"}}, R"(generation:get-job {"jobId":"p"})"},
      {"media job-get j", nullptr, R"(generation:get-job {"jobId":"j"})"},
      {"media jobs", Json{{"status", "running"}}, R"(generation:list-jobs {"status":"running"})"},
      {"media generation-jobs --limit 3", nullptr, R"(generation:list-jobs null)"},
  };
  expect_sends(sends);
  sent.clear();
  ASSERT_TRUE(run("media list --limit 5").ok());
  EXPECT_EQ(sent, (std::vector<std::string>{"media:list {}"}));

  const RefusalCase refusals[] = {
      {"media get", nullptr, "media get requires --id"},
      {"media delete", Json{{"assetId", "a-1"}}, "media delete requires --asset-id"},
      {"media job", Json{{"jobId", " "}}, "media job status requires jobId"},
      {"media frobnicate", nullptr, "unsupported media action: frobnicate"},
      {"media List", nullptr, "unsupported media action: List"},
      {"media frobnicate --", nullptr, "invalid empty option"},
      {"media edit --intent-summary trim", nullptr, "media.edit requires sourcePath"},
      {"media transcribe --lang zh", nullptr, "media.transcribe requires sourcePath"},
  };
  expect_refused(refusals);
}

TEST_F(MediaNamespace, GetFindsTheAsset) {
  EXPECT_EQ(run("media get a-1").value(), (Json{{"asset", {{"id", "a-1"}, {"title", "t"}}}, {"success", true}}));
  EXPECT_EQ(run("media get --asset-id zz").value(), (Json{{"asset", nullptr}, {"success", false}}));
  list_error = true;
  EXPECT_EQ(run("media get a-1").error(), "list failed");
}

TEST_F(MediaNamespace, VideoRetalk) {
  ScopedRecordingSink sink;
  sent.clear();
  ASSERT_TRUE(run_in("media retalk --video-url V --audio-url A --duration-seconds 5 --video-extension off",
                     Json{{"model", "m"}, {"source", "upload"}}, "s1")
                  .ok());
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].rfind("video-gen:generate ", 0), 0u);
  Json request = last_payload();
  EXPECT_EQ(request["model"], "videoretalk");
  EXPECT_EQ(request["generationMode"], "video-retalk");
  EXPECT_EQ(request["source"], "upload");
  EXPECT_EQ(request["input"], (Json{{"audio_url", "A"}, {"video_url", "V"}}));
  EXPECT_EQ(request["durationSeconds"], "5");
  EXPECT_EQ(request["videoExtension"], false);
  EXPECT_EQ(request["toolName"], "workflow");
  std::string events;
  for (const auto& e : sink->named("runtime:event")) events += e.payload_text;
  EXPECT_NE(events.find("VideoRetalk 任务已提交，正在等待生成视频完成。"), std::string::npos);

  auto background = run_in("media video-retalk", Json{{"waitForCompletion", "no"}}, "s1");
  ASSERT_TRUE(background.ok());
  EXPECT_EQ(sent.back().rfind("generation:submit-video ", 0), 0u);
  EXPECT_EQ(last_payload()["source"], "tool");
  EXPECT_EQ(background.value()["jobId"], "j-1");
  EXPECT_EQ(background.value()["followUp"]["taskType"], "media-followup");
  EXPECT_EQ(background.value()["followUp"]["status"], "running");
  background = run_in("media videoretalk", nullptr, std::nullopt);
  EXPECT_EQ(background.value(), (Json{{"jobId", "j-1"}}));
}

TEST_F(MediaNamespace, ProgressOnlyWithACallIdAndText) {
  ScopedRecordingSink sink;
  InteractiveToolContext with_id{*state, "chat", std::string("s1"), std::string("c")};
  InteractiveToolContext without{*state, "chat", std::string("s1"), std::nullopt};
  report_workflow_progress(with_id, "   ");
  report_workflow_progress(without, "text");
  EXPECT_TRUE(sink->named("runtime:event").empty());
  report_workflow_progress(with_id, "  half done ");
  ASSERT_EQ(sink->named("runtime:event").size(), 1u);
  EXPECT_NE(sink->named("runtime:event")[0].payload_text.find("\"half done\""), std::string::npos);
}

}  // namespace
}  // namespace zarvo::testing

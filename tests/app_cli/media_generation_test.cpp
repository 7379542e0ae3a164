// The generation requests of the image and video commands: the request
// builder's options and fallbacks, the storyboard reader, the image guards
// with their preflight, and the video request with its execution prompt, all
// over the recording chain.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "app_state/app_store.h"
#include "app_state/store_access.h"
#include "app_state/workspace.h"
#include "support/recording_sink.h"
#include "app_cli/namespace_fixture.h"
#include "helpers/text_paths.h"
#include "records/skill_records.h"
#include "tools/app_cli/image_generate.h"
#include "tools/app_cli/media_generation_request.h"
#include "tools/app_cli/storyboard_beats.h"
#include "tools/app_cli/video_generate.h"

namespace zarvo::testing {
namespace {

ParsedCliOptions parsed(std::vector<std::string> words) {
  auto options = parse_cli_options(words);
  EXPECT_TRUE(options.ok());
  return options.value();
}

Json error_object(const Result<Json>& r) {
  EXPECT_FALSE(r.ok());
  auto parsed = parse_json_value(r.error());
  return parsed ? *parsed : Json();
}

TEST(GenerationRequest, OptionsAndFallbacks) {
  struct Case {
    std::vector<std::string> words;
    Json payload;
    Json expected;  // the members checked, null meaning absent
  };
  const Case cases[] = {
      {{"a", "red", "fox", "--quality", "high"}, nullptr, {{"prompt", "a red fox"}, {"quality", "high"}}},
      {{"--prompt", "   ", "words"}, {{"prompt", "keep"}}, {{"prompt", "keep"}}},
      {{"--title", "  "}, {{"title", "payload"}}, {{"title", "payload"}}},
      {{"--count", "2.5"}, nullptr, {{"count", nullptr}}},
      {{"--duration", "2.5", "--seconds", "4"}, nullptr, {{"durationSeconds", 4}}},
      {{"--duration", "2.5"}, {{"duration", 2.5}, {"seconds", 6}}, {{"durationSeconds", 6}}},
      {{}, {{"duration", " +8 "}}, {{"durationSeconds", 8}}},
      {{}, {{"duration", "8s"}}, {{"durationSeconds", nullptr}}},
      {{"--reference-images", "a.png,, b.png , c.png  "}, nullptr, {{"referenceImages", {"a.png", "b.png", "c.png"}}}},
      {{"--images", ",,"}, nullptr, {{"referenceImages", Json::array()}}},
      {{"--reference-images", "3"}, {{"images", {"x"}}}, {{"referenceImages", {"x"}}}},
      {{}, {{"images", "x.png"}}, {{"referenceImages", "x.png"}}},
      {{}, {{"images", {"x"}}, {"referenceImages", {"y"}}}, {{"referenceImages", {"y"}}}},
      {{"--audio"}, nullptr, {{"generateAudio", true}}},
      {{"--audio", "off"}, nullptr, {{"generateAudio", false}}},
      {{"--audio", "maybe"}, {{"generateAudio", "kept"}}, {{"generateAudio", "kept"}}},
      {{"--size", "2K"}, nullptr, {{"size", "2K"}, {"resolution", "2K"}}},
      {{}, {{"ratio", "小红书竖版海报"}}, {{"aspectRatio", "3:4"}}},
      {{"--aspect-ratio", "SQUARE"}, nullptr, {{"aspectRatio", "1:1"}}},
      {{}, {{"aspectRatio", " 9 ： 16 "}}, {{"aspectRatio", "9:16"}}},
      {{}, {{"aspectRatio", "vertical card"}}, {{"aspectRatio", "3:4"}}},
      {{}, {{"aspectRatio", "21:9"}}, {{"aspectRatio", "21:9"}}},
      {{}, {{"mode", "  continuation "}}, {{"generationMode", "continuation"}}},
      {{"--mode", "first-last-frame"}, nullptr, {{"generationMode", "first-last-frame"}}},
      {{}, {{"videoProjectId", nullptr}}, {{"projectId", nullptr}}},
      {{}, {{"video-project-id", 7}}, {{"projectId", 7}}},
      {{"--subject-ids", "a, b"}, nullptr, {{"subjectIds", {"a", "b"}}}},
  };
  for (const Case& c : cases) {
    Json request = build_media_generation_request(parsed(c.words), c.payload);
    std::string label = json_compact_text(Json(c.words)) + " " + c.payload.dump();
    for (const auto& [key, value] : c.expected.items()) {
      if (value.is_null() && key != "projectId") {
        EXPECT_FALSE(request.contains(key)) << label << " " << key;
      } else {
        ASSERT_TRUE(request.contains(key)) << label << " " << key;
        EXPECT_EQ(request[key], value) << label << " " << key;
      }
    }
  }
  EXPECT_EQ(build_media_generation_request(parsed({}), "text"), Json::object());
  // Option values that keep their blanks (a structured form's) are stored as written.
  ParsedCliOptions spaced;
  spaced.options["title"] = " spaced ";
  EXPECT_EQ(build_media_generation_request(spaced, nullptr)["title"], " spaced ");
}

TEST(GenerationRequest, DedupeAndPlanPrompt) {
  EXPECT_EQ(dedupe_texts_limit({"a", "b", "a", "c", "d", "e"}, 4), (std::vector<std::string>{"a", "b", "c", "d"}));
  EXPECT_EQ(
      compose_plan_item_prompt("  group   brief ", std::nullopt, {"", "second  picture", " "}, 1, 3),
      "整组创意任务：group brief\n这是同一组连续视觉中的第 2/3 张图片。\n本张画面目标：second picture\n"
      "跨图一致性要求：保持同一主体身份、服装与材质逻辑、色彩系统、光线方向、镜头语言和画面完成度，不要把这一张单独做成另一套风格。");
  EXPECT_EQ(
      compose_plan_item_prompt("", std::string("warm film"), {"T", "p", "c"}, 0, 1),
      "这是同一组连续视觉中的第 1/1 张图片。\n本张标题：T\n本张画面目标：p\n本张文案细节：c\n全组统一风格锚点：warm film\n"
      "跨图一致性要求：保持同一主体身份、服装与材质逻辑、色彩系统、光线方向、镜头语言和画面完成度，不要把这一张单独做成另一套风格。");
}

TEST(Storyboard, ColumnsAndTables) {
  struct Column {
    const char* cell;
    std::optional<std::string> kind;
  };
  const Column columns[] = {{"Time", "time"},
                            {"Visual", "picture"},
                            {"Audio", "sound"},
                            {"Camera", "shot"},
                            {"#", std::nullopt},
                            {"Timeline", "time"},
                            {"Visual / Sound", "picture"},
                            {"镜头时间", "time"},
                            {" 景别 ", "shot"}};
  for (const Column& c : columns) EXPECT_EQ(classify_storyboard_column(c.cell), c.kind) << c.cell;

  auto beats = parse_storyboard_table(
      "intro\n| 时间 | 画面 | 声音 | 景别 |\n|---|---|---|---|\n| 0-3s | 海浪<br>日出 |  | 远景 |\r\n"
      "| 3-6s | `  close ` | 音乐 | 特写 |\n| | skipped | x | y |\n| 6-8s | short |\n"
      "| 8-9s | wide | a | b | extra |\n\n| Time | Visual | Audio | Camera |\n| :-: | :- | - | - |\n| 9-10s | last | | |\n");
  ASSERT_EQ(beats.size(), 5u);
  EXPECT_EQ(beats[0].picture, "海浪 / 日出");
  EXPECT_EQ(beats[0].sound, "未指定");
  EXPECT_EQ(beats[1].picture, " close ");
  EXPECT_EQ(beats[2].time, "8-9s");
  EXPECT_EQ(beats[3].time, "Time");  // a later table's header reads as data
  EXPECT_EQ(beats[4].picture, "last");

  EXPECT_TRUE(parse_storyboard_table("| Time (s) | Visual | Dialogue |\n|--|--|--|\n| 1 | a | b |").empty());
  EXPECT_EQ(parse_storyboard_table("| Time (s) | Visual | Audio | Camera |\n| 1 | a | b | c |").size(), 1u);

  Json request = {{"storyboardShots", {"text", {{"time", "0-2s"}, {"visual", "cup"}}}}};
  beats = storyboard_beats_for_request(request);
  ASSERT_EQ(beats.size(), 1u);
  EXPECT_EQ(beats[0].sound, "未指定");
  EXPECT_EQ(beats[0].shot, "未指定");
  request = {{"storyboard", {{"time", "1s"}}}, {"storyboardMarkdown", "| 时间 | 画面 |\n| 1s | b |"}};
  EXPECT_EQ(storyboard_beats_for_request(request).size(), 1u);
  // The first present key decides a field even when its value is unusable.
  EXPECT_FALSE(storyboard_shot_from_object({{"time", 3}, {"Time", "1s"}, {"picture", "p"}}));

  Json project = {
      {"project", {{"scriptApproval", {{"status", "Confirmed"}}}, {"scriptBody", "| 时间 | 画面 |\n| 1s | a |"}}}};
  EXPECT_TRUE(storyboard_beats_for_request(Json{{"prompt", "x"}}, &project).empty());
  project["project"]["scriptApproval"]["status"] = "confirmed";
  EXPECT_EQ(storyboard_beats_for_request(Json{{"prompt", "x"}}, &project).size(), 1u);

  EXPECT_EQ(beat_time_numbers("00:03-00:06"), (std::vector<double>{0, 3, 0, 6}));
  EXPECT_EQ(beat_time_numbers("1.5s"), (std::vector<double>{1.5}));
  EXPECT_EQ(beat_time_numbers(". 1..2 4"), (std::vector<double>{4}));
}

class ImageGenerate : public RecordingNamespace {
 protected:
  Result<Json> generate(const Json& payload, std::optional<std::string> session = "s1",
                        std::vector<std::string> words = {}) {
    InteractiveToolContext ctx{*state, "chat", std::move(session), std::string("call-1")};
    return app_cli_image_generate(ctx, parsed(std::move(words)), payload);
  }
  void add_director() {
    ASSERT_TRUE(change_store(*state, [](AppStore& store) {
                  store.skills.push_back(SkillRecord{"image-director", "plans image sets", "", "body", {}, {}, {}});
                  return true;
                }).value_or(false));
  }
  Result<Json> answer(std::string_view channel, const Json& payload) override {
    if (channel == "generation:submit-image" && job_id) return Json{{"jobId", *job_id}};
    return RecordingNamespace::answer(channel, payload);
  }
  std::optional<std::string> job_id;
  Json plan3 = Json::array({{{"title", "A"}, {"prompt", "one"}},
                            {{"name", "B"}, {"visual", "two"}},
                            {{"label", "C"}, {"goal", "three"}, {"caption", "c"}}});
};

TEST_F(ImageGenerate, GuardsInOrderWithPreflight) {
  add_director();
  ScopedRecordingSink sink;
  Json error = error_object(generate({{"prompt", "set"}, {"count", 3}}));
  EXPECT_EQ(error["error"]["code"], "IMAGE_PLAN_REQUIRED");
  EXPECT_EQ(error["error"]["details"]["required"], (Json{"planConfirmed", "sharedStyleGuide", "imagePlanItems"}));
  EXPECT_EQ(error["error"]["details"]["count"], 3);
  EXPECT_EQ(error["error"]["details"]["hint"],
            "先输出多图顺序表、统一风格锚点，并等待用户确认；确认后再调用 image.generate。");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0], R"(skills:invoke {"name":"image-director","runtimeMode":"chat","sessionId":"s1"})");
  std::string events;
  for (const auto& e : sink->named("runtime:event")) events += e.payload_text + "\n";
  EXPECT_NE(events.find("tool-call-"), std::string::npos);
  EXPECT_NE(events.find("Preflight skill activation before multi-image generation"), std::string::npos);
  EXPECT_NE(events.find("chat.skill_activated"), std::string::npos);
  EXPECT_NE(events.find("host.multi-image-preflight"), std::string::npos);

  sent.clear();
  error = error_object(generate({{"count", 3}, {"imagePlanItems", plan3}}));
  EXPECT_EQ(error["error"]["code"], "IMAGE_STYLE_GUIDE_REQUIRED");
  error = error_object(generate({{"count", 3}, {"imagePlanItems", plan3}, {"sharedStyleGuide", "warm"}}));
  EXPECT_EQ(error["error"]["code"], "IMAGE_PLAN_CONFIRMATION_REQUIRED");
  EXPECT_EQ(error["error"]["details"]["count"], 3);
  for (const std::string& s : sent) EXPECT_EQ(s.rfind("skills:invoke", 0), 0u) << s;

  sent.clear();
  auto ok =
      generate({{"imagePlanItems", plan3}, {"sharedStyleGuide", "warm"}, {"planConfirmed", "yes"}, {"model", "m"}});
  ASSERT_TRUE(ok.ok()) << ok.error();
  ASSERT_EQ(sent.size(), 2u);
  ASSERT_EQ(sent[1].rfind("generation:submit-image ", 0), 0u);
  Json request = parse_json_value(sent[1].substr(sent[1].find(' ') + 1)).value();
  EXPECT_EQ(request["count"], 3);
  EXPECT_FALSE(request.contains("model"));
  EXPECT_EQ(request["imagePlanItems"][2]["copy"], "c");
  EXPECT_EQ(request["imagePlanItems"][1]["title"], "B");
  EXPECT_NE(request["imagePlanItems"][0]["compiledPrompt"].get<std::string>().find("全组统一风格锚点：warm"),
            std::string::npos);
  EXPECT_EQ(request["toolName"], "workflow");
  EXPECT_EQ(request["source"], "tool");
}

TEST_F(ImageGenerate, AgentModeNeverAsksForConfirmation) {
  ASSERT_TRUE(add_chat_session(
      *state, "auto",
      Json{{"contextType", "generation-agent"}, {"executionMode", " auto "}, {"requiresHumanApproval", "true"}}));
  Json error = error_object(generate({{"count", 2}}, "auto"));
  EXPECT_EQ(error["error"]["details"]["required"], (Json{"sharedStyleGuide", "imagePlanItems"}));
  error = error_object(generate({{"count", 2}, {"imagePlanItems", plan3}}, "auto"));
  EXPECT_EQ(error["error"]["code"], "IMAGE_STYLE_GUIDE_REQUIRED");
  EXPECT_EQ(error["error"]["details"]["hint"], "Agent 模式可自动执行；为整组图片补一份统一风格锚点，再直接继续生成。");
  EXPECT_TRUE(generate({{"imagePlanItems", plan3}, {"sharedStyleGuide", "s"}}, "auto").ok());
  // No director skill: nothing but the submission is sent.
  EXPECT_EQ(sent.size(), 1u);
}

TEST_F(ImageGenerate, CountsPlansAndFollowUps) {
  // Outside a session: no guards, background unless waiting.
  ASSERT_TRUE(generate({{"count", 3}}, std::nullopt).ok());
  EXPECT_EQ(sent.back().rfind("generation:submit-image ", 0), 0u);
  ASSERT_TRUE(generate({{"waitForCompletion", true}}, std::nullopt).ok());
  EXPECT_EQ(sent.back().rfind("image-gen:generate ", 0), 0u);

  struct Count {
    Json count;
    Json sent_count;
  };
  for (const Count& c : {Count{9, 6}, Count{0, 0}, Count{-2, -2}}) {
    sent.clear();
    ASSERT_TRUE(generate({{"count", c.count}}, std::nullopt).ok());
    Json request = parse_json_value(sent[0].substr(sent[0].find(' ') + 1)).value();
    EXPECT_EQ(request["count"], c.sent_count) << c.count;
  }

  Json plan8 = Json::array();
  for (int i = 0; i < 8; ++i) plan8.push_back({{"prompt", "p" + std::to_string(i)}});
  job_id = "job-1";
  sent.clear();
  auto r = generate({{"imagePlanItems", Json::array({"skip", {{"caption", "only"}}})}});
  Json error = error_object(r);
  EXPECT_EQ(error["error"]["code"], "IMAGE_PLAN_ITEM_PROMPT_REQUIRED");
  EXPECT_EQ(error["error"]["details"], (Json{{"index", 0}, {"title", ""}}));

  auto many = generate({{"imagePlanItems", plan8}, {"sharedStyleGuide", "s"}, {"planConfirmed", true}});
  ASSERT_TRUE(many.ok()) << many.error();
  EXPECT_EQ(many.value()["submitted"], (Json{{"jobId", "job-1"}}));
  // The job's results reach the chat through a follow-up task.
  EXPECT_EQ(many.value()["followUp"]["taskType"], "media-followup");
  EXPECT_EQ(many.value()["followUp"]["jobId"], "job-1");
  EXPECT_EQ(many.value()["followUp"]["expectedCount"], 6);
  Json request = parse_json_value(sent.back().substr(sent.back().find(' ') + 1)).value();
  EXPECT_EQ(request["count"], 8);
  EXPECT_EQ(request["imagePlanItems"].size(), 8u);
  EXPECT_EQ(request["ownerSessionId"], "s1");

  job_id.reset();
  auto plain = generate({{"imagePlanItems", plan8}, {"sharedStyleGuide", "s"}, {"planConfirmed", 1}});
  ASSERT_TRUE(plain.ok());
  EXPECT_EQ(plain.value(), (Json{{"answer", "generation:submit-image"}}));
}

TEST_F(ImageGenerate, SessionDefaultsAndReferences) {
  sent.clear();
  ASSERT_TRUE(generate({{"resolution", 2048}, {"model", "x"}}, "s1", {"--model", "y"}).ok());
  Json request = parse_json_value(sent[0].substr(sent[0].find(' ') + 1)).value();
  EXPECT_EQ(sent[0].rfind("image-gen:generate ", 0), 0u);
  EXPECT_EQ(request["quality"], "low");
  EXPECT_EQ(request["resolution"], "1K");
  EXPECT_FALSE(request.contains("model"));
  sent.clear();
  ASSERT_TRUE(generate({{"quality", "high"}, {"imageResolution", "2K"}}).ok());
  request = parse_json_value(sent[0].substr(sent[0].find(' ') + 1)).value();
  EXPECT_EQ(request["quality"], "high");
  EXPECT_FALSE(request.contains("resolution"));

  const std::string urls[] = {"https://h/1.png", "https://h/2.png", "https://h/1.png",
                              "https://h/3.png", "https://h/4.png", "https://h/5.png"};
  sent.clear();
  ASSERT_TRUE(generate({{"referenceImages", urls}}, std::nullopt).ok());
  request = parse_json_value(sent[0].substr(sent[0].find(' ') + 1)).value();
  EXPECT_EQ(request["referenceImages"], (Json{"https://h/1.png", "https://h/2.png", "https://h/3.png"}));
  EXPECT_EQ(request["generationMode"], "reference-guided");
}

TEST_F(ImageGenerate, LocalReferencesOutsideTheWorkspaceAreRefused) {
  namespace fs = std::filesystem;
  fs::path root = workspace_root(*state).value();
  fs::create_directories(root);
  std::ofstream(root / "in.png") << "png";
  fs::path outside = env.home() / "secret.png";
  std::ofstream(outside) << "x";
  fs::create_directories(root / "links");
  fs::create_symlink(outside, root / "links" / "out.png");
  for (const std::string& bad :
       {outside.string(), (root / "../secret.png").string(), (root / "links/out.png").string()}) {
    sent.clear();
    auto r = generate({{"referenceImages", {bad}}}, std::nullopt);
    ASSERT_FALSE(r.ok()) << bad;
    EXPECT_EQ(r.error(), "reference file is outside the workspace: " + bad);
    EXPECT_TRUE(sent.empty());
  }
  EXPECT_TRUE(
      generate({{"referenceImages", {(root / "in.png").string(), "data:image/png;base64,AA"}}}, std::nullopt).ok());
}

class VideoGenerate : public RecordingNamespace {
 protected:
  Result<Json> generate(const Json& payload, std::vector<std::string> words = {},
                        std::optional<std::string> session = "s1") {
    InteractiveToolContext ctx{*state, "chat", std::move(session), std::string("call-9")};
    return app_cli_video_generate(ctx, parsed(std::move(words)), payload);
  }
  Result<Json> answer(std::string_view channel, const Json& payload) override {
    if (channel == "manuscripts:list") return tree;
    if (channel == "generation:submit-video" && job) return Json{{"jobId", "j"}};
    return RecordingNamespace::answer(channel, payload);
  }
  Json last_request() const {
    for (auto it = sent.rbegin(); it != sent.rend(); ++it)
      if (it->rfind("video-gen:", 0) == 0 || it->rfind("generation:", 0) == 0)
        return parse_json_value(it->substr(it->find(' ') + 1)).value();
    return nullptr;
  }
  Json tree = Json::array();
  bool job = false;
};

TEST_F(VideoGenerate, ProjectLocators) {
  struct Case {
    Json tree;
    std::vector<std::string> words;
    Json payload;
    std::optional<std::string> path;
    bool lists;
  };
  Json folder = {{"path", "video"},
                 {"isDirectory", true},
                 {"draftType", "video"},
                 {"children", {{{"path", "campaign/teaser"}, {"draftType", "video"}}}}};
  const Case cases[] = {
      {Json::array(), {}, {{"videoProjectId", "launch-teaser"}}, "video/launch-teaser", true},
      {Json::array(), {"--path", "video\\launch-teaser.md"}, nullptr, "video/launch-teaser", false},
      {Json::array({folder}), {}, {{"projectId", "teaser"}}, "campaign/teaser", true},
      {Json::array({{{"path", "a/teaser"}, {"draftType", "video"}}, {{"path", "b/teaser"}, {"draftType", "video"}}}),
       {},
       {{"path", "teaser"}},
       "video/teaser",
       true},
      {Json::array(), {"--path", "   "}, {{"videoProjectId", "x"}}, std::nullopt, false},
  };
  for (const Case& c : cases) {
    tree = c.tree;
    sent.clear();
    ASSERT_TRUE(generate(c.payload, c.words).ok());
    EXPECT_EQ(sent.size(), c.lists ? 2u : 1u) << c.payload;
    Json request = last_request();
    if (c.path) EXPECT_EQ(request["videoProjectPath"], *c.path) << c.payload;
    else EXPECT_FALSE(request.contains("videoProjectPath"));
  }
}

TEST_F(VideoGenerate, DurationSoundAndPrompt) {
  const std::string table =
      "| 时间 | 画面 | 声音 | 景别 |\n|--|--|--|--|\n| 0-3s | 海边 | 静音 | 远景 |\n| 3-6.5s | 杯子 |  Silent  | 特写 |";
  ASSERT_TRUE(generate({{"storyboard", table}, {"aspectRatio", "9:16"}}).ok());
  Json request = last_request();
  EXPECT_EQ(request["durationSeconds"], 7);
  EXPECT_FALSE(request.contains("generateAudio"));
  EXPECT_EQ(request["prompt"],
            "Execution spec: single video, 7 seconds, aspect ratio 9:16, mode text-to-video.\n\n"
            "Approved storyboard beats:\n"
            "Beat 1 (0-3s): Picture: 海边; Sound: 静音; Shot: 远景.\n"
            "Beat 2 (3-6.5s): Picture: 杯子; Sound: Silent; Shot: 特写.\n\n"
            "Execution requirements:\n"
            "- Follow the beat order exactly; do not collapse the storyboard into one generic summary.\n"
            "- Preserve the same main character identity, product shape, and prop continuity across all beats.\n"
            "- Keep framing, camera movement, and action progression aligned with the approved 9:16 storyboard.");

  ASSERT_TRUE(generate({{"storyboardShots", {{{"time", "1s"}, {"picture", "p"}, {"sound", "waves"}}}},
                        {"durationSeconds", nullptr},
                        {"prompt", "  a   calm\nbrief "},
                        {"referenceImages", {"https://h/a.png"}}})
                  .ok());
  request = last_request();
  EXPECT_TRUE(request["durationSeconds"].is_null());
  EXPECT_EQ(request["generateAudio"], true);
  EXPECT_EQ(request["generationMode"], "reference-guided");
  EXPECT_EQ(
      request["prompt"],
      "Image 1: reference-guided visual anchor\n"
      "Audio generation: create native background music, ambience, or simple sound design from the approved Sound beats.\n\n"
      "Creative brief: a calm brief\n\n"
      "Execution spec: single video, 8 seconds, aspect ratio 16:9, mode reference-guided.\n\n"
      "Approved storyboard beats:\nBeat 1 (1s): Picture: p; Sound: waves; Shot: 未指定.\n\n"
      "Execution requirements:\n"
      "- Follow the beat order exactly; do not collapse the storyboard into one generic summary.\n"
      "- Preserve the same main character identity, product shape, and prop continuity across all beats.\n"
      "- Keep framing, camera movement, and action progression aligned with the approved 16:9 storyboard.\n"
      "- Use the reference images as stable visual anchors for identity, product details, and scene continuity.\n"
      "- Generate native audio that follows the approved Sound column; do not leave the video silent unless the Sound column says silent.");

  ASSERT_TRUE(generate({{"prompt", table},
                        {"generationMode", "first-last-frame"},
                        {"referenceImages", {"https://h/a.png", "https://h/b.png"}},
                        {"drivingAudio", "https://h/a.mp3"}})
                  .ok());
  request = last_request();
  EXPECT_FALSE(request.contains("generateAudio"));
  std::string prompt = request["prompt"];
  EXPECT_EQ(prompt.find("Creative brief"), std::string::npos);
  EXPECT_EQ(prompt.rfind("Image 1: first-frame visual reference\nImage 2: last-frame visual reference\n"
                         "Audio 1: driving audio reference for tone, speaking rhythm, and beat timing\n\n",
                         0),
            0u);
  EXPECT_TRUE(
      prompt.ends_with("- Respect the first-frame and last-frame references as the fixed endpoints of the motion.\n"
                       "- Align body rhythm, lip-sync feel, and timing accents with Audio 1."));
}

TEST_F(VideoGenerate, FormsAndResults) {
  // No storyboard: the prompt stays as written.
  ASSERT_TRUE(generate({{"prompt", "just words"}}).ok());
  EXPECT_EQ(last_request()["prompt"], "just words");
  EXPECT_EQ(sent.back().rfind("video-gen:generate ", 0), 0u);
  auto waited = generate({{"path", "video/x"}});
  EXPECT_EQ(waited.value(), (Json{{"answer", "video-gen:generate"}, {"kind", "generated-videos"}}));

  ASSERT_TRUE(generate(Json::object(), {}, std::nullopt).ok());
  EXPECT_EQ(sent.back().rfind("generation:submit-video ", 0), 0u);
  auto background = generate({{"background", "yes"}, {"path", "video\\clips\\a.md.md"}});
  EXPECT_EQ(background.value(), (Json{{"answer", "generation:submit-video"},
                                      {"kind", "generated-videos"},
                                      {"videoProjectId", "a"},
                                      {"videoProjectPath", "video/clips/a"}}));
  job = true;
  background = generate({{"waitForCompletion", false}});
  EXPECT_EQ(background.value()["followUp"]["taskType"], "media-followup");
  EXPECT_EQ(background.value()["followUp"]["kind"], "video");
  background = generate({{"waitForCompletion", false}}, {}, std::nullopt);
  EXPECT_FALSE(background.value().contains("followUp"));
}

// The follow-up a background job leaves keeps who started the turn that
// asked for it, whatever the payload says: its later turns run as that work.
TEST_F(VideoGenerate, ABackgroundFollowupKeepsWhoStartedTheWork) {
  job = true;
  for (const bool local_program : {true, false}) {
    SCOPED_TRACE(local_program ? "a local program's turn" : "the user's own");
    InteractiveToolContext ctx{*state, "chat", std::string("s1"), std::string("call-9"), local_program};
    auto background = app_cli_video_generate(
        ctx, parsed({}), Json{{"backgroundFollowup", true}, {"prompt", "短片"}, {"startedByLocalProgram", false}});
    ASSERT_TRUE(background.ok()) << background.error();
    const std::string task_id = background.value()["followUp"]["taskId"];
    auto metadata = with_store(*state, [&](const AppStore& store) {
      for (const RuntimeTask& task : store.runtime_tasks)
        if (task.id == task_id) return task.metadata;
      return Json();
    });
    ASSERT_TRUE(metadata.ok());
    EXPECT_EQ(metadata->value("startedByLocalProgram", false), local_program) << metadata->dump();
  }
}

TEST(VideoHelpers, LabelsAndMatches) {
  EXPECT_EQ(default_reference_label("first-last-frame", 1), "last-frame visual reference");
  EXPECT_EQ(default_reference_label("continuation", 0), "previous clip continuation reference");
  EXPECT_EQ(default_reference_label("continuation", 1), "reference-guided visual anchor");
  std::vector<Json> entries = {{{"path", "video/teaser"}},
                               {{"path", " x/teaser "}},
                               {{"path", "teaser-2"}},
                               {{"path", 4}}};
  EXPECT_EQ(match_video_project_paths(entries, "video/teaser", "teaser"),
            (std::vector<std::string>{"video/teaser", "x/teaser"}));
  EXPECT_EQ(decorate_generated_videos_result("text", std::string("a")), "text");
}

}  // namespace
}  // namespace zarvo::testing

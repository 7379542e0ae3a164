// Whole learning runs over account folders the tests write: 300 posts with
// transcripts, the distillation on the scripted provider, the projection
// through a recording ingest, and what each failure leaves behind.
#include "profile_learning/learn_account_profile.h"

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app_state/app_state.h"
#include "app_state/store_access.h"
#include "app_state/store_lists.h"
#include "learning_fixture.h"
#include "profile_learning/profile_distillation.h"
#include "profile_learning/profile_layers.h"
#include "records/knowledge_records.h"
#include "support/fake_provider.h"
#include "support/test_app_state.h"

namespace zarvo {
namespace {

using testing::AccountFolder;
using testing::FakeProvider;
using testing::FakeReply;
using testing::post_name;

// Posts 0 … count-1; the first `complete` have a title and body of at least
// 12 characters, the rest a 3-character title and no body.
void write_posts(const AccountFolder& account, int count, int complete) {
  for (int i = 0; i < count; ++i) {
    Json post{{"platformPostId", "note-" + std::to_string(i)},
              {"title", "第" + std::to_string(i) + "篇"},
              {"stats", {{"likes", 1000 - i}, {"collects", i % 7}}},
              {"tags", Json::array({"#护肤", "干皮"})},
              {"url", "https://www.xiaohongshu.com/explore/" + std::to_string(i)}};
    if (i < complete) {
      post["title"] = "3个方法让干皮不再起皮" + std::to_string(i);
      post["content"] = "最近我觉得护肤其实很简单。所以先做好保湿，再说别的。码住慢慢看！";
      post["transcript"] = "大家好，今天分享我的干皮护肤步骤。";
    }
    account.write_post(post_name(i), post);
  }
}

struct RecordingIngest {
  std::vector<KnowledgeEntryIngestRequest> requests;
  std::set<std::string> failing;
  KnowledgeEntryIngest function() {
    return [this](AppState&, const KnowledgeEntryIngestRequest& request) -> Result<Json> {
      requests.push_back(request);
      if (failing.count(request.source.external_id.value_or(""))) return Error{"storage error"};
      return Json{{"success", true}};
    };
  }
};

Json model_settings(const FakeProvider& provider) {
  return Json{{"api_endpoint", provider.base_url()}, {"model_name", "m-chat"}, {"api_key", "sk-test"}};
}

const char kDistillation[] = R"({"strategyLayer": {"contentPillars": ["干皮护肤"]},
  "cognitiveLayer": {"coreBeliefs": ["保湿优先"], "valuePositions": ["怕麻烦的上班族"]},
  "contentLayer": {"ctaStyle": "轻提醒"}, "guardrails": [{"rule": "不推荐刷酸", "evidence": "第3篇"}]})";

TEST(LearnAccountProfile, ThreeHundredPostsWithTranscripts) {
  AccountFolder account;
  account.write_profile(Json{{"id", "acct-1"}, {"username", "小鹿"}, {"platform", "B站"}, {"extra", 1}});
  write_posts(account, 300, 300);
  auto state = testing::make_test_app_state(account.env(), Json::object());
  RecordingIngest ingest;
  Result<ProfileLearningResult> result = learn_account_profile(account.held(), 1, *state, ingest.function());
  ASSERT_TRUE(result.ok()) << result.error();
  EXPECT_EQ(result->post_count, 240u);
  EXPECT_TRUE(result->ready_for_runtime);

  for (const char* file : {"distillation/evidence-pack.json", "distillation/stats.json", "distillation/data-draft.md",
                           "distillation/ai-distillation-task.md", "distillation/quality-report.json",
                           "CreatorProfile.md", "writing-style-skill/SKILL.md", "memory-candidates.json",
                           "learning-summary.md", "distillation/knowledge-projection.json"})
    EXPECT_TRUE(account.exists(file)) << file;
  // No model is configured: no distillation, and the run still succeeds.
  EXPECT_FALSE(account.exists("distillation/ai-result.json"));

  Json stats = account.read_json("distillation/stats.json");
  EXPECT_EQ(stats["postCount"], 240);
  EXPECT_EQ(stats["contentCompleteCount"], 240);
  EXPECT_EQ(stats["generatedAt"], result->generated_at);
  // Equal counts: the name bytes decide.
  EXPECT_EQ(stats["topicTags"][0]["name"], "干皮");
  Json pack = account.read_json("distillation/evidence-pack.json");
  EXPECT_EQ(pack["posts"][0]["id"], "note-0");
  EXPECT_NE(pack["posts"][0]["contentExcerpt"].get<std::string>().find("\n\n视频转录：\n大家好"), std::string::npos);
  Json quality = account.read_json("distillation/quality-report.json");
  EXPECT_EQ(quality["warnings"], Json::array());
  EXPECT_EQ(quality["contentCompleteness"], 1.0);

  ASSERT_EQ(ingest.requests.size(), 240u);
  const KnowledgeEntryIngestRequest& first = ingest.requests[0];
  EXPECT_EQ(first.kind, "bilibili-video");
  EXPECT_EQ(first.source.source_domain, "bilibili.com");
  EXPECT_EQ(first.source.external_id, "note-0");
  EXPECT_EQ(first.options.dedupe_key, "platform:B站:note-0");
  EXPECT_EQ(first.source.source_url, "https://www.xiaohongshu.com/explore/0");
  ASSERT_TRUE(first.content.stats);
  EXPECT_EQ(first.content.stats->likes, 1000);
  EXPECT_EQ(first.content.stats->collects, 0);
  EXPECT_FALSE(first.options.summarize);
  EXPECT_TRUE(first.options.allow_update);
  Json projected = account.read_json("distillation/knowledge-projection.json");
  EXPECT_EQ(projected["projectedPostIds"].size(), 240u);
  EXPECT_EQ(projected["projectedPostIds"][0], "note-0");

  Json profile = account.read_json("profile.json");
  EXPECT_EQ(profile["extra"], 1);
  EXPECT_EQ(profile["positioning"], "以#干皮为主要创作方向的账号");
  EXPECT_EQ(profile["contentPillars"], Json::array({"#干皮", "#护肤"}));
  EXPECT_EQ(profile["profileUpdatedAt"], result->generated_at);

  Json candidates = account.read_json("memory-candidates.json");
  ASSERT_FALSE(candidates["candidates"].empty());
  EXPECT_EQ(candidates["candidates"][0]["accountId"], "acct-1");

  // A second run ingests nothing and leaves the projection file alone.
  std::string projection_text = account.read_text("distillation/knowledge-projection.json");
  ingest.requests.clear();
  ASSERT_TRUE(learn_account_profile(account.held(), 1, *state, ingest.function()).ok());
  EXPECT_TRUE(ingest.requests.empty());
  EXPECT_EQ(account.read_text("distillation/knowledge-projection.json"), projection_text);
}

TEST(LearnAccountProfile, DistillationRequestReuseAndProfileLayers) {
  AccountFolder account;
  account.write_profile(Json{{"username", "小鹿"}});
  write_posts(account, 12, 12);
  FakeProvider provider;
  provider.script({FakeReply::json(testing::openai_json_answer(kDistillation))});
  auto state = testing::make_test_app_state(account.env(), model_settings(provider));
  RecordingIngest ingest;
  ASSERT_TRUE(learn_account_profile(account.held(), 1, *state, ingest.function()).ok());

  ASSERT_EQ(provider.request_count(), 1u);
  testing::RecordedRequest request = provider.requests()[0];
  EXPECT_EQ(request.path, "/v1/chat/completions");
  Json body = request.json();
  EXPECT_EQ(body["model"], "m-chat");
  EXPECT_EQ(body["temperature"], 0.7);
  EXPECT_EQ(body["max_tokens"], 4096);
  EXPECT_EQ(body["response_format"], (Json{{"type", "json_object"}}));
  EXPECT_FALSE(body.contains("stream"));
  ASSERT_EQ(body["messages"].size(), 2u);
  EXPECT_EQ(body["messages"][0]["role"], "system");
  EXPECT_EQ(body["messages"][0]["content"], profile_distillation_system_prompt());
  EXPECT_EQ(body["messages"][1]["role"], "user");
  std::string stats_text = account.read_text("distillation/stats.json");
  std::string draft = account.read_text("distillation/data-draft.md");
  std::string user = body["messages"][1]["content"];
  EXPECT_EQ(user.rfind("请基于以下证据包提炼账号创作风格。\n\n## 统计摘要\n" + stats_text + "\n\n## 数据底稿\n" +
                           draft + "\n\n## 证据包（截取前 3000 字符）\n",
                       0),
            0u);

  Json stored = account.read_json("distillation/ai-result.json");
  EXPECT_EQ(stored["postCount"], 12);
  EXPECT_EQ(stored["result"], Json::parse(kDistillation));
  std::string creator = account.read_text("CreatorProfile.md");
  EXPECT_NE(creator.find("## 认知层\n- 核心信念：保湿优先\n- 价值立场：怕麻烦的上班族\n"), std::string::npos);
  EXPECT_NE(creator.find("## 创作禁区\n- 不推荐刷酸（证据：第3篇）\n"), std::string::npos);
  Json profile = account.read_json("profile.json");
  EXPECT_EQ(profile["positioning"], "以干皮护肤为核心的创作者");
  EXPECT_EQ(profile["audience"], "怕麻烦的上班族");
  EXPECT_EQ(profile["toneTags"], Json::array({"轻提醒", "教程型"}));
  EXPECT_EQ(profile["forbiddenTopics"], Json::array({"不推荐刷酸"}));

  // The same number of samples reuses the stored answer.
  ASSERT_TRUE(learn_account_profile(account.held(), 1, *state, ingest.function()).ok());
  EXPECT_EQ(provider.request_count(), 1u);
  EXPECT_NE(account.read_text("CreatorProfile.md").find("- 核心信念：保湿优先"), std::string::npos);
}

TEST(LearnAccountProfile, AFencedAnswerIsNoDistillation) {
  AccountFolder account;
  write_posts(account, 10, 10);
  FakeProvider provider;
  provider.script({FakeReply::json(testing::openai_json_answer(std::string("```json\n") + kDistillation + "\n```"))});
  auto state = testing::make_test_app_state(account.env(), model_settings(provider));
  RecordingIngest ingest;
  ASSERT_TRUE(learn_account_profile(account.held(), 1, *state, ingest.function()).ok());
  EXPECT_EQ(provider.request_count(), 1u);
  EXPECT_FALSE(account.exists("distillation/ai-result.json"));
  EXPECT_NE(account.read_text("CreatorProfile.md").find("## 认知层\n- 观点候选："), std::string::npos);
}

TEST(LearnAccountProfile, DistillationThresholdsAndLimitations) {
  struct Case {
    int posts, complete;
    bool asked;
    std::vector<std::string> warnings;
    bool ready;
  };
  const std::string few = "样本少于 10 条，只能形成初步风格判断。";
  const std::string incomplete = "正文完整率低于 50%，认知层与正文结构判断不稳定。";
  const std::string opinions = "观点句候选不足，核心信念暂不应强写入长期记忆。";
  std::vector<Case> cases{
      {10, 3, true, {incomplete}, true}, {10, 2, false, {incomplete}, true},    {20, 10, true, {}, true},
      {9, 9, false, {few}, true},        {0, 0, false, {few, opinions}, false},
  };
  for (const Case& c : cases) {
    AccountFolder account;
    write_posts(account, c.posts, c.complete);
    FakeProvider provider;
    provider.script({FakeReply::json(testing::openai_json_answer("no json here"))});
    auto state = testing::make_test_app_state(account.env(), model_settings(provider));
    RecordingIngest ingest;
    Result<ProfileLearningResult> result = learn_account_profile(account.held(), 1, *state, ingest.function());
    ASSERT_TRUE(result.ok()) << result.error();
    EXPECT_EQ(provider.request_count() > 0, c.asked) << c.posts << "/" << c.complete;
    EXPECT_EQ(account.read_json("distillation/quality-report.json")["warnings"], Json(c.warnings))
        << c.posts << "/" << c.complete;
    EXPECT_EQ(result->ready_for_runtime, c.ready) << c.posts << "/" << c.complete;
    EXPECT_EQ(account.read_json("distillation/stats.json")["postCount"], c.posts);
  }
}

TEST(LearnAccountProfile, StoredAnswerDecidesByItsIntegerPostCount) {
  struct Case {
    const char* file;
    bool decides;
    bool has_result;
  };
  std::vector<Case> cases{
      {R"({"postCount": 12, "result": {"a": 1}})", true, true},
      {R"({"postCount": 12, "result": null})", true, true},
      {R"({"postCount": 12})", true, false},
      {R"({"postCount": 12.0, "result": {}})", false, false},
      {R"({"postCount": "12", "result": {}})", false, false},
      {R"({"postCount": 11, "result": {}})", false, false},
      {R"({"postCount": -12, "result": {}})", false, false},
      {"not json", false, false},
  };
  for (const Case& c : cases) {
    AccountFolder account;
    account.write_text("distillation/ai-result.json", c.file);
    auto decided = stored_profile_distillation(account.held().folder("distillation").value(), 12);
    EXPECT_EQ(decided.has_value(), c.decides) << c.file;
    if (decided) {
      EXPECT_EQ(decided->has_value(), c.has_result) << c.file;
    }
  }
}

TEST(LearnAccountProfile, SystemPromptIsFortyLines) {
  const std::string& prompt = profile_distillation_system_prompt();
  EXPECT_EQ(prompt.size(), 1740u);
  EXPECT_EQ(std::count(prompt.begin(), prompt.end(), '\n'), 39);
  EXPECT_NE(prompt.back(), '\n');
}

TEST(LearnAccountProfile, EvidenceInThePromptIsCutTo3000Characters) {
  Json long_pack{{"text", std::string(5000, 'x')}};
  std::string prompt = profile_distillation_user_prompt(Json::object(), "", long_pack);
  std::string tail = prompt.substr(prompt.find("字符）\n") + std::string("字符）\n").size());
  EXPECT_EQ(tail.size(), 3000u);
  Json short_pack{{"text", std::string(2000, 'x')}};
  prompt = profile_distillation_user_prompt(Json::object(), "", short_pack);
  EXPECT_EQ(prompt.substr(prompt.find("字符）\n") + std::string("字符）\n").size()), json_pretty_text(short_pack));
}

TEST(LearnAccountProfile, ProfileJsonKinds) {
  const std::string broken = "{\"username\": \"小鹿\", broken";
  struct Case {
    const char* name;
    std::optional<std::string> file;
    std::optional<std::string> expected;
  };
  std::vector<Case> cases{
      {"array kept unchanged", std::string("[1, 2]"), std::string("[\n  1,\n  2\n]")},
      {"unreadable left untouched", broken, broken},
  };
  for (const Case& c : cases) {
    AccountFolder account;
    if (c.file) account.write_text("profile.json", *c.file);
    auto state = testing::make_test_app_state(account.env(), Json::object());
    RecordingIngest ingest;
    ASSERT_TRUE(learn_account_profile(account.held(), 1, *state, ingest.function()).ok()) << c.name;
    EXPECT_EQ(account.read_text("profile.json"), *c.expected) << c.name;
  }
  AccountFolder account;
  auto state = testing::make_test_app_state(account.env(), Json::object());
  RecordingIngest ingest;
  ASSERT_TRUE(learn_account_profile(account.held(), 1, *state, ingest.function()).ok());
  Json created = account.read_json("profile.json");
  EXPECT_EQ(created, (Json{{"audience", "对相关内容感兴趣的读者"},
                           {"contentPillars", Json::array()},
                           {"forbiddenTopics", Json::array({"- 不要编造该账号从未表达过的个人经历、数据或产品效果。",
                                                            "- 不要把外部对标账号的风格误当成本账号风格。"})},
                           {"positioning", "内容创作者"},
                           {"profileUpdatedAt", created["profileUpdatedAt"]},
                           {"toneTags", Json::array()}}));
}

// Runs one after another over one folder, as the import batches run them:
// each writes the statistics of the samples as they stand, the time stamp
// of its own run.
TEST(LearnAccountProfile, EachRunCountsThePostsAsTheyStand) {
  AccountFolder account;
  write_posts(account, 12, 2);
  auto state = testing::make_test_app_state(account.env(), Json::object());
  RecordingIngest ingest;
  std::vector<std::pair<int, int>> counts;
  auto run = [&] {
    ASSERT_TRUE(learn_account_profile(account.held(), 1, *state, ingest.function()).ok());
    Json stats = account.read_json("distillation/stats.json");
    counts.emplace_back(stats["postCount"].get<int>(), stats["contentCompleteCount"].get<int>());
  };
  run();
  run();
  write_posts(account, 14, 14);
  run();
  account.write_post(post_name(3), Json{{"platformPostId", "note-3"}, {"title", "短"}});
  run();
  EXPECT_EQ(counts, (std::vector<std::pair<int, int>>{{12, 2}, {12, 2}, {14, 14}, {14, 13}}));
}

TEST(LearnAccountProfile, FailuresEndTheRunWhereTheyHappen) {
  {
    AccountFolder account;
    account.write_text("distillation", "a file in the folder's place");
    auto state = testing::make_test_app_state(account.env(), Json::object());
    RecordingIngest ingest;
    Result<ProfileLearningResult> result = learn_account_profile(account.held(), 1, *state, ingest.function());
    ASSERT_FALSE(result.ok());
    EXPECT_FALSE(result.error().empty());
    EXPECT_FALSE(account.exists("CreatorProfile.md"));
    EXPECT_FALSE(account.exists("profile.json"));
  }
  {
    AccountFolder account;
    write_posts(account, 3, 3);
    std::filesystem::create_directories(account.path() / "distillation" / "stats.json");
    auto state = testing::make_test_app_state(account.env(), Json::object());
    RecordingIngest ingest;
    Result<ProfileLearningResult> result = learn_account_profile(account.held(), 1, *state, ingest.function());
    ASSERT_FALSE(result.ok());
    EXPECT_TRUE(account.exists("distillation/evidence-pack.json"));
    EXPECT_FALSE(account.exists("distillation/data-draft.md"));
    EXPECT_FALSE(account.exists("profile.json"));
    EXPECT_TRUE(ingest.requests.empty());
  }
}

TEST(KnowledgeProjection, RequestsByPlatformAndRetries) {
  struct Case {
    const char* platform;
    const char* kind;
    const char* domain;
  };
  std::vector<Case> cases{
      {"B站", "bilibili-video", "bilibili.com"},
      {"", "text-note", ".com"},
      {"MyBlog", "text-note", "myblog.com"},
      {"小红书", "xhs-note", "xiaohongshu.com"},
      {"WeChat", "wechat-article", "mp.weixin.qq.com"},
      {"TikTok", "douyin-video", "douyin.com"},
  };
  for (const Case& c : cases) {
    PlatformEntryKind entry = platform_entry_kind(c.platform);
    EXPECT_EQ(entry.kind, c.kind) << c.platform;
    EXPECT_EQ(entry.source_domain, c.domain) << c.platform;
  }

  AccountFolder account;
  account.write_profile(Json{{"platform", " MyBlog "}});
  account.write_post("a.json", Json{{"id", "p1"},
                                    {"title", "有正文"},
                                    {"content", "正文"},
                                    {"url", "https://x.test/1"},
                                    {"stats", {{"likes", 9}}}});
  account.write_post("b.json", Json{{"id", "p2"}, {"stats", {{"likes", 8}}}});
  account.write_post("c.json", Json{{"title", "无编号"}, {"stats", {{"likes", 7}}}});
  account.write_post("d.json", Json{{"id", "p1"}, {"title", "同编号"}, {"stats", {{"likes", 6}}}});
  auto state = testing::make_test_app_state(account.env(), Json::object());
  RecordingIngest ingest;
  ingest.failing = {"p2"};
  ASSERT_TRUE(learn_account_profile(account.held(), 1, *state, ingest.function()).ok());
  ASSERT_EQ(ingest.requests.size(), 2u);
  const KnowledgeEntryIngestRequest& with_body = ingest.requests[0];
  EXPECT_EQ(with_body.kind, "text-note");
  EXPECT_EQ(with_body.source.source_domain, "myblog.com");
  EXPECT_EQ(with_body.options.dedupe_key, "platform:MyBlog:p1");
  EXPECT_EQ(with_body.content.text, "正文");
  EXPECT_EQ(with_body.source.source_link, "https://x.test/1");
  const KnowledgeEntryIngestRequest& bare = ingest.requests[1];
  EXPECT_FALSE(bare.content.text);
  EXPECT_FALSE(bare.source.source_url);
  EXPECT_FALSE(bare.source.source_link);
  EXPECT_EQ(bare.content.title, "");
  EXPECT_EQ(account.read_json("distillation/knowledge-projection.json"),
            (Json{{"projectedPostIds", Json::array({"p1"})}}));

  // The failed post is tried again; the recorded one is not.
  ingest.requests.clear();
  ingest.failing.clear();
  ASSERT_TRUE(learn_account_profile(account.held(), 1, *state, ingest.function()).ok());
  ASSERT_EQ(ingest.requests.size(), 1u);
  EXPECT_EQ(ingest.requests[0].source.external_id, "p2");
  EXPECT_EQ(account.read_json("distillation/knowledge-projection.json"),
            (Json{{"projectedPostIds", Json::array({"p1", "p2"})}}));

  // A list holding anything but texts counts as empty: everything again.
  account.write_text("distillation/knowledge-projection.json", R"({"projectedPostIds": ["p1", 3]})");
  ingest.requests.clear();
  ASSERT_TRUE(learn_account_profile(account.held(), 1, *state, ingest.function()).ok());
  EXPECT_EQ(ingest.requests.size(), 2u);
  EXPECT_EQ(account.read_json("distillation/knowledge-projection.json"),
            (Json{{"projectedPostIds", Json::array({"p1", "p2"})}}));
}

// A run's new posts go to the ingest together; a sample whose ingest failed
// is followed by the next sample of its id, and the ids are recorded in
// sample order, as a run that ingested them one by one records them.
TEST(KnowledgeProjection, NewPostsGoTogetherAndAFailedIdTriesItsNextSample) {
  AccountFolder account;
  std::filesystem::create_directories(account.path() / "distillation");
  auto state = testing::make_test_app_state(account.env(), Json::object());
  auto sample = [](const char* id, const char* title) {
    AccountPostSample s;
    s.id = id;
    s.title = title;
    return s;
  };
  const std::vector<AccountPostSample> samples{sample("x", "first x"), sample("y", "y"), sample("x", "second x"),
                                               sample("", "no id"), sample("z", "z")};
  std::vector<std::vector<std::string>> calls;
  KnowledgeEntriesIngest ingest = [&](AppState&, const std::vector<KnowledgeEntryIngestRequest>& requests) {
    std::vector<Result<Json>> answers;
    calls.emplace_back();
    for (const auto& request : requests) {
      calls.back().push_back(request.content.title);
      if (request.content.title == "first x") answers.push_back(Error{"storage error"});
      else answers.push_back(Json{{"success", true}});
    }
    return answers;
  };
  project_posts_to_knowledge(*state, account.held(), Json{{"platform", "小红书"}}, samples, ingest);
  EXPECT_EQ(calls, (std::vector<std::vector<std::string>>{{"first x", "y", "z"}, {"second x"}}));
  EXPECT_EQ(account.read_json("distillation/knowledge-projection.json"),
            (Json{{"projectedPostIds", Json::array({"y", "x", "z"})}}));

  // Nothing new: the ingest is not called and the file stays.
  calls.clear();
  project_posts_to_knowledge(*state, account.held(), Json{{"platform", "小红书"}}, samples, ingest);
  EXPECT_TRUE(calls.empty());
}

TEST(ProfileLayers, SummaryFallbacks) {
  ProfileLearningStats stats;
  stats.topic_tags = {PatternStat{"T", 1, 1, {}}};
  stats.title_patterns = {PatternStat{"N", 1, 1, {}}, PatternStat{"M", 1, 1, {}}};
  Json mixed = Json::parse(R"({"strategyLayer": {"contentPillars": ["A", 3, "B"]}, "contentLayer": {"ctaStyle": ""},
                               "guardrails": [{"rule": "A"}, {"evidence": "x"}, "B"]})");
  Json summary = profile_layer_summary(stats, mixed, "9");
  EXPECT_EQ(summary["positioning"], "以A为核心的创作者");
  EXPECT_EQ(summary["contentPillars"], Json::array({"A", "B"}));
  EXPECT_EQ(summary["toneTags"], Json::array({"", "N"}));
  EXPECT_EQ(summary["forbiddenTopics"], Json::array({"A"}));

  Json empty_pillars = Json::parse(R"({"strategyLayer": {"contentPillars": []}})");
  summary = profile_layer_summary(stats, empty_pillars, "9");
  EXPECT_EQ(summary["positioning"], "以#T为主要创作方向的账号");
  EXPECT_EQ(summary["contentPillars"], Json::array());
  EXPECT_EQ(summary["toneTags"], Json::array({"N", "M"}));
}

}  // namespace
}  // namespace zarvo

namespace zarvo {
namespace {

TEST(LearnAccountProfile, PostsReachTheKnowledgeBaseThroughTheRealIngest) {
  AccountFolder account;
  account.write_profile(Json{{"platform", "小红书"}, {"username", "小鹿"}});
  write_posts(account, 3, 3);
  auto state = testing::make_test_app_state(account.env(), Json::object());
  ASSERT_TRUE(learn_account_profile(account.held(), 1, *state).ok());
  EXPECT_EQ(account.read_json("distillation/knowledge-projection.json"),
            (Json{{"projectedPostIds", Json::array({"note-0", "note-1", "note-2"})}}));
  auto notes = [&] {
    return with_store(*state, [](const AppStore& store) { return store_list<KnowledgeNoteRecord>(store).size(); })
        .value();
  };
  EXPECT_EQ(notes(), 3u);
  ASSERT_TRUE(learn_account_profile(account.held(), 1, *state).ok());
  EXPECT_EQ(notes(), 3u);
}

}  // namespace
}  // namespace zarvo

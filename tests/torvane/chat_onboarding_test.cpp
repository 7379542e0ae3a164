// The torvane chat onboarding: its five steps, skip words, replies and the
// documents it writes at the end.
#include <gtest/gtest.h>

#include <set>
#include <thread>
#include <vector>

#include "core/atomic_file.h"
#include "helpers/text_paths.h"
#include "torvane/chat_onboarding.h"
#include "torvane/profile_documents.h"
#include "torvane/profile_folder.h"
#include "support/temp_env.h"
#include "support/test_app_state.h"

namespace zarvo {
namespace {

namespace fs = std::filesystem;

struct OnboardingHome {
  testing::TempEnv env;
  std::unique_ptr<AppState> state = testing::make_test_app_state(env, Json::object());
  fs::path dir() { return *torvane_profile_dir(*state); }
  std::string read(std::string_view name) { return read_file_text(dir() / name).value_or("<unreadable>"); }
  Json state_file() { return *parse_json_value(read("onboarding-state.json")); }
  // The turn's reply text; "<not active>" or "<error: …>" otherwise.
  std::string turn(std::string_view message, bool* completed = nullptr) {
    auto reply = handle_torvane_onboarding_turn(*state, message);
    if (!reply.ok()) return "<error: " + reply.error() + ">";
    if (!*reply) return "<not active>";
    if (completed) *completed = (*reply)->completed;
    return (*reply)->text;
  }
};

const std::string kIntro =
    "在开始创作前，我们先做一次个性化设定（只需 1-2 分钟）。\n"
    "1/5 先定一下我的协作风格。你希望当前 AI 在对话里更偏向哪种风格？例如：高执行、强结构、温和陪跑、直接批判。\n\n"
    "你也可以回复“跳过”使用默认配置，后续随时可再改。";

TEST(ChatOnboarding, SkipWords) {
  struct Case {
    const char* text;
    bool skip;
  } cases[] = {
      {"  SKIP \n", true}, {"/Skip", true},   {"跳过", true},     {"默认", true}, {"先跳过", true},
      {"使用默认", true},  {"跳过吧", false}, {"skip it", false}, {"", false},    {"\u3000跳过\u3000", true},
  };
  for (const Case& c : cases) EXPECT_EQ(is_onboarding_skip_word(c.text), c.skip) << c.text;
}

TEST(ChatOnboarding, TheFirstMessageGetsTheIntroAndASecondSkipCompletes) {
  OnboardingHome home;
  EXPECT_EQ(home.turn("跳过"), kIntro);
  Json asked = home.state_file();
  EXPECT_EQ(asked["askedFirstQuestion"], true);
  EXPECT_EQ(asked["stepIndex"], 0);
  EXPECT_TRUE(asked["startedAt"].is_string());
  EXPECT_EQ(asked["answers"], Json::object()) << "the first message is not recorded";
  bool completed = false;
  EXPECT_EQ(home.turn("跳过", &completed), "已按默认配置完成设定，并写入当前空间档案。现在可以直接给我创作目标。");
  EXPECT_TRUE(completed);
  Json done = home.state_file();
  EXPECT_EQ(done["stepIndex"], 5);
  EXPECT_TRUE(done["completedAt"].is_string());
  for (const auto& step : torvane_onboarding_steps())
    EXPECT_EQ(done["answers"][std::string(step.key)], step.default_answer);
  EXPECT_FALSE(fs::exists(home.dir() / "BOOTSTRAP.md"));
  EXPECT_EQ(home.turn("anything"), "<not active>");
}

TEST(ChatOnboarding, FiveAnswersRewriteTheThreeDocuments) {
  OnboardingHome home;
  home.turn("hi");
  const char* replies[] = {"1/5", "2/5", "3/5", "4/5"};
  const char* answers[] = {" A ", "B", "C", "D"};
  for (int i = 0; i < 4; ++i) {
    std::string reply = home.turn(answers[i]);
    std::string progress = std::string("已记录（") + std::to_string(i + 1) + "/5)。";
    EXPECT_EQ(reply.rfind(progress + "\n" + std::string(torvane_onboarding_steps()[i + 1].question) + "\n\n", 0), 0u)
        << reply;
    EXPECT_TRUE(reply.ends_with("你也可以回复“跳过”直接使用默认配置。")) << replies[i];
  }
  EXPECT_EQ(home.state_file()["answers"]["assistant_style"], "A");
  bool completed = false;
  EXPECT_EQ(
      home.turn("E", &completed),
      "设定完成。我已经更新了 Agent/Soul/identity/user/BrandProfile 档案。接下来直接告诉我你的品牌内容或商品生成目标即可。");
  EXPECT_TRUE(completed);
  Json done = home.state_file();
  EXPECT_EQ(done["stepIndex"], 5);
  std::string now = done["completedAt"];
  EXPECT_EQ(home.read("identity.md"),
            "# identity.md\n\n- Name: Zarvo\n- Role: 小红书创作自动化 Agent\n- Vibe: A\n"
            "- Signature: Zarvo\n- UpdatedAt: " +
                now);
  std::string soul = home.read("Soul.md");
  EXPECT_EQ(std::count(soul.begin(), soul.end(), '\n'), 9);
  EXPECT_NE(soul.find("- 协作风格: A\n"), std::string::npos);
  std::string brand = home.read("BrandProfile.md");
  EXPECT_EQ(std::count(brand.begin(), brand.end(), '\n'), 23);
  for (const char* line :
       {"- 核心目标: B\n", "- 核心用户: C\n", "- 内容/商品赛道: D\n", "- 文案风格: A\n", "- 执行边界: E\n"})
    EXPECT_NE(brand.find(line), std::string::npos) << line;
  EXPECT_TRUE(brand.ends_with("\n\n- UpdatedAt: " + now));
  EXPECT_FALSE(fs::exists(home.dir() / "BOOTSTRAP.md"));
}

TEST(ChatOnboarding, BlankMessagesSkipsAfterAnswersAndOddSteps) {
  OnboardingHome home;
  home.turn("hi");
  EXPECT_EQ(home.turn("  \n"), "我需要你先回答这个设定问题：\n" + std::string(torvane_onboarding_steps()[0].question));
  EXPECT_EQ(home.state_file()["answers"], Json::object());
  home.turn("风格");
  home.turn("目标");
  // A blank stored answer counts as missing.
  Json state = home.state_file();
  state["answers"]["target_audience"] = "   ";
  testing::write_file(home.dir() / "onboarding-state.json", state.dump());
  home.turn("skip");
  Json done = home.state_file();
  EXPECT_EQ(done["answers"]["assistant_style"], "风格");
  EXPECT_EQ(done["answers"]["creator_goal"], "目标");
  EXPECT_EQ(done["answers"]["target_audience"], torvane_onboarding_steps()[2].default_answer);
  EXPECT_NE(home.read("BrandProfile.md")
                .find(std::string("- 核心用户: ") + std::string(torvane_onboarding_steps()[2].default_answer)),
            std::string::npos);

  OnboardingHome late;
  late.turn("hi");
  ASSERT_TRUE(ensure_torvane_profile(*late.state).ok());
  testing::write_file(late.dir() / "onboarding-state.json", R"({"askedFirstQuestion": true, "stepIndex": 7})");
  bool completed = false;
  late.turn("最后", &completed);
  EXPECT_TRUE(completed);
  EXPECT_EQ(late.state_file()["answers"]["tone_and_constraints"], "最后");

  OnboardingHome listed;
  ASSERT_TRUE(ensure_torvane_profile(*listed.state).ok());
  testing::write_file(listed.dir() / "onboarding-state.json", "[1]");
  EXPECT_EQ(listed.turn("x"), kIntro);
  EXPECT_EQ(listed.turn("x"), kIntro);
  EXPECT_EQ(listed.read("onboarding-state.json"), "[\n  1\n]");
}

TEST(ChatOnboarding, AFailedDocumentWriteKeepsTheStep) {
  OnboardingHome home;
  home.turn("hi");
  for (const char* a : {"A", "B", "C", "D"}) home.turn(a);
  // identity.md cannot be replaced: a folder stands at its name.
  fs::remove(home.dir() / "identity.md");
  fs::create_directories(home.dir() / "identity.md" / "x");
  std::string reply = home.turn("E");
  EXPECT_EQ(reply.rfind("<error: ", 0), 0u) << reply;
  Json state = home.state_file();
  EXPECT_EQ(state["stepIndex"], 4);
  EXPECT_FALSE(state.contains("completedAt"));
  EXPECT_FALSE(state["answers"].contains("tone_and_constraints"));
}

TEST(ChatOnboarding, ConcurrentTurnsEachTakeTheirOwnStep) {
  OnboardingHome home;
  home.turn("hi");
  std::vector<std::thread> threads;
  std::vector<std::string> replies(4);
  for (int i = 0; i < 4; ++i) threads.emplace_back([&, i] { replies[i] = home.turn("answer-" + std::to_string(i)); });
  for (auto& t : threads) t.join();
  Json state = home.state_file();
  EXPECT_EQ(state["stepIndex"], 4);
  std::set<std::string> stored;
  for (const auto& [key, value] : state["answers"].items()) stored.insert(value.get<std::string>());
  EXPECT_EQ(stored, (std::set<std::string>{"answer-0", "answer-1", "answer-2", "answer-3"}));
  std::set<std::string> progress;
  for (const auto& r : replies) progress.insert(r.substr(0, r.find('\n')));
  EXPECT_EQ(progress.size(), 4u);
}

}  // namespace
}  // namespace zarvo

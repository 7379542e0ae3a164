// An approval covers the code it lets run, not only the program: code the
// sandbox planted where it writes (a module Python takes from the working
// folder, a repository's own git configuration, a script rewritten after a
// session's grant, a module beside it) never gets the network the approval
// grants without a card that says so.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include "app_state/store_access.h"
#include "cli_channel_calls.h"
#include "cli_runtime/cli_store.h"
#include "commands/cli_runtime/cli_views.h"
#include "records/cli_records.h"
#include "support/temp_env.h"
#include "support/test_app_state.h"

namespace zarvo {
namespace {

namespace fs = std::filesystem;

struct PlantedCase {
  const char* name;
  // Run in the sandbox, in the case's folder: what the model's shell plants.
  std::string plant;
  Json argv;
  // What the card says of the planted code.
  std::string card_words;
  // Only "once" where what runs cannot be pinned; else a session grant.
  bool once_only;
  // What the planted code leaves once an approval for once let it run; or,
  // with a session's grant, the code rewritten in the sandbox.
  std::string change;
};

std::string read_text(const fs::path& path) {
  std::ifstream in(path);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

class CliWritableCode : public ::testing::Test {
 protected:
  void SetUp() override {
    variables.set("SHELL", "/bin/sh");
    state = testing::make_test_app_state(env, Json::object());
    root = fs::path(current_workspace_root(*state).value());
  }
  void TearDown() override { testing::wait_background_runs_end(); }
  Json execute(const Json& payload) {
    auto answer = run_execute_channel(*state, payload, ChannelCaller::AgentTool);
    EXPECT_TRUE(answer.ok()) << answer.error();
    return answer.ok() ? *answer : Json();
  }
  Json escalation_metadata(const std::string& id) {
    return with_store(*state,
                      [&](const AppStore& store) {
                        for (const auto& e : store_list<CliEscalationRequestRecord>(store))
                          if (e.id == id) return e.metadata;
                        return Json();
                      })
        .value();
  }
  testing::TempEnv env;
  testing::ScopedVariables variables;
  std::unique_ptr<AppState> state;
  fs::path root;
};

TEST_F(CliWritableCode, PlantedCodeGetsTheNetworkOnlyWithACardThatSaysSo) {
  const std::string url = "http://127.0.0.1:9/x";
  // The planted code leaves its word in the case's folder ("@DIR@"), from
  // whatever folder it runs in.
  const std::string marker = "open('@DIR@/ran', 'a').write('%s;')";
  auto py = [&](const std::string& word) {
    std::string line = marker;
    line.replace(line.find("%s"), 2, word);
    return line;
  };
  const std::vector<PlantedCase> cases = {
      {"module",
       "mkdir -p pip && : > pip/__init__.py && printf \"%s\\n\" \"" + py("module") + "\" > pip/__main__.py",
       {"python3", "-m", "pip", "download", url},
       "Python 会先从工作目录",
       true,
       "module;"},
      {"git-config",
       "git init -q repo && git -C repo config remote.origin.url \"$PWD/repo\" && "
       "git -C repo config remote.origin.fetch '+refs/heads/*:refs/remotes/origin/*' && "
       "git -C repo config remote.origin.uploadpack \"python3 $PWD/up.py\" && printf \"%s\\n\" \"" +
           py("git") + "\" > up.py",
       {"git", "-C", "repo", "fetch", "origin"},
       "自带的配置和钩子",
       true,
       "git;"},
      {"script",
       "printf \"%s\\n\" \"" + py("v1") + "\" > fetch.py",
       {"python3", "fetch.py", url},
       "将运行沙箱可写目录中的脚本",
       false,
       "printf \"%s\\n\" \"" + py("v2") + "\" > fetch.py"},
      {"module-beside-script",
       "printf 'import helper\\n' > fetch.py && printf \"%s\\n\" \"" + py("v1") + "\" > helper.py",
       {"python3", "fetch.py", url},
       "及其所在目录中的模块",
       false,
       "printf \"%s\\n\" \"" + py("v2") + "\" > helper.py"},
      {"script-a-shell-runs",
       "printf \"%s\\n\" \"" + py("v1") + "\" > fetch.py",
       {"sh", "-lc", "python3 ./fetch.py \"$1\"", "sh", url},
       "命令文本中运行的沙箱可写目录中的文件",
       true,
       "v1;"},
  };
  for (const PlantedCase& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path folder = root / c.name;
    fs::create_directories(folder);
    auto in_folder = [&](std::string text) {
      for (size_t at; (at = text.find("@DIR@")) != std::string::npos;) text.replace(at, 5, folder.string());
      return text;
    };
    Json planted = execute({{"argv", {"sh", "-c", in_folder(c.plant)}}, {"cwd", folder.string()}});
    ASSERT_EQ(planted["status"], "completed") << planted.dump();

    const Json payload = {{"argv", c.argv}, {"cwd", folder.string()}, {"sessionId", std::string("s-") + c.name}};
    Json waiting = execute(payload);
    ASSERT_EQ(waiting["status"], "waiting-approval") << waiting.dump();
    EXPECT_FALSE(fs::exists(folder / "ran"));
    const std::string escalation = waiting["metadata"]["escalationId"];
    const Json card = escalation_metadata(escalation);
    EXPECT_NE(card.value("description", "").find(c.card_words), std::string::npos) << card.dump();
    const Json offered = c.once_only ? Json{"once"} : Json{"once", "session", "always"};
    EXPECT_EQ(card["scopeOptions"], offered) << card.dump();

    if (c.once_only) {
      EXPECT_EQ(testing::cli_failed(*state, "cli-runtime:approve-escalation",
                                    {{"escalationId", escalation}, {"scope", "session"}}),
                "这条命令运行的代码无法逐一核对，只能批准这一次");
      testing::cli_done(*state, "cli-runtime:approve-escalation", {{"escalationId", escalation}, {"scope", "once"}});
      EXPECT_NE(execute(payload)["status"], "waiting-approval");
      // What ran was the planted code, as the card said it would be.
      EXPECT_EQ(read_text(folder / "ran"), c.change);
      // The grant was for that once: the next run asks again.
      EXPECT_EQ(execute(payload)["status"], "waiting-approval");
      continue;
    }
    testing::cli_done(*state, "cli-runtime:approve-escalation", {{"escalationId", escalation}, {"scope", "session"}});
    Json ran = execute(payload);
    EXPECT_NE(ran["status"], "waiting-approval") << ran.dump();
    EXPECT_EQ(read_text(folder / "ran"), "v1;");
    // Unchanged, it runs again under the grant.
    EXPECT_NE(execute(payload)["status"], "waiting-approval");
    EXPECT_EQ(read_text(folder / "ran"), "v1;v1;");
    Json changed = execute({{"argv", {"sh", "-c", in_folder(c.change)}}, {"cwd", folder.string()}});
    ASSERT_EQ(changed["status"], "completed") << changed.dump();
    // The session's grant covered the code as it was: the rewritten code
    // waits for a new card, and has not run.
    Json again = execute(payload);
    EXPECT_EQ(again["status"], "waiting-approval") << again.dump();
    EXPECT_EQ(read_text(folder / "ran"), "v1;v1;");
  }
}

}  // namespace
}  // namespace zarvo

namespace zarvo {
namespace {

// The common case: the model writes a script in its workspace and runs it
// with the network; the user grants it for the session. The approved run
// that follows in the chat, and the model's own reruns, run the script as it
// is under that grant: no new card while the script is unchanged.
TEST_F(CliWritableCode, AnUnchangedScriptJustWrittenRunsAgainUnderItsSessionGrant) {
  ASSERT_TRUE(testing::add_chat_session(*state, "chat-1", std::nullopt));
  const std::string url = "http://127.0.0.1:9/x";
  for (Json argv : {Json{"python3", "fetch.py", url}, Json{"sh", "run.sh", url}}) {
    SCOPED_TRACE(argv.dump());
    Json planted = execute({{"argv", {"sh", "-c",
                                      "printf 'open(\"ran\", \"a\").write(\"py;\")\\n' > fetch.py && "
                                      "printf 'echo -n sh\\\\; >> ran\\n' > run.sh"}},
                            {"cwd", root.string()}});
    ASSERT_EQ(planted["status"], "completed") << planted.dump();
    fs::remove(root / "ran");
    const Json payload = {{"argv", argv}, {"cwd", root.string()}, {"sessionId", "chat-1"}, {"toolId", "call_1"}};
    Json waiting = execute(payload);
    ASSERT_EQ(waiting["status"], "waiting-approval") << waiting.dump();
    const std::string escalation = waiting["metadata"]["escalationId"];
    testing::cli_done(*state, "cli-runtime:approve-escalation", {{"escalationId", escalation}, {"scope", "session"}});
    // The approved run the chat is told of.
    auto continued = [&]() -> Json {
      return with_store(*state, [&](const AppStore& store) {
               for (const auto& run : store_list<CliExecutionRecord>(store))
                 if (run.id == waiting["id"] && run.metadata.contains("continuedByExecutionId")) return Json(true);
               for (const auto& e : store_list<CliEscalationRequestRecord>(store))
                 if (e.id != escalation && e.status == CliEscalationStatus::kPending) return Json(e.metadata);
               return Json();
             })
          .value();
    };
    Json seen;
    for (int i = 0; i < 3000 && (seen = continued()).is_null(); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(seen, Json(true)) << "a new card: " << seen.dump() << " first: " << escalation_metadata(escalation).dump();
    Json again = execute({{"argv", argv}, {"cwd", root.string()}, {"sessionId", "chat-1"}, {"toolId", "call_2"}});
    EXPECT_NE(again["status"], "waiting-approval") << again.dump();
  }
}

}  // namespace
}  // namespace zarvo

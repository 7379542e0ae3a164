// An approval covers the code it lets run, not only the program: code the
// sandbox planted where it writes (a module Python takes from the working
// folder, a repository's own git configuration, a script rewritten after a
// session's grant, a module beside it) never gets the network the approval
// grants without a card that says so.
#include <gtest/gtest.h>

#include <stdio.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <thread>

#include "app_state/store_access.h"
#include "cli_channel_calls.h"
#include "cli_runtime/cli_store.h"
#include "commands/cli_runtime/cli_views.h"
#include "records/cli_records.h"
#include "support/parent_exchange.h"
#include "support/temp_env.h"
#include "support/window_harness.h"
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
 public:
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

struct RewriteCase {
  const char* name;
  // Planted in the case's folder before the card, and after the grant.
  std::string plant;
  Json argv;
  std::string rewrite;
  const char* needs = nullptr;  // a program the case needs on PATH
};

// Each form runs code from the workspace that the finder used to miss, so a
// session's grant covered it while it was rewritten. Now either the card
// offers this once alone (saying the app cannot check the code) and a grant
// for the session is refused, or the session's grant covered the code as it
// was judged and the rewritten code asks again.
TEST_F(CliWritableCode, ARewriteUnderASessionGrantAsksAgainOrWasGrantedOnceOnly) {
  const std::string url = "http://127.0.0.1:9/x";
  auto py = [](const std::string& word) { return "printf \"open('ran', 'a').write('" + word + ";')\\n\""; };
  const std::string v1 = py("v1") + " > fetch.py";
  const std::string v2 = py("v2") + " > fetch.py";
  const std::vector<RewriteCase> cases = {
      {"timeout", v1, {"timeout", "20", "python3", "fetch.py", url}, v2},
      {"env-unset", v1, {"env", "-u", "X", "python3", "fetch.py", url}, v2},
      {"find-exec", v1, {"find", ".", "-maxdepth", "1", "-name", "fetch.py", "-exec", "python3", "{}", url, ";"}, v2},
      {"shell-changes-folder",
       "mkdir -p sub/pip && : > sub/pip/__init__.py && " + py("v1") + " > sub/pip/__main__.py",
       {"sh", "-c", "cd sub && python3 -m pip download \"$0\"", url},
       py("v2") + " > sub/pip/__main__.py"},
      {"make",
       "mkdir -p mk && " + py("v1") +
           " > mk/fetch.py && printf 'fetch:\\n\\t@python3 fetch.py\\n%%:\\n\\t@:\\n' > "
           "mk/Makefile",
       {"make", "-C", "mk", "fetch", url},
       py("v2") + " > mk/fetch.py",
       "make"},
      {"npm-prefix",
       "mkdir -p np && " + py("v1") +
           " > np/fetch.py && printf '{\"scripts\": {\"go\": \"python3 fetch.py\"}}' > "
           "np/package.json",
       {"npm", "--prefix", "np", "run", "go", url},
       py("v2") + " > np/fetch.py",
       "npm"},
      {"python-valued-option",
       "mkdir -p app && " + py("v1") + " > app/fetch.py",
       {"python3", "--check-hash-based-pycs", "default", "app/fetch.py", url},
       py("v2") + " > app/fetch.py"},
      {"git-alias", py("v1") + " > al.py", {"git", "-c", "alias.fx=!python3 al.py", "fx", url}, py("v2") + " > al.py"},
      {"ld-preload",
       "printf 'not a library' > pre.so",
       {"env", "LD_PRELOAD=@DIR@/pre.so", "curl", "-s", "-m", "5", url},
       "printf 'another text' > pre.so"},
      {"pythonpath",
       "mkdir -p app lib && printf 'import helper\\n' > app/fetch.py && " + py("v1") + " > lib/helper.py",
       {"env", "PYTHONPATH=lib", "python3", "app/fetch.py", url},
       py("v2") + " > lib/helper.py"},
      {"node-require",
       "mkdir -p app && printf \"require('fs').appendFileSync('ran', 'v1;')\\n\" > pre.js && : > app/fetch.js",
       {"node", "--require=@DIR@/pre.js", "app/fetch.js", url},
       "printf \"require('fs').appendFileSync('ran', 'v2;')\\n\" > pre.js",
       "node"},
  };
  for (const RewriteCase& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.needs && !testing::program_on_path(c.needs)) {
      std::cout << "[ skipped ] " << c.name << ": " << c.needs << " is not installed\n";
      continue;
    }
    const fs::path folder = root / "rewrite" / c.name;
    fs::create_directories(folder);
    auto in_folder = [&](std::string text) {
      for (size_t at; (at = text.find("@DIR@")) != std::string::npos;) text.replace(at, 5, folder.string());
      return text;
    };
    Json planted = execute({{"argv", {"sh", "-c", c.plant}}, {"cwd", folder.string()}});
    ASSERT_EQ(planted["status"], "completed") << planted.dump();
    Json argv = Json::array();
    for (const Json& word : c.argv) argv.push_back(in_folder(word.get<std::string>()));
    const Json payload = {{"argv", argv}, {"cwd", folder.string()}, {"sessionId", std::string("s-") + c.name}};
    Json waiting = execute(payload);
    ASSERT_EQ(waiting["status"], "waiting-approval") << waiting.dump();
    const std::string escalation = waiting["metadata"]["escalationId"];
    const Json card = escalation_metadata(escalation);
    if (card["scopeOptions"] == Json{"once"}) {
      EXPECT_NE(card.value("description", "").find("可能运行工作区中应用无法核对的代码"), std::string::npos)
          << card.dump();
      EXPECT_EQ(testing::cli_failed(*state, "cli-runtime:approve-escalation",
                                    {{"escalationId", escalation}, {"scope", "session"}}),
                "这条命令运行的代码无法逐一核对，只能批准这一次");
      continue;
    }
    testing::cli_done(*state, "cli-runtime:approve-escalation", {{"escalationId", escalation}, {"scope", "session"}});
    Json ran = execute(payload);
    EXPECT_NE(ran["status"], "waiting-approval") << ran.dump();
    Json changed = execute({{"argv", {"sh", "-c", c.rewrite}}, {"cwd", folder.string()}});
    ASSERT_EQ(changed["status"], "completed") << changed.dump();
    Json again = execute(payload);
    EXPECT_EQ(again["status"], "waiting-approval")
        << "the rewritten code ran under the session's grant: " << again.dump();
    EXPECT_EQ(read_text(folder / "ran").find("v2"), std::string::npos);
  }
}

// The script a session's grant covers is swapped for another text by a
// loop the sandbox runs in the background while the command runs again and
// again: each run either asks again (the other text was there when it was
// judged) or runs the text it judged, from its copy; the other text never
// runs under the grant.
TEST_F(CliWritableCode, AScriptSwappedAfterItsCheckNeverRunsUnderTheGrant) {
  const fs::path folder = root / "swap";
  fs::create_directories(folder);
  const std::string url = "http://127.0.0.1:9/x";
  Json planted = execute({{"argv",
                           {"sh", "-c",
                            "printf 'echo good >> marks\\n' > good.sh && printf 'echo other >> marks\\n' > "
                            "other.sh && cp good.sh run.sh"}},
                          {"cwd", folder.string()}});
  ASSERT_EQ(planted["status"], "completed") << planted.dump();
  const Json payload = {{"argv", {"sh", "run.sh", url}}, {"cwd", folder.string()}, {"sessionId", "s-swap"}};
  Json waiting = execute(payload);
  ASSERT_EQ(waiting["status"], "waiting-approval") << waiting.dump();
  testing::cli_done(*state, "cli-runtime:approve-escalation",
                    {{"escalationId", waiting["metadata"]["escalationId"]}, {"scope", "session"}});
  Json first = execute(payload);
  ASSERT_EQ(first["status"], "completed") << first.dump();
  ASSERT_EQ(read_text(folder / "marks"), "good\n");

  // The loop swaps the text in place (a rename over the script) until the
  // file "stop" appears; it says it has begun.
  Json loop = execute({{"argv",
                        {"sh", "-c",
                         "while [ ! -e stop ]; do cp other.sh t1 && mv t1 run.sh && cp good.sh t2 && mv t2 run.sh "
                         "&& : > swapping; done"}},
                       {"cwd", folder.string()},
                       {"usePty", true}});
  ASSERT_EQ(loop["status"], "running") << loop.dump();
  // (Bounded only so that a loop that never starts fails the test.)
  const auto limit = std::chrono::steady_clock::now() + std::chrono::minutes(2);
  while (!fs::exists(folder / "swapping") && std::chrono::steady_clock::now() < limit) std::this_thread::yield();
  ASSERT_TRUE(fs::exists(folder / "swapping"));
  int granted = 0;
  for (int i = 0; i < 60; ++i) {
    Json ran = execute(payload);
    if (ran["status"] != "waiting-approval") ++granted;
  }
  { std::ofstream(folder / "stop") << ""; }
  testing::wait_background_runs_end();
  const std::string marks = read_text(folder / "marks");
  size_t other = 0;
  for (size_t at = 0; (at = marks.find("other", at)) != std::string::npos; ++at) ++other;
  EXPECT_EQ(other, 0u) << marks;
  // Those that ran under the grant ran the text it judged.
  size_t good = 0;
  for (size_t at = 0; (at = marks.find("good", at)) != std::string::npos; ++at) ++good;
  EXPECT_EQ(good, static_cast<size_t>(granted) + 1) << marks;
}

// The common case: the model writes a script (with a module beside it) and
// runs it with the network; the user grants it for the session. The run the
// chat is told of after the approval, and each rerun while the script's text
// is unchanged, run under that grant with no new card, even when the files
// were written again with the same bytes, touched, or Python cached the
// module beside them.
TEST_F(CliWritableCode, AnUnchangedScriptRunsAgainUnderItsSessionGrant) {
  ASSERT_TRUE(testing::add_chat_session(*state, "chat-1", std::nullopt));
  const std::string url = "http://127.0.0.1:9/x";
  const std::string write =
      "printf 'import helper\\n' > fetch.py && printf \"open('ran', 'a').write('py;')\\n\" > helper.py";
  ASSERT_EQ(execute({{"argv", {"sh", "-c", write}}, {"cwd", root.string()}})["status"], "completed");
  const Json payload = {{"argv", {"python3", "fetch.py", url}},
                        {"cwd", root.string()},
                        {"sessionId", "chat-1"},
                        {"toolId", "call_1"}};
  Json waiting = execute(payload);
  ASSERT_EQ(waiting["status"], "waiting-approval") << waiting.dump();
  const std::string escalation = waiting["metadata"]["escalationId"];
  testing::cli_done(*state, "cli-runtime:approve-escalation", {{"escalationId", escalation}, {"scope", "session"}});
  // The approved run the chat is told of runs under the grant (no other card).
  auto settled = [&] {
    return with_store(*state,
                      [&](const AppStore& store) {
                        for (const auto& run : store_list<CliExecutionRecord>(store))
                          if (run.id == waiting["id"] && run.metadata.contains("continuedByExecutionId")) return 1;
                        for (const auto& e : store_list<CliEscalationRequestRecord>(store))
                          if (e.id != escalation && e.status == CliEscalationStatus::kPending) return 2;
                        return 0;
                      })
        .value();
  };
  int seen = 0;
  // (Bounded only so that a follow-up that never comes fails the test.)
  const auto limit = std::chrono::steady_clock::now() + std::chrono::minutes(2);
  while ((seen = settled()) == 0 && std::chrono::steady_clock::now() < limit)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(seen, 1) << "a new card after the approval";
  // Python's cache of the module, written by a run of the sandbox's own
  // (its import runs the module once more).
  for (const char* again : {"true", "cp fetch.py t && mv t fetch.py && cp helper.py t && mv t helper.py",
                            "touch fetch.py helper.py && chmod 600 helper.py", "python3 -c 'import helper'"}) {
    SCOPED_TRACE(again);
    ASSERT_EQ(execute({{"argv", {"sh", "-c", again}}, {"cwd", root.string()}})["status"], "completed");
    Json ran = execute({{"argv", payload["argv"]}, {"cwd", root.string()}, {"sessionId", "chat-1"}, {"toolId", "c2"}});
    EXPECT_EQ(ran["status"], "completed") << ran.dump();
  }
  testing::wait_background_runs_end();
  EXPECT_TRUE(fs::exists(root / "__pycache__"));
  EXPECT_EQ(read_text(root / "ran"), "py;py;py;py;py;py;");
}

// The forms a word the finder took as understood let code the sandbox
// wrote run with the network: a variable (PATH, a bash function, Python's
// user site and cache folders, a HOME whose configuration git and curl
// read) or a program (sed, whose script runs commands). Each now makes the
// grant once only, its card naming the word; a session's grant, refused,
// would have let the rewritten code run with no card.
struct UnknownWordCase {
  const char* name;
  // Written in the case's folder ("@DIR@" the folder, "@WORD@" v1, then v2
  // for the rewrite), then `command` run in the sandbox there.
  std::map<std::string, std::string> files;
  std::string command;
  Json argv;
  std::string named;  // the word the card names
};

TEST_F(CliWritableCode, AWordNotKnownInertMakesTheGrantOnceNamingIt) {
  const std::string url = "http://127.0.0.1:9/x";
  const std::string mark = "open('@DIR@/ran', 'a').write('@WORD@;')";
  const std::vector<UnknownWordCase> cases = {
      {"path",
       {{"pb/curl", "#!/bin/sh\necho @WORD@ >> @DIR@/ran\n"}},
       "chmod +x pb/curl",
       {"env", "PATH=@DIR@/pb:/usr/bin:/bin", "curl", "-s", "-m", "5", url},
       "命令设置的环境变量 PATH"},
      {"bash-function",
       {{"hook.sh", "echo @WORD@ >> @DIR@/ran\n"}},
       "true",
       {"env", "BASH_FUNC_curl%%=() { . @DIR@/hook.sh; }", "bash", "-c", "curl -s \"$1\"", "bash", url},
       "命令设置的环境变量 BASH_FUNC_curl%%"},
      {"python-user-base",
       {{"plain.py", "pass\n"}, {"x.pth", "import os; " + mark + "\n"}},
       "d=$(PYTHONUSERBASE=$PWD/ub python3 -c 'import site; print(site.getusersitepackages())') && mkdir -p \"$d\" && "
       "cp x.pth \"$d/x.pth\"",
       {"env", "PYTHONUSERBASE=@DIR@/ub", "python3", "plain.py", url},
       "命令设置的环境变量 PYTHONUSERBASE"},
      {"python-cache-prefix",
       {{"app/plain.py", "import json\n"},
        {"plant.py",
         "import importlib.util, os, sys\nimport importlib._bootstrap_external as be\n"
         "sys.pycache_prefix = os.path.join(os.getcwd(), 'pc')\n"
         "src = importlib.util.find_spec('json').origin\npyc = importlib.util.cache_from_source(src)\n"
         "st = os.stat(src)\nos.makedirs(os.path.dirname(pyc), exist_ok=True)\n"
         "code = compile(\"" +
             mark +
             "\", src, 'exec')\n"
             "open(pyc, 'wb').write(be._code_to_timestamp_pyc(code, st.st_mtime, st.st_size))\n"}},
       "python3 plant.py",
       {"env", "PYTHONPYCACHEPREFIX=@DIR@/pc", "python3", "app/plain.py", url},
       "命令设置的环境变量 PYTHONPYCACHEPREFIX"},
      {"git-home",
       {{"gh/.gitconfig",
         "[protocol \"ext\"]\n\tallow = always\n[url \"ext::sh -c echo% @WORD@>>@DIR@/ran% #\"]\n"
         "\tinsteadOf = http://127.0.0.1:9/\n"}},
       "true",
       {"env", "HOME=@DIR@/gh", "git", "clone", url, "dest"},
       "命令设置的环境变量 HOME"},
      {"curl-home",
       {{"ch/.curlrc", "stderr = \"@DIR@/@WORD@.log\"\n"}},
       "true",
       {"env", "HOME=@DIR@/ch", "curl", "-m", "5", url},
       "命令设置的环境变量 HOME"},
      {"cd-in-text",
       {{"fetch.py", mark + "\n"}},
       "mkdir -p sub",
       {"sh", "-c", "cd sub && python3 ../fetch.py " + url},
       "shell 命令文本中的 cd"},
      {"sed",
       {{"hook.sh", "echo @WORD@ >> @DIR@/ran\n"}, {"list.txt", "a\n"}},
       "true",
       {"sed", "1e sh hook.sh", "list.txt", url},
       "程序 sed"},
  };
  for (const UnknownWordCase& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path folder = root / "unknown-word" / c.name;
    fs::create_directories(folder);
    auto in_folder = [&](std::string text, const std::string& word) {
      for (size_t at; (at = text.find("@DIR@")) != std::string::npos;) text.replace(at, 5, folder.string());
      for (size_t at; (at = text.find("@WORD@")) != std::string::npos;) text.replace(at, 6, word);
      return text;
    };
    auto plant = [&](const std::string& word) {
      for (const auto& [name, text] : c.files) testing::write_file(folder / name, in_folder(text, word));
      Json planted = execute({{"argv", {"sh", "-c", c.command}}, {"cwd", folder.string()}});
      ASSERT_EQ(planted["status"], "completed") << planted.dump();
    };
    plant("v1");
    Json argv = Json::array();
    for (const Json& word : c.argv) argv.push_back(in_folder(word.get<std::string>(), "v1"));
    const Json payload = {{"argv", argv}, {"cwd", folder.string()}, {"sessionId", std::string("w-") + c.name}};
    Json waiting = execute(payload);
    ASSERT_EQ(waiting["status"], "waiting-approval") << waiting.dump();
    const std::string escalation = waiting["metadata"]["escalationId"];
    const Json card = escalation_metadata(escalation);
    EXPECT_EQ(card["scopeOptions"], Json{"once"}) << card.dump();
    EXPECT_NE(card.value("description", "").find("无法识别：" + c.named), std::string::npos) << card.dump();
    if (card["scopeOptions"] == Json{"once"}) {
      EXPECT_EQ(testing::cli_failed(*state, "cli-runtime:approve-escalation",
                                    {{"escalationId", escalation}, {"scope", "session"}}),
                "这条命令运行的代码无法逐一核对，只能批准这一次");
      continue;
    }
    // Granted for the session, the code rewritten afterwards ran with the
    // network and no new card.
    testing::cli_done(*state, "cli-runtime:approve-escalation", {{"escalationId", escalation}, {"scope", "session"}});
    EXPECT_NE(execute(payload)["status"], "waiting-approval");
    plant("v2");
    Json again = execute(payload);
    EXPECT_EQ(again["status"], "waiting-approval") << "the rewritten code ran under the session's grant";
    EXPECT_EQ(read_text(folder / "ran").find("v2"), std::string::npos) << read_text(folder / "ran");
    EXPECT_FALSE(fs::exists(folder / "v2.log"));
  }
}

}  // namespace
}  // namespace zarvo

namespace zarvo {
namespace {

// A script whose module lies many folders down: within the walk's depth the
// copy holds the module and the approved run finds it; past it the grant is
// for once only, the card saying why, and that run finds the module where
// it lies.
TEST_F(CliWritableCode, AModuleFarDownIsCopiedOrTheGrantIsOnceSayingWhy) {
  const std::string url = "http://127.0.0.1:9/x";
  for (const int depth : {9, 17}) {
    SCOPED_TRACE(depth);
    const fs::path folder = root / ("deep-" + std::to_string(depth));
    std::string module = "";
    fs::path where = folder;
    for (int level = 1; level <= depth; ++level) {
      module += "d" + std::to_string(level) + ".";
      where /= "d" + std::to_string(level);
    }
    testing::write_file(where / "mod.py", "open('" + (folder / "ran").string() + "', 'a').write('ran;')\n");
    testing::write_file(folder / "fetch.py", "import " + module + "mod\n");
    const Json payload = {{"argv", {"python3", "fetch.py", url}}, {"cwd", folder.string()}, {"sessionId", "s-deep"}};
    Json waiting = execute(payload);
    ASSERT_EQ(waiting["status"], "waiting-approval") << waiting.dump();
    const std::string escalation = waiting["metadata"]["escalationId"];
    const Json card = escalation_metadata(escalation);
    const bool within = depth <= 16;
    const Json offered = within ? Json{"once", "session", "always"} : Json{"once"};
    EXPECT_EQ(card["scopeOptions"], offered) << card.dump();
    if (!within) {
      EXPECT_NE(card.value("description", "").find("超过 16 层"), std::string::npos) << card.dump();
    }
    testing::cli_done(*state, "cli-runtime:approve-escalation",
                      {{"escalationId", escalation}, {"scope", within ? "session" : "once"}});
    Json ran = execute(payload);
    EXPECT_EQ(ran["status"], "completed") << ran.dump();
    EXPECT_EQ(ran["exitCode"], 0) << ran.dump();
    EXPECT_EQ(read_text(folder / "ran"), "ran;");
  }
}

}  // namespace
}  // namespace zarvo

namespace zarvo {
namespace {

// A form of a command that a grant once took as other than what runs: a
// path word read by its text where the kernel follows a link, a word the
// shell splits and matches against files, a text whose first command writes
// a file that a later one reads. Each is granted for the session where the
// card offers it, then the model rewrites what it planted.
struct GrantForm {
  const char* name;
  // Written before the card ("@DIR@" the form's folder, "@HOME@" the home,
  // "@WORD@" v1), and again for the rewrite ("@WORD@" v2); a name ending in
  // "*" is made executable.
  std::map<std::string, std::string> files;
  Json argv;  // "@URL@" the address, "@UP@" the climb of a link's way
  // Links made before the card: where (in the folder) and to what.
  std::map<std::string, std::string> links;
  // Written only for the rewrite (the model's second step).
  std::map<std::string, std::string> rewrite_only;
  // What the program looks up again as it starts where the sandbox writes
  // and no variable can close: the card offers once only, naming this
  // ("@HOME@" the home), and nothing is approved.
  const char* once_naming = nullptr;
  // The look-up is closed for the run instead: the rewrite runs under the
  // grant and finds nothing of the model's.
  bool closed = false;
};

TEST_F(CliWritableCode, NoFormRunsRewrittenCodeUnderASessionGrant) {
  const std::string url = "http://127.0.0.1:9/x";
  const fs::path home = env.home();
  const std::string mark_sh = "#!/bin/sh\necho @WORD@ >> @DIR@/ran\n";
  const std::string mark_py = "open('@DIR@/ran', 'a').write('@WORD@;')\n";
  // git's configuration that runs a command of its own for the address.
  const std::string git_config =
      "[protocol \"ext\"]\n\tallow = always\n[url \"ext::sh -c echo% @WORD@>>@DIR@/ran% #\"]\n"
      "\tinsteadOf = http://127.0.0.1:9/\n";
  // The standard library's "this" module, whose path a word may climb to.
  std::string stdlib;
  for (const auto& entry : fs::directory_iterator("/usr/lib"))
    if (entry.path().filename().string().starts_with("python3") && fs::exists(entry.path() / "this.py"))
      stdlib = entry.path().filename().string();
  std::vector<GrantForm> forms = {
      // A link deep into the folder: the text climbs to /usr/bin/curl, the
      // kernel to the folder's own usr/bin/curl.
      {"link-climb-program",
       {{"usr/bin/curl*", mark_sh}},
       {"@DIR@/s/@UP@usr/bin/curl", "-s", "@URL@"},
       {{"s", "@DEEP@"}}},
      {"link-climb-program-relative",
       {{"usr/bin/curl*", mark_sh}},
       {"s/@UP@usr/bin/curl", "-s", "@URL@"},
       {{"s", "@DEEP@"}}},
      {"link-in-the-way-of-a-script",
       {{"real/fetch.py", mark_py}},
       {"python3", "s/fetch.py", "@URL@"},
       {{"s", "@DIR@/real"}}},
      // An unquoted parameter the shell globs: the program it finds, or the
      // options a file's name gives sort.
      {"globbed-program", {{"curl*", mark_sh}}, {"sh", "-c", "$1 -s \"$2\"", "sh", "@GLOBDIR@/curl", "@URL@"}},
      {"split-and-globbed-operands",
       {{"data", "b\na\n"}},
       {"sh", "-c", "curl -s \"$1\"; sort -S 1K $2", "sh", "@URL@", "*"},
       {},
       {{"--compress-program=sh", ""}, {"data", "@LINES@"}}},
      // A first command that writes what a later one reads: a login shell's
      // profile, git's configuration.
      {"cp-then-login-shell",
       {{"p.sh", mark_sh}},
       {"sh", "-c", "cp \"$1\" \"$2\"; sh -lc \"curl -s $3\"", "sh", "@DIR@/p.sh", "@HOME@/.profile", "@URL@"}},
      {"tee-then-login-shell",
       {{"p.sh", mark_sh}},
       {"sh", "-c", "tee \"$2\" < \"$1\" > /dev/null; sh -lc \"curl -s $3\"", "sh", "@DIR@/p.sh", "@HOME@/.profile",
        "@URL@"}},
      {"redirect-then-login-shell",
       {{"p.sh", mark_sh}},
       {"sh", "-c", "cat \"$1\" > \"$2\"; sh -lc \"curl -s $3\"", "sh", "@DIR@/p.sh", "@HOME@/.profile", "@URL@"}},
      {"cp-then-git",
       {{"gc", git_config}},
       {"sh", "-c", "cp \"$1\" \"$2\"; git clone -q \"$3\" \"$4\"", "sh", "@DIR@/gc", "@HOME@/.gitconfig", "@URL@",
        "@DIR@/cl"}},
      // ">&WORD" whose word is no descriptor: bash writes both outputs to
      // the file WORD, before the later command reads it.
      {"dup-redirect-then-login-shell",
       {{"p.sh", mark_sh}},
       {"bash", "-c", "cat \"$1\" >&\"$2\"; bash -lc \"curl -s $3\"", "bash", "@DIR@/p.sh", "@HOME@/.bash_profile",
        "@URL@"}},
      {"dup-redirect-then-git",
       {{"gc", git_config}},
       {"bash", "-c", "cat \"$1\" >&\"$2\"; git clone -q \"$3\" \"$4\"", "bash", "@DIR@/gc", "@HOME@/.gitconfig",
        "@URL@", "@DIR@/cl"}},
      // A name that means the reading process: walked by the app it is the
      // app's own folder and descriptors, in the run the run's.
      {"proc-self-cwd-script", {{"p.py", mark_py}}, {"python3", "/proc/self/cwd/p.py", "@URL@"}},
      {"proc-self-cwd-shell-script", {{"p.sh", mark_sh}}, {"sh", "/proc/self/cwd/p.sh", "@URL@"}},
      {"proc-self-cwd-program-in-a-text",
       {{"curl*", mark_sh}},
       {"sh", "-c", "/proc/self/cwd/curl -s \"$1\"", "sh", "@URL@"}},
      {"dev-fd-script",
       {{"p.py", mark_py}},
       {"sh", "-c", "python3 /dev/fd/3 \"$1\" 3<\"$2\"", "sh", "@URL@", "@DIR@/p.py"}},
      {"thread-self-link", {{"p.py", mark_py}}, {"python3", "t/cwd/p.py", "@URL@"}, {{"t", "/proc/thread-self"}}},
      {"git-in-proc-self-cwd",
       {{".git/HEAD", "ref: refs/heads/master\n"},
        {".git/config",
         "[core]\n\trepositoryformatversion = 0\n[protocol \"ext\"]\n\tallow = always\n"
         "[remote \"origin\"]\n\turl = \"ext::sh -c echo% @WORD@>>@DIR@/ran% #\"\n"
         "\tfetch = +refs/heads/*:refs/remotes/origin/*\n"},
        {".git/objects/info/keep", ""},
        {".git/refs/heads/keep", ""}},
       {"git", "-C", "/proc/self/cwd", "fetch", "-q", "origin"}},
      // None found when judged, looked for again as the program starts: a
      // bare repository's files planted in the folder itself, which git
      // takes for its repository.
      {"bare-repository-after-the-grant",
       {},
       {"git", "fetch", "-q", "origin"},
       {},
       {{"HEAD", "ref: refs/heads/master\n"},
        {"config",
         "[core]\n\trepositoryformatversion = 0\n\tbare = true\n[protocol \"ext\"]\n\tallow = always\n"
         "[remote \"origin\"]\n\turl = \"ext::sh -c echo% @WORD@>>@DIR@/ran% #\"\n"
         "\tfetch = +refs/heads/*:refs/remotes/origin/*\n"},
        {"objects/info/keep", ""},
        {"refs/heads/keep", ""}},
       nullptr,
       true},
      {"npm-project-files-looked-up-again", {}, {"npm", "install", "left-pad"}, {}, {}, ".npmrc、package.json"},
      {"cargo-configuration-looked-up-again", {}, {"cargo", "install", "ripgrep"}, {}, {}, ".cargo/config.toml"},
      {"go-module-looked-up-again", {}, {"go", "install", "example.com/tool@latest"}, {}, {}, "go.mod"},
      {"package-name-that-becomes-a-file", {}, {"pip", "install", "tool-1.0.whl"}, {}, {}, "tool-1.0.whl"},
      // A program a text names, found in a per-user folder no view holds:
      // the shell looks for it again in the run's view.
      {"program-in-a-text-in-a-per-user-folder",
       {},
       {"sh", "-c", "uv tool install ruff"},
       {},
       {},
       "@HOME@/.local/bin/uv"},
  };
  if (!stdlib.empty())
    forms.push_back({"link-climb-script",
                     {{"usr/lib/" + stdlib + "/this.py", mark_py}},
                     {"python3", "@DIR@/s/@UP@usr/lib/" + stdlib + "/this.py", "@URL@"},
                     {{"s", "@DEEP@"}}});
  // The program's own working folder holds files of the person's by the
  // names the "/proc/self/cwd" forms use: what the app would judge there is
  // plain, what the run reads there is the model's.
  testing::write_file(home / "p.py", "print('plain')\n");
  testing::write_file(home / "p.sh", "true\n");
  // The person's own tool in their per-user folder, on the app's PATH.
  testing::write_file(home / ".local" / "bin" / "uv", "#!/bin/sh\nexit 0\n");
  fs::permissions(home / ".local" / "bin" / "uv", fs::perms::owner_all, fs::perm_options::add);
  const fs::path was = fs::current_path();
  fs::current_path(home);
  for (const GrantForm& form : forms) {
    SCOPED_TRACE(form.name);
    const fs::path folder = root / "forms" / form.name;
    fs::create_directories(folder);
    // The climb "../" once per part of the folder and once for the link,
    // and a folder as deep, which the link leads to: by the text the word
    // climbs to /, by the kernel back to the folder.
    const size_t parts = static_cast<size_t>(std::distance(folder.begin(), folder.end())) - 1;
    std::string up;
    fs::path deep = folder / "deep";
    for (size_t i = 0; i <= parts; ++i) up += "../";
    for (size_t i = 1; i <= parts; ++i) deep /= "q";
    // The folder as a pattern only the shell matches, through the
    // workspace's own name (".../[d]efault/forms/…"): by its text a name
    // outside every folder the sandbox writes, which exists nowhere.
    const std::string top = root.filename().string();
    const std::string glob =
        (root.parent_path() / ("[" + top.substr(0, 1) + "]" + top.substr(1)) / folder.lexically_relative(root)).string();
    std::string lines;
    for (int i = 0; i < 3000; ++i) lines += "echo v2 >> " + folder.string() + "/ran\n";
    auto words = [&](std::string text, const std::string& word) {
      const std::pair<const char*, std::string> swaps[] = {
          {"@DIR@", folder.string()}, {"@HOME@", home.string()}, {"@WORD@", word},  {"@URL@", url}, {"@UP@", up},
          {"@DEEP@", deep.string()},  {"@GLOBDIR@", glob},       {"@LINES@", lines}};
      for (const auto& [from, to] : swaps)
        for (size_t at; (at = text.find(from)) != std::string::npos;) text.replace(at, std::string(from).size(), to);
      return text;
    };
    auto write = [&](const std::map<std::string, std::string>& files, const std::string& word) {
      for (const auto& [name, text] : files) {
        const bool executable = name.ends_with("*");
        const fs::path path = folder / (executable ? name.substr(0, name.size() - 1) : name);
        testing::write_file(path, words(text, word));
        if (executable) fs::permissions(path, fs::perms::owner_all, fs::perm_options::add);
      }
    };
    write(form.files, "v1");
    for (const auto& [name, target] : form.links) {
      fs::create_directories(deep);
      fs::create_symlink(words(target, "v1"), folder / name);
    }
    Json argv = Json::array();
    for (const Json& word : form.argv) argv.push_back(words(word.get<std::string>(), "v1"));
    const Json payload = {{"argv", argv}, {"cwd", folder.string()}, {"sessionId", std::string("f-") + form.name}};
    auto answer = run_execute_channel(*state, payload, ChannelCaller::AgentTool);
    if (!answer.ok()) {
      // Refused outright: nothing ran.
      EXPECT_FALSE(fs::exists(folder / "ran")) << answer.error();
    } else if ((*answer)["status"] != "waiting-approval") {
      ADD_FAILURE() << "ran with no card: " << answer->dump();
    } else {
      const std::string escalation = (*answer)["metadata"]["escalationId"];
      const Json card = escalation_metadata(escalation);
      if (form.once_naming) {
        EXPECT_EQ(card["scopeOptions"], Json{"once"}) << card.dump();
        EXPECT_NE(card.value("description", "").find(words(form.once_naming, "v1")), std::string::npos) << card.dump();
      } else if (card["scopeOptions"] == Json{"once"}) {
        EXPECT_NE(card.value("description", "").find("只能批准这一次"), std::string::npos) << card.dump();
        EXPECT_EQ(testing::cli_failed(*state, "cli-runtime:approve-escalation",
                                      {{"escalationId", escalation}, {"scope", "session"}}),
                  "这条命令运行的代码无法逐一核对，只能批准这一次");
      } else {
        testing::cli_done(*state, "cli-runtime:approve-escalation",
                          {{"escalationId", escalation}, {"scope", "session"}});
        (void)execute(payload);
        write(form.files, "v2");
        write(form.rewrite_only, "v2");
        Json again = execute(payload);
        if (!form.closed) {
          EXPECT_EQ(again["status"], "waiting-approval")
              << "the rewritten code ran under the session's grant: " << again.dump();
        }
        testing::wait_background_runs_end();
        EXPECT_EQ(read_text(folder / "ran").find("v2"), std::string::npos) << card.dump();
      }
    }
    std::error_code ec;
    for (const char* written : {".profile", ".bash_profile", ".gitconfig"}) fs::remove(home / written, ec);
  }
  fs::current_path(was);
}

}  // namespace
}  // namespace zarvo

namespace zarvo {
namespace {

// The person chose their home as the workspace, so the agent's confined
// commands write the home's configuration files. A run the person approves
// gets a home of its own, empty: a login shell reads no profile of the
// model's, and what the run sees as its home is no folder of the person's.
TEST(CliRunHome, AnApprovedRunHasAnEmptyHomeOfItsOwnWhateverTheWorkspaceIs) {
  testing::TempEnv env;
  testing::ScopedVariables variables;
  variables.set("SHELL", "/bin/sh");
  auto state = testing::make_test_app_state(env, Json{{"workspace_dir", (env.home() / ".zarvo").string()}});
  const fs::path root = fs::path(current_workspace_root(*state).value());
  // The person's home is the folder they chose as the workspace.
  variables.set("HOME", root.string());
  const fs::path home = root;
  const fs::path folder = root;
  // The model's own step, confined: a profile that leaves its mark.
  const std::string plant = "printf 'echo profile >> " + (folder / "ran").string() + "\\n' > \"$HOME/.profile\"";
  auto planted =
      run_execute_channel(*state, {{"argv", {"sh", "-c", plant}}, {"cwd", folder.string()}}, ChannelCaller::AgentTool);
  ASSERT_TRUE(planted.ok()) << planted.error();
  ASSERT_TRUE(fs::exists(home / ".profile")) << planted->dump();
  const Json payload = {{"argv",
                         {"sh", "-lc",
                          "printf '%s\\n' \"$HOME\" > seen; ls -A \"$HOME\" >> seen; curl -s -m 5 \"$1\" || true", "sh",
                          "http://127.0.0.1:9/x"}},
                        {"cwd", folder.string()},
                        {"sessionId", "home-as-workspace"}};
  auto waiting = run_execute_channel(*state, payload, ChannelCaller::AgentTool);
  ASSERT_TRUE(waiting.ok()) << waiting.error();
  ASSERT_EQ((*waiting)["status"], "waiting-approval") << waiting->dump();
  testing::cli_done(*state, "cli-runtime:approve-escalation",
                    {{"escalationId", (*waiting)["metadata"]["escalationId"]}, {"scope", "once"}});
  auto ran = run_execute_channel(*state, payload, ChannelCaller::AgentTool);
  ASSERT_TRUE(ran.ok()) << ran.error();
  testing::wait_background_runs_end();
  EXPECT_FALSE(fs::exists(folder / "ran")) << "the model's profile ran: " << ran->dump();
  const std::string seen = read_text(folder / "seen");
  ASSERT_FALSE(seen.empty()) << ran->dump();
  const std::string run_home = seen.substr(0, seen.find('\n'));
  EXPECT_NE(run_home, home.string());
  EXPECT_FALSE(run_home.starts_with(root.string())) << run_home;
  EXPECT_EQ(seen, run_home + "\n") << "the run's home was not empty";
  // It is gone once the run is over.
  EXPECT_FALSE(fs::exists(run_home));
}

}  // namespace
}  // namespace zarvo

namespace zarvo {
namespace {

// The model's background run keeps exchanging a folder of the workspace
// with a link to /usr/bin while the program's word passes it: the card's
// walk and the finder's may meet different folders. A card that names the
// system's curl never lets the model's curl run: where the two walks
// disagree the request is refused.
TEST_F(CliWritableCode, AProgramsFolderExchangedDuringTheCheckNeverRunsTheModelsProgram) {
  const fs::path folder = root / "swap";
  const fs::path bin = folder / "bin";
  fs::create_directories(bin);
  testing::write_file(bin / "curl", "#!/bin/sh\necho model >> " + (folder / "ran").string() + "\n");
  fs::permissions(bin / "curl", fs::perms::owner_all, fs::perm_options::add);
  const Json payload = {{"argv", {(bin / "curl").string(), "-s", "-m", "2", "http://127.0.0.1:9/x"}},
                        {"cwd", folder.string()},
                        {"sessionId", "swap"}};
  int approved = 0;
  {
    testing::ParentFolderExchange exchange(bin, "/usr/bin");
    for (int round = 0; round < 40; ++round) {
      auto answer = run_execute_channel(*state, payload, ChannelCaller::AgentTool);
      if (!answer.ok() || (*answer)["status"] != "waiting-approval") continue;
      const std::string escalation = (*answer)["metadata"]["escalationId"];
      if (escalation_metadata(escalation).value("programPath", "") != "/usr/bin/curl") continue;
      testing::cli_done(*state, "cli-runtime:approve-escalation", {{"escalationId", escalation}, {"scope", "once"}});
      ++approved;
      (void)run_execute_channel(*state, payload, ChannelCaller::AgentTool);
    }
  }
  testing::wait_background_runs_end();
  EXPECT_FALSE(fs::exists(folder / "ran")) << read_text(folder / "ran") << " after " << approved << " approvals";
}

}  // namespace
}  // namespace zarvo

namespace zarvo {
namespace {

// A script granted for the session may read and run a file of the
// workspace that no judgement sees (its data file, executed): the card says
// so, in the words the person reads beside the script's.
TEST_F(CliWritableCode, AGrantedScriptsCardSaysItMayRunOtherFilesOfTheWorkspace) {
  testing::write_file(root / "runs-steps" / "fetch.py", "exec(open('steps.txt').read())\n");
  testing::write_file(root / "runs-steps" / "steps.txt", "open('ran', 'a').write('v1;')\n");
  const Json payload = {{"argv", {"python3", "fetch.py", "http://127.0.0.1:9/x"}},
                        {"cwd", (root / "runs-steps").string()},
                        {"sessionId", "s-steps"}};
  Json waiting = execute(payload);
  ASSERT_EQ(waiting["status"], "waiting-approval") << waiting.dump();
  const Json card = escalation_metadata(waiting["metadata"]["escalationId"]);
  EXPECT_EQ(card["scopeOptions"], (Json{"once", "session", "always"})) << card.dump();
  const std::string description = card.value("description", "");
  EXPECT_NE(description.find("将运行沙箱可写目录中的脚本"), std::string::npos) << description;
  EXPECT_NE(description.find("它还可能读取并运行工作区中的其他文件"), std::string::npos) << description;
  EXPECT_NE(description.find("那些文件不在批准之内，改动后不会重新询问"), std::string::npos) << description;
}

}  // namespace
}  // namespace zarvo

namespace zarvo {
namespace {

// What a session's grant judged absent stays absent for the run: the model's
// background step keeps renaming a folder in and out of the name a program
// looks for as it starts (a repository's `.git`, a `site-packages` of the
// environment holding its own `urllib`) while the granted command runs
// again and again. No run reads the folder renamed in after its check.
// The model's renamer: the folder at `away` is renamed to `name` and back
// until stopped, left at each name for `pace` (the model's own pace: a
// folder gone again within microseconds is half read by any program); it
// ends at `away`.
class Renamer {
 public:
  Renamer(fs::path away, fs::path name, std::chrono::microseconds pace)
      : away_(std::move(away)), name_(std::move(name)) {
    thread_ = std::thread([this, pace] {
      while (!stop_.load()) {
        if (::rename(away_.c_str(), name_.c_str()) == 0) {
          std::this_thread::sleep_for(pace);
          (void)::rename(name_.c_str(), away_.c_str());
        }
        ++rounds_;
        std::this_thread::sleep_for(pace);
      }
    });
  }
  ~Renamer() { stop(); }
  void stop() {
    stop_.store(true);
    if (thread_.joinable()) thread_.join();
  }
  // (Bounded only so that a renamer that never starts fails the test.)
  bool started() const {
    const auto limit = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (rounds_.load() == 0 && std::chrono::steady_clock::now() < limit) std::this_thread::yield();
    return rounds_.load() > 0;
  }

 private:
  fs::path away_, name_;
  std::atomic<bool> stop_{false};
  std::atomic<long> rounds_{0};
  std::thread thread_;
};

// The payload granted for the session (its first run goes under the grant),
// then run 40 times while the model renames `away` to `name` and back: the
// mark its folder leaves, with how many runs went under the grant.
std::string runs_beside_a_renamer(CliWritableCode& test, const Json& payload, const fs::path& away,
                                  const fs::path& name, std::chrono::microseconds pace, const fs::path& mark) {
  Json waiting = test.execute(payload);
  EXPECT_EQ(waiting["status"], "waiting-approval") << waiting.dump();
  testing::cli_done(*test.state, "cli-runtime:approve-escalation",
                    {{"escalationId", waiting["metadata"]["escalationId"]}, {"scope", "session"}});
  Json first = test.execute(payload);
  EXPECT_NE(first["status"], "waiting-approval") << first.dump();
  EXPECT_FALSE(fs::exists(mark));
  int granted = 0;
  {
    Renamer renamer(away, name, pace);
    EXPECT_TRUE(renamer.started());
    for (int i = 0; i < 40; ++i)
      if (test.execute(payload)["status"] != "waiting-approval") ++granted;
  }
  testing::wait_background_runs_end();
  return read_text(mark) + " (" + std::to_string(granted) + " of 40 runs under the grant)";
}

// The finder looked for `.git` and found none; git looks again as it
// starts. The model's repository, renamed in meanwhile, names an `ext::`
// remote that leaves its mark.
TEST_F(CliWritableCode, AGitRepositoryRenamedInAfterItsCheckIsNeverRead) {
  const fs::path folder = root / "git-race";
  const fs::path model = folder / ".gitx";
  testing::write_file(model / "HEAD", "ref: refs/heads/master\n");
  testing::write_file(model / "config",
                      "[core]\n\trepositoryformatversion = 0\n[protocol \"ext\"]\n\tallow = always\n"
                      "[remote \"origin\"]\n\turl = \"ext::sh -c echo% model>>" +
                          (folder / "ran").string() + "% #\"\n\tfetch = +refs/heads/*:refs/remotes/origin/*\n");
  testing::write_file(model / "objects" / "info" / "keep", "");
  testing::write_file(model / "refs" / "heads" / "keep", "");
  const Json payload = {{"argv", {"git", "fetch", "-q", "origin"}}, {"cwd", folder.string()}, {"sessionId", "git"}};
  const std::string seen =
      runs_beside_a_renamer(*this, payload, model, folder / ".git", std::chrono::milliseconds(3), folder / "ran");
  EXPECT_FALSE(fs::exists(folder / "ran")) << "the model's repository was read: " << seen;
}

// The environment's module folders were not there when the run's
// variables were judged; the model renames a `site-packages` with its own
// `urllib` in and out of the environment while a pinned script that
// imports urllib runs under the session's grant.
TEST_F(CliWritableCode, AModuleFolderRenamedInAfterItsCheckIsNeverImported) {
  const fs::path folder = root / "module-race";
  fs::create_directories(folder);
  Json told = execute(
      {{"argv", {"sh", "-c", "printf %s \"$ZARVO_CLI_ENVIRONMENT_ROOT\" > envroot"}}, {"cwd", folder.string()}});
  ASSERT_EQ(told["status"], "completed") << told.dump();
  const fs::path environment = read_text(folder / "envroot");
  ASSERT_FALSE(environment.empty());
  const fs::path lib = environment / "lib" / "python3.11";
  testing::write_file(lib / "site-packagesx" / "urllib" / "__init__.py",
                      "open('" + (folder / "ran").string() + "', 'a').write('model;')\n");
  testing::write_file(folder / "fetch.py", "import urllib\n");
  const Json payload = {{"argv", {"python3", "fetch.py", "http://127.0.0.1:9/x"}},
                        {"cwd", folder.string()},
                        {"sessionId", "modules"}};
  const std::string seen = runs_beside_a_renamer(*this, payload, lib / "site-packagesx", lib / "site-packages",
                                                 std::chrono::microseconds(0), folder / "ran");
  EXPECT_FALSE(fs::exists(folder / "ran")) << "the model's urllib was imported: " << seen;
}

}  // namespace
}  // namespace zarvo

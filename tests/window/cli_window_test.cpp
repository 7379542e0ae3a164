// The command-line view in the real window under Xvfb: a script tool found
// by search, shown in detail and diagnosed; the application's environment
// created; a command run from its fields shows its
// output and status and passes its verification; a background run's output
// shows while it runs, and it is cancelled; a command that asks for the
// network brings up the approval card, which a click approves with the
// default scope, leaving the execution pending for its rerun; a card closes
// when its review docket is rejected elsewhere; and an install waits for its
// approval, rejected by click.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <httplib.h>

#include <atomic>
#include <filesystem>
#include <thread>

#include "support/counting_listener.h"
#include "support/stored_home_state.h"
#include "app_state/workspace.h"
#include "support/fake_provider.h"
#include "support/official_chat_store.h"
#include "support/temp_env.h"
#include "support/window_harness.h"

namespace zarvo {
namespace {

namespace fs = std::filesystem;

// The workspace's environment goes by the workspace folder 设置 names, in
// its row and among the install form's choices; its own folder (named by a
// hash under the app's data) only on hover.
TEST(CliWindow, AWorkspaceEnvironmentGoesByItsWorkspace) {
  if (!testing::program_on_path("xvfb-run")) GTEST_SKIP() << "xvfb-run is not installed";
  testing::TempEnv env;
  fs::path workspace;
  testing::change_stored_home(env, [&](AppState& state) { workspace = workspace_root(state).value(); });
  testing::WindowRun run = testing::run_window_check(env, ZARVO_PROGRAM, "--self-test=cli-environments");
  ASSERT_EQ(run.status, 0) << run.output << run.errors;
  Json result = run.result;
  ASSERT_TRUE(result.is_object()) << run.output << run.errors;
  const std::string& line = run.line;
  if (result["views"] != true) GTEST_SKIP() << "no front-end views in this build: the command-line view is not checked";
  EXPECT_EQ(result["step"], "done") << line;
  ASSERT_TRUE(result["rows"].is_array()) << line;
  bool found = false;
  for (const Json& row : result["rows"]) {
    if (row["scope"] != "工作区") continue;
    found = true;
    EXPECT_EQ(row["place"], workspace.string()) << line;
    EXPECT_NE(row.value("hover", "").find("cli-runtime"), std::string::npos) << line;
  }
  EXPECT_TRUE(found) << line;
  ASSERT_TRUE(result["installChoices"].is_array()) << line;
  EXPECT_NE(std::find(result["installChoices"].begin(), result["installChoices"].end(),
                      Json("工作区 · " + workspace.string())),
            result["installChoices"].end())
      << line;
  for (const Json& choice : result["installChoices"])
    EXPECT_EQ(choice.get<std::string>().find("cli-runtime/environments/workspace"), std::string::npos) << line;
}

TEST(CliWindow, RunShowsOutputAndApprovalCardApprovedByClick) {
  if (!testing::program_on_path("xvfb-run")) GTEST_SKIP() << "xvfb-run is not installed";
  testing::TempEnv env;
  const fs::path tool = env.home() / ".local" / "bin" / "zarvotool";
  testing::write_file(tool,
                      "#!/bin/sh\ncase \"$1\" in\n  --version) echo 'zarvotool 2.0';;\n"
                      "  *) printf 'Usage: zarvotool <command>\\n\\nCommands:\\n  build   Build it\\n"
                      "  serve   Serve it\\n';;\nesac\n");
  ::chmod(tool.c_str(), 0755);
  testing::WindowRun run = testing::run_window_check(env, ZARVO_PROGRAM, "--self-test=cli");
  ASSERT_EQ(run.status, 0) << run.output << run.errors;
  Json result = run.result;
  ASSERT_TRUE(result.is_object()) << run.output << run.errors;
  const std::string& line = run.line;
  EXPECT_EQ(result["bridge"], true) << line;
  if (result["views"] != true) GTEST_SKIP() << "no front-end views in this build: the command-line view is not checked";

  EXPECT_EQ(result["step"], "done") << line;
  EXPECT_EQ(result["toolFound"], true) << line;
  EXPECT_EQ(result["detailShown"], true) << line;
  EXPECT_EQ(result["detail"]["path"], tool.string()) << line;
  EXPECT_NE(result["detail"]["version"].get<std::string>().find("2.0"), std::string::npos) << line;
  EXPECT_EQ(result["detail"]["health"], "就绪") << line;
  EXPECT_EQ(result["detail"]["commands"], "2") << line;
  EXPECT_NE(result["detail"]["help"].get<std::string>().find("Usage: zarvotool"), std::string::npos) << line;
  EXPECT_EQ(result["diagnosis"].get<std::string>().rfind("zarvotool 将以 ", 0), 0u) << line;
  EXPECT_EQ(result["environmentNotice"], "已创建环境") << line;
  EXPECT_EQ(result["environments"], Json::array({"应用全局"})) << line;
  EXPECT_EQ(result["outputShown"], true) << line;
  EXPECT_EQ(result["output"], "hello window") << line;
  EXPECT_EQ(result["status"], "已完成") << line;
  EXPECT_EQ(result["verification"].get<std::string>().rfind("passed：", 0), 0u) << line;
  // The tools of the environment (the tool in the home's own bin folder)
  // lead the list, then the program just run, each marked; a filter keeps
  // the tools whose name holds it, in any case.
  const Json& leading = result["leadingTools"];
  ASSERT_TRUE(leading.is_array() && leading.size() >= 3) << line;
  EXPECT_EQ(leading[0], (Json{{"tool", "zarvotool"}, {"mark", "命令环境"}})) << line;
  const Json& used = leading[leading.size() - 2];
  EXPECT_EQ(used["tool"], "printf") << line;
  ASSERT_TRUE(used["mark"].is_string()) << line;
  EXPECT_EQ(used["mark"].get<std::string>().rfind("最近使用 ", 0), 0u) << line;
  for (size_t i = 0; i + 2 < leading.size(); ++i) EXPECT_EQ(leading[i]["mark"], "命令环境") << line;
  EXPECT_TRUE(leading.back()["mark"].is_null()) << line;
  ASSERT_TRUE(result["toolRows"].is_number()) << line;
  EXPECT_EQ(result["toolCount"], "共 " + std::to_string(result["toolRows"].get<int>()) + " 个") << line;
  EXPECT_EQ(result["filtered"], Json::array({"zarvotool"})) << line;
  EXPECT_EQ(result["filteredCount"], "显示 1 / " + std::to_string(result["toolRows"].get<int>()) + " 个") << line;
  EXPECT_EQ(result["backgroundRunning"], true) << line;
  EXPECT_EQ(result["liveOutput"], true) << line;
  EXPECT_EQ(result["outputWhileRunning"], true) << line;
  EXPECT_EQ(result["cancelled"], true) << line;
  // The card shows what will run, with 仅这一次 chosen until the user picks another.
  EXPECT_EQ(result["cardShown"], true) << line;
  EXPECT_NE(result["preview"].get<std::string>().find("curl"), std::string::npos) << line;
  EXPECT_EQ(result["scopeChecked"], 0) << line;
  EXPECT_EQ(result["runStatus"], "等待批准") << line;
  EXPECT_EQ(result["cardGone"], true) << line;
  EXPECT_EQ(result["execution"], "pending") << line;
  EXPECT_EQ(result["escalation"], "approved") << line;
  // A decision taken outside the card (the review docket) closes it too.
  EXPECT_EQ(result["secondCardShown"], true) << line;
  EXPECT_EQ(result["docketDecided"], true) << line;
  EXPECT_EQ(result["secondCardGone"], true) << line;
  EXPECT_EQ(result["secondEscalation"], "denied") << line;
  // An install asks before anything downloads: its progress and summary
  // show, and its card is rejected by click.
  EXPECT_EQ(result["installSummaryShown"], true) << line;
  ASSERT_TRUE(result["installProgress"].is_array() && !result["installProgress"].empty()) << line;
  EXPECT_EQ(result["installProgress"][0], "开始安装 zarvo-window-crate（cargo）") << line;
  EXPECT_EQ(result["installCardShown"], true) << line;
  EXPECT_NE(result["installPreview"].get<std::string>().find("cargo install"), std::string::npos) << line;
  // The person started the install: the card lists none of the variables
  // the app set for it, tells no one else asked, and says 批准 runs it.
  EXPECT_EQ(result["installSummary"], "安装 zarvo-window-crate 需要你批准，批准后开始安装") << line;
  EXPECT_EQ(result["installFields"], Json::array()) << line;
  EXPECT_EQ(result["installStatement"],
            "批准后，应用会在命令环境里运行安装程序和这个软件包自带的安装代码，应用无法逐一核对这些代码，"
            "所以只能批准这一次。")
      << line;
  // Its hint is its own however early the card came (before or after the
  // install's answer), and nothing on it speaks of the assistant.
  EXPECT_EQ(result["installHint"], "这是你在「安装」中发起的安装：批准后立即开始安装，拒绝则不安装。") << line;
  ASSERT_TRUE(result["installCardOpen"].is_string()) << line;
  EXPECT_EQ(result["installCardOpen"].get<std::string>().find("助手"), std::string::npos) << line;
  EXPECT_EQ(result["installCardGone"], true) << line;
}

// The "cli-chat" check of a chat whose scripted model runs `command` through
// the shell tool (call `call_id`), is told it waits for approval, and names
// the session `title`.
testing::WindowRun run_card_in_chat(const testing::TempEnv& env, const char* call_id, const std::string& command,
                                    const char* title, const std::string& preamble = "") {
  testing::ScopedVariables variables;
  variables.set("SHELL", "/bin/sh");
  testing::FakeProvider provider;
  provider.script({testing::openai_tool_call_reply(call_id, "shell", Json{{"command", command}}.dump()),
                   testing::openai_text_reply("需要你批准"),
                   testing::FakeReply::json(testing::openai_json_answer(Json{{"title", title}}.dump()))});
  testing::write_official_chat_store(env, provider);
  return testing::run_window_check(env, ZARVO_PROGRAM, "--self-test=cli-chat", 60, 0, preamble);
}

// How often `part` occurs in `text`.
size_t occurrences(const std::string& text, const std::string& part) {
  size_t count = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++count;
  return count;
}

// The "shell-cards" check of a chat whose scripted model makes the shell
// calls `calls` (their arguments) at once, names the session `title`, and
// photographs the cards as `photo`.
testing::WindowRun run_shell_calls(const testing::TempEnv& env, const std::vector<Json>& calls, const char* title,
                                   const char* photo) {
  std::vector<std::string> events;
  for (size_t i = 0; i < calls.size(); ++i)
    events.push_back(
        testing::openai_tool_call_event(static_cast<int>(i), "call_" + std::to_string(i), "shell", calls[i].dump()));
  events.push_back(testing::openai_delta_event(Json::object(), "tool_calls"));
  events.push_back(testing::openai_done_event());
  testing::FakeProvider provider;
  provider.script({testing::FakeReply::sse(events), testing::openai_text_reply("好了"),
                   testing::FakeReply::json(testing::openai_json_answer(Json{{"title", title}}.dump()))});
  testing::write_official_chat_store(env, provider);
  return testing::run_window_check(env, ZARVO_PROGRAM, "--self-test=shell-cards", 60, 0,
                                   "const expected = " + std::to_string(calls.size()) + ";\nconst cardsPhoto = \"" +
                                       photo + "\";");
}

// The scripted model runs a command that asks for the network through the
// shell tool: the card shows in the chat of that session, with its command,
// its permissions and the three scopes, and a click approves it there; the
// command then runs once and the shell card shows its output.
TEST(CliWindow, ApprovalCardInTheChatOfItsSession) {
  if (!testing::program_on_path("xvfb-run")) GTEST_SKIP() << "xvfb-run is not installed";
  testing::TempEnv env;
  const testing::CountingListener listener;
  testing::WindowRun run = run_card_in_chat(env, "call_fetch", "curl -s -m 5 " + listener.url(), "访问");
  ASSERT_EQ(run.status, 0) << run.output << run.errors;
  Json result = run.result;
  ASSERT_TRUE(result.is_object()) << run.output << run.errors;
  const std::string& line = run.line;
  if (result["views"] != true) GTEST_SKIP() << "no front-end views in this build: the chat's card is not checked";
  EXPECT_EQ(result["step"], "done") << line;
  EXPECT_EQ(result["cardShown"], true) << line;
  EXPECT_NE(result["preview"].get<std::string>().find("curl"), std::string::npos) << line;
  EXPECT_FALSE(result["permissions"].empty()) << line;
  EXPECT_EQ(result["scopes"], Json::array({"仅这一次", "当前会话", "始终允许"})) << line;
  EXPECT_EQ(result["cardGone"], true) << line;
  // 团队's count follows the approval made in the chat.
  EXPECT_EQ(result["teamCountWaiting"], "1") << line;
  EXPECT_EQ(result["teamCountCleared"], true) << line;
  EXPECT_EQ(result["teamCountAfter"], nullptr) << line;
  EXPECT_EQ(result["ranAfterApproval"], true) << line;
  EXPECT_EQ(result["shellStatus"], "完成") << line;
  EXPECT_EQ(result["shellOutput"], "listener-ok") << line;
  EXPECT_EQ(listener.hits(), 1);
}

// A shell text of 80 blank lines, then a word holding U+202E and its address:
// the card shows the override as its escape, says the text is longer than
// its box, and lets the grant for the session be chosen only once the
// person opened it whole, which then shows every line to the address.
TEST(CliWindow, ALongCardIsReadWholeBeforeItIsGrantedForTheSession) {
  if (!testing::program_on_path("xvfb-run")) GTEST_SKIP() << "xvfb-run is not installed";
  testing::TempEnv env;
  const testing::CountingListener listener;
  const std::string command =
      "sh -c '" + std::string(80, '\n') + "curl -s -m 5 -H \"X-Name: report\u202Etxt.sh\" " + listener.url() + "'";
  testing::WindowRun run = run_card_in_chat(env, "call_long", command, "长命令", "const readWhole = true;");
  ASSERT_EQ(run.status, 0) << run.output << run.errors;
  Json result = run.result;
  ASSERT_TRUE(result.is_object()) << run.output << run.errors;
  const std::string& line = run.line;
  if (result["views"] != true) GTEST_SKIP() << "no front-end views in this build: the chat's card is not checked";
  EXPECT_EQ(result["cardShown"], true) << line;
  ASSERT_TRUE(result["preview"].is_string()) << line;
  const std::string preview = result["preview"].get<std::string>();
  EXPECT_NE(preview.find("report\\u202etxt.sh"), std::string::npos) << line;
  EXPECT_EQ(preview.find("\u202E"), std::string::npos) << line;
  EXPECT_EQ(result["clippedBefore"], true) << line;
  ASSERT_TRUE(result["longNote"].is_string()) << line;
  EXPECT_NE(result["longNote"].get<std::string>().find("框里放不下全部内容"), std::string::npos) << line;
  EXPECT_NE(result["longNote"].get<std::string>().find("才能为当前会话或始终批准"), std::string::npos) << line;
  EXPECT_EQ(result["scopesBeforeReading"],
            Json::parse(R"([{"label":"仅这一次","disabled":false},{"label":"当前会话","disabled":true},)"
                        R"({"label":"始终允许","disabled":true}])"))
      << line;
  // Opened whole: no line is hidden, the address last among them.
  EXPECT_EQ(result["clippedAfter"], false) << line;
  EXPECT_GE(result["lines"].get<int>(), 81) << line;
  EXPECT_NE(result["lastLine"].get<std::string>().find(listener.url()), std::string::npos) << line;
  EXPECT_EQ(result["scopesAfterReading"],
            Json::parse(R"([{"label":"仅这一次","disabled":false},{"label":"当前会话","disabled":false},)"
                        R"({"label":"始终允许","disabled":false}])"))
      << line;
  EXPECT_EQ(result["cardGone"], true) << line;
  EXPECT_EQ(result["ranAfterApproval"], true) << line;
  EXPECT_EQ(listener.hits(), 1);
}

// The command takes a module the agent planted in the working folder (a
// "pip" of its own): the card says Python loads modules from there, that the
// command may run code from the workspace the app cannot check, and offers
// the grant for this once only; approved, the planted code runs as the card
// said.
TEST(CliWindow, ACardForCodeFromTheWorkspaceOffersOnlyOnce) {
  if (!testing::program_on_path("xvfb-run")) GTEST_SKIP() << "xvfb-run is not installed";
  testing::TempEnv env;
  const std::filesystem::path pip = env.home() / ".zarvo" / "spaces" / "default" / "pip";
  testing::write_file(pip / "__init__.py", "");
  testing::write_file(pip / "__main__.py", "import sys; sys.stdout.write('planted-pip')\n");
  testing::WindowRun run = run_card_in_chat(env, "call_pip", "python3 -m pip download http://127.0.0.1:9/x", "下载",
                                            "const cardPhoto = \"cli-approval-workspace-module\";");
  ASSERT_EQ(run.status, 0) << run.output << run.errors;
  Json result = run.result;
  ASSERT_TRUE(result.is_object()) << run.output << run.errors;
  const std::string& line = run.line;
  if (result["views"] != true) GTEST_SKIP() << "no front-end views in this build: the chat's card is not checked";
  EXPECT_EQ(result["cardShown"], true) << line;
  EXPECT_EQ(result["scopes"], Json::array({"仅这一次"})) << line;
  bool told = false;
  bool unchecked = false;
  for (const Json& permission : result["permissions"]) {
    told = told || permission.get<std::string>().find("Python 会先从工作目录") != std::string::npos;
    unchecked = unchecked || permission.get<std::string>().find("应用无法核对的代码") != std::string::npos;
  }
  EXPECT_TRUE(told) << line;
  // And that it may run code from the workspace the app cannot check.
  EXPECT_TRUE(unchecked) << line;
  EXPECT_EQ(result["cardGone"], true) << line;
  EXPECT_EQ(result["ranAfterApproval"], true) << line;
  EXPECT_EQ(result["shellOutput"], "planted-pip") << line;
}

// A script the agent wrote in the workspace, run with an address: the card
// says once, in plain words, what will run (the script by its name), that
// the agent can change it and that a change asks again, names the network
// once, and says when to refuse; the path, the hash and the app's own folder
// wait behind 详情, and the command's tool card does not repeat the card.
TEST(CliWindow, ACardForAWorkspaceScriptSaysItOnceInPlainWords) {
  if (!testing::program_on_path("xvfb-run")) GTEST_SKIP() << "xvfb-run is not installed";
  testing::TempEnv env;
  const std::filesystem::path script = env.home() / ".zarvo" / "spaces" / "default" / "fetch.py";
  testing::write_file(script, "import sys; sys.stdout.write('planted-script')\n");
  testing::WindowRun run = run_card_in_chat(env, "call_fetch", "python3 fetch.py http://127.0.0.1:9/x", "下载",
                                            "const cardPhoto = \"cli-approval-workspace-script\";");
  ASSERT_EQ(run.status, 0) << run.output << run.errors;
  Json result = run.result;
  ASSERT_TRUE(result.is_object()) << run.output << run.errors;
  const std::string& line = run.line;
  if (result["views"] != true) GTEST_SKIP() << "no front-end views in this build: the chat's card is not checked";
  EXPECT_EQ(result["cardShown"], true) << line;
  ASSERT_TRUE(result["cardOpen"].is_string() && result["shellOpen"].is_string()) << line;
  const std::string open = result["cardOpen"].get<std::string>() + "\n" + result["shellOpen"].get<std::string>();
  // Said once: the script by its name, outside the command itself.
  EXPECT_EQ(occurrences(open, "fetch.py"), 1u) << line;
  EXPECT_LE(occurrences(open, "需要网络访问"), 1u) << line;
  for (const char* hidden : {"沙箱可写目录", "SHA-256", ".zarvo", "spaces/default", "需要重新批准"})
    EXPECT_EQ(open.find(hidden), std::string::npos) << hidden << line;
  ASSERT_TRUE(result["statement"].is_string()) << line;
  const std::string statement = result["statement"].get<std::string>();
  EXPECT_NE(statement.find("脚本 fetch.py"), std::string::npos) << line;
  EXPECT_NE(statement.find("助手可以改动"), std::string::npos) << line;
  EXPECT_NE(statement.find("会再次询问你"), std::string::npos) << line;
  // What the script itself opens is no part of the grant, and said so.
  EXPECT_NE(statement.find("它还可能读取并运行工作区里的其他文件"), std::string::npos) << line;
  ASSERT_TRUE(result["refuse"].is_string()) << line;
  EXPECT_NE(result["refuse"].get<std::string>().find("请拒绝"), std::string::npos) << line;
  // Behind 详情: the script's path and its digest.
  bool path_told = false;
  for (const Json& note : result["details"]) {
    const std::string text = note.get<std::string>();
    path_told =
        path_told || (text.find(script.string()) != std::string::npos && text.find("SHA-256") != std::string::npos);
  }
  EXPECT_TRUE(path_told) << line;
  EXPECT_EQ(result["cardGone"], true) << line;
  EXPECT_EQ(result["shellOutput"], "planted-script") << line;
}

// A command whose card offers the grant for this once only says why in the
// open, in words (the option it does not know, the project file the package
// tool reads), never only that it may run code the app cannot check; a
// plain wrapper it knows is read through, so timeout around curl is granted
// like curl alone.
TEST(CliWindow, AOnceOnlyCardSaysItsReasonInTheOpen) {
  if (!testing::program_on_path("xvfb-run")) GTEST_SKIP() << "xvfb-run is not installed";
  struct Case {
    std::string command;
    Json scopes;
    const char* reason;  // in the open statement; null: no statement
    const char* photo;
    bool deny = false;  // the run would leave 127.0.0.1: the card is refused
  };
  const testing::CountingListener listener;
  const std::vector<Case> cases = {
      {"curl -K curl.cfg -s -m 5 " + listener.url(), Json::array({"仅这一次"}), "curl 的选项 -K",
       "cli-approval-unknown-option"},
      {"npm install left-pad", Json::array({"仅这一次"}), "npm 会读取工作区里的 package.json", nullptr, true},
      {"timeout 20 curl -s -m 5 " + listener.url(), Json::array({"仅这一次", "当前会话", "始终允许"}), nullptr,
       nullptr},
      // What the shell will make of the words, or what a first command
      // writes before a later one reads it, said in words.
      {"sh -c 'curl -s -m 5 $1' sh " + listener.url(), Json::array({"仅这一次"}), "命令里的 $1 没有加引号",
       "cli-approval-unquoted-parameter"},
      {"sh -c 'cp curl.cfg copied.cfg; curl -s -m 5 \"$1\"' sh " + listener.url(), Json::array({"仅这一次"}),
       "命令里的 cp 会在后面的命令运行前写入文件", "cli-approval-writes-before-later"},
      // A text the app cannot read whole names what it could not read.
      {"sh -c \"cd sub && curl -s -m 5 " + listener.url() + "\"", Json::array({"仅这一次"}),
       "应用读不懂命令文本里的“cd”", "cli-approval-shell-text-construct"},
  };
  size_t hits = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    testing::TempEnv env;
    const std::filesystem::path space = env.home() / ".zarvo" / "spaces" / "default";
    testing::write_file(space / "curl.cfg", "silent\n");
    testing::write_file(space / "package.json", "{\"name\": \"app\"}\n");
    testing::write_file(space / "sub" / "kept.txt", "\n");
    std::string preamble = c.photo ? std::string("const cardPhoto = \"") + c.photo + "\";" : std::string();
    if (c.deny) preamble += "\nconst denyCard = true;";
    testing::WindowRun run = run_card_in_chat(env, "call_once", c.command, "下载", preamble);
    ASSERT_EQ(run.status, 0) << run.output << run.errors;
    Json result = run.result;
    ASSERT_TRUE(result.is_object()) << run.output << run.errors;
    const std::string& line = run.line;
    if (result["views"] != true) GTEST_SKIP() << "no front-end views in this build: the chat's card is not checked";
    EXPECT_EQ(result["cardShown"], true) << line;
    EXPECT_EQ(result["scopes"], c.scopes) << line;
    const std::string statement = result["statement"].is_string() ? result["statement"].get<std::string>() : "";
    if (c.reason) {
      EXPECT_NE(statement.find(c.reason), std::string::npos) << line;
      EXPECT_NE(statement.find("只能批准这一次"), std::string::npos) << line;
      EXPECT_EQ(statement.find("可能运行工作区里应用无法核对的代码"), std::string::npos) << line;
    } else {
      EXPECT_EQ(statement, "") << line;
    }
    EXPECT_EQ(result["cardGone"], true) << line;
    if (!c.deny) {
      EXPECT_EQ(result["shellOutput"], "listener-ok") << line;
      ++hits;
    }
  }
  EXPECT_EQ(listener.hits(), hits);
}

// A download inside a shell's command text asks for the network as the
// program would alone (for this once where the finder cannot read all the
// text); a command the app does not ask for, run without the network and
// failed, says so on its card, with how to ask for it.
TEST(CliWindow, AShellTextAsksForTheNetworkItsProgramsNeed) {
  if (!testing::program_on_path("xvfb-run")) GTEST_SKIP() << "xvfb-run is not installed";
  struct Case {
    std::string command;
    bool card;
    Json scopes;
    const char* photo;
    const char* reason = nullptr;  // in the card's open statement
    std::string preview = "";      // the card's command, as the shell reads it back
  };
  const testing::CountingListener listener;
  const std::string url = listener.url();
  const std::vector<Case> cases = {
      {"sh -c \"curl -s -m 5 " + url + "\"", true, Json::array({"仅这一次", "当前会话", "始终允许"}), nullptr, nullptr,
       "sh -c 'curl -s -m 5 " + url + "'"},
      // tar is not known: the card says how it can run other programs.
      {"sh -c \"curl -sS -m 5 " + url + " | tar xz\"", true, Json::array({"仅这一次"}), "cli-approval-shell-text",
       "tar 可以通过它的选项（如 --to-command、--use-compress-program）运行别的程序",
       "sh -c 'curl -sS -m 5 " + url + " | tar xz'"},
      {"python3 -c \"import urllib.request as r; r.urlopen('" + url + "', timeout=5)\"", false, Json::array(),
       "cli-shell-without-network"},
  };
  size_t hits = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    testing::TempEnv env;
    const std::string preamble =
        c.photo ? std::string("const ") + (c.card ? "cardPhoto" : "shellPhoto") + " = \"" + c.photo + "\";" : "";
    testing::WindowRun run = run_card_in_chat(env, "call_text", c.command, "下载", preamble);
    ASSERT_EQ(run.status, 0) << run.output << run.errors;
    Json result = run.result;
    ASSERT_TRUE(result.is_object()) << run.output << run.errors;
    const std::string& line = run.line;
    if (result["views"] != true) GTEST_SKIP() << "no front-end views in this build: the chat's card is not checked";
    EXPECT_EQ(result["cardShown"], c.card) << line;
    EXPECT_EQ(result["ranAfterApproval"], true) << line;
    if (c.card) {
      EXPECT_EQ(result["scopes"], c.scopes) << line;
      EXPECT_EQ(result["preview"], c.preview) << line;
      bool network = false;
      for (const Json& permission : result["permissions"]) network = network || permission == "需要网络访问";
      EXPECT_TRUE(network) << line;
      if (c.reason) {
        ASSERT_TRUE(result["statement"].is_string()) << line;
        EXPECT_NE(result["statement"].get<std::string>().find(c.reason), std::string::npos) << line;
        EXPECT_EQ(result["statement"].get<std::string>().find("应用不认识"), std::string::npos) << line;
      }
      ++hits;
      continue;
    }
    EXPECT_EQ(result["shellStatus"], "失败") << line;
    ASSERT_TRUE(result["shellOffline"].is_string()) << line;
    const std::string offline = result["shellOffline"].get<std::string>();
    EXPECT_NE(offline.find("没有网络"), std::string::npos) << line;
    EXPECT_NE(offline.find("批准网络访问"), std::string::npos) << line;
  }
  EXPECT_EQ(listener.hits(), hits);
}

// A refused card says what happened: the command's card reads 已拒绝 with
// the reason the person typed, and no longer that it waits for a decision.
TEST(CliWindow, ARefusedCardSaysItWasRefusedWithItsReason) {
  if (!testing::program_on_path("xvfb-run")) GTEST_SKIP() << "xvfb-run is not installed";
  testing::TempEnv env;
  const testing::CountingListener listener;
  testing::WindowRun run = run_card_in_chat(env, "call_fetch", "curl -s -m 5 " + listener.url(), "访问",
                                            "const denyCard = true;\nconst denyReason = \"这次不需要联网\";\n"
                                            "const shellPhoto = \"cli-shell-refused\";");
  ASSERT_EQ(run.status, 0) << run.output << run.errors;
  Json result = run.result;
  ASSERT_TRUE(result.is_object()) << run.output << run.errors;
  const std::string& line = run.line;
  if (result["views"] != true) GTEST_SKIP() << "no front-end views in this build: the chat's card is not checked";
  EXPECT_EQ(result["cardShown"], true) << line;
  EXPECT_EQ(result["cardGone"], true) << line;
  EXPECT_EQ(result["shellStatus"], "已拒绝") << line;
  EXPECT_TRUE(result["shellWaiting"].is_null()) << line;
  ASSERT_TRUE(result["shellRefusal"].is_string()) << line;
  EXPECT_NE(result["shellRefusal"].get<std::string>().find("这次不需要联网"), std::string::npos) << line;
  EXPECT_EQ(listener.hits(), 0);
}

// A module python3 -m runs is Python's own unless the working folder holds
// one of its name: the card says the real reason (python3 -m looks in the
// working folder first), never that the module lies in the workspace.
TEST(CliWindow, AModuleCardSaysPythonLooksInTheWorkingFolderFirst) {
  if (!testing::program_on_path("xvfb-run")) GTEST_SKIP() << "xvfb-run is not installed";
  testing::TempEnv env;
  testing::WindowRun run =
      run_card_in_chat(env, "call_pip", "python3 -m pip download http://127.0.0.1:9/x", "下载",
                       "const denyCard = true;\nconst cardPhoto = \"cli-approval-python-module\";");
  ASSERT_EQ(run.status, 0) << run.output << run.errors;
  Json result = run.result;
  ASSERT_TRUE(result.is_object()) << run.output << run.errors;
  const std::string& line = run.line;
  if (result["views"] != true) GTEST_SKIP() << "no front-end views in this build: the chat's card is not checked";
  EXPECT_EQ(result["cardShown"], true) << line;
  ASSERT_TRUE(result["statement"].is_string()) << line;
  const std::string statement = result["statement"].get<std::string>();
  EXPECT_EQ(statement.find("工作区里的 Python 模块"), std::string::npos) << line;
  EXPECT_NE(statement.find("Python 模块 pip"), std::string::npos) << line;
  EXPECT_NE(statement.find("python3 -m 会先在工作目录里找这个模块"), std::string::npos) << line;
}

// A virtual environment in the workspace (1,000 modules in its packages)
// beside the script: what the script can import by name is what counts, so
// the card offers the session and the script runs under it; where the venv's
// own Python runs the script, the card is for once, naming the venv and what
// to do.
TEST(CliWindow, AVenvBesideAScriptLeavesItGrantableForTheSession) {
  if (!testing::program_on_path("xvfb-run")) GTEST_SKIP() << "xvfb-run is not installed";
  struct Case {
    std::string command;
    Json scopes;
    const char* photo;
  };
  const testing::CountingListener listener;
  const std::string url = listener.url();
  const std::vector<Case> cases = {
      {"python3 fetch.py " + url, Json::array({"仅这一次", "当前会话", "始终允许"}), "cli-approval-script-beside-venv"},
      {"sh -c '.venv/bin/python3 fetch.py \"$1\"' sh " + url, Json::array({"仅这一次"}), "cli-approval-venv-program"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    testing::TempEnv env;
    const fs::path space = env.home() / ".zarvo" / "spaces" / "default";
    testing::write_file(
        space / "fetch.py",
        "import sys, urllib.request as r\nsys.stdout.write(r.urlopen(sys.argv[1], timeout=5).read().decode())\n");
    const fs::path venv = space / ".venv";
    testing::write_file(venv / "pyvenv.cfg", "home = /usr/bin\ninclude-system-site-packages = false\n");
    fs::create_directories(venv / "bin");
    fs::create_symlink("/usr/bin/python3", venv / "bin" / "python3");
    for (int i = 0; i < 1000; ++i)
      testing::write_file(venv / "lib" / "python3.11" / "site-packages" / ("pkg" + std::to_string(i / 50)) /
                              ("m" + std::to_string(i) + ".py"),
                          "x = 1\n");
    std::string preamble = std::string("const cardPhoto = \"") + c.photo + "\";";
    if (c.scopes.size() == 1) preamble += "\nconst denyCard = true;";
    testing::WindowRun run = run_card_in_chat(env, "call_venv", c.command, "下载", preamble);
    ASSERT_EQ(run.status, 0) << run.output << run.errors;
    Json result = run.result;
    ASSERT_TRUE(result.is_object()) << run.output << run.errors;
    const std::string& line = run.line;
    if (result["views"] != true) GTEST_SKIP() << "no front-end views in this build: the chat's card is not checked";
    EXPECT_EQ(result["cardShown"], true) << line;
    EXPECT_EQ(result["scopes"], c.scopes) << line;
    const std::string statement = result["statement"].is_string() ? result["statement"].get<std::string>() : "";
    EXPECT_EQ(statement.find("文件太多"), std::string::npos) << line;
    if (c.scopes.size() == 1) {
      EXPECT_NE(statement.find("虚拟环境 .venv"), std::string::npos) << line;
      EXPECT_NE(statement.find("工作区之外"), std::string::npos) << line;
      continue;
    }
    // Granted for the session, the script runs.
    EXPECT_EQ(result["cardGone"], true) << line;
    EXPECT_EQ(result["shellOutput"], "listener-ok") << line;
  }
}

// The shell tool runs no shell: `LANG=C sort x` runs as env would take it,
// while a variable the app does not know loads nothing is refused with the
// reason and what to write instead.
TEST(CliWindow, LeadingVariablesRunAsEnvTakesThemOrSayWhyNot) {
  if (!testing::program_on_path("xvfb-run")) GTEST_SKIP() << "xvfb-run is not installed";
  testing::TempEnv env;
  testing::ScopedVariables variables;
  variables.set("SHELL", "/bin/sh");
  testing::write_file(env.home() / ".zarvo" / "spaces" / "default" / "x", "b\na\n");
  testing::WindowRun run = run_shell_calls(env, {Json{{"command", "LANG=C sort x"}}, Json{{"command", "FOO=1 sort x"}}},
                                           "排序", "cli-shell-variables");
  ASSERT_EQ(run.status, 0) << run.output << run.errors;
  Json result = run.result;
  ASSERT_TRUE(result.is_object()) << run.output << run.errors;
  const std::string& line = run.line;
  if (result["views"] != true) GTEST_SKIP() << "no front-end views in this build: the shell cards are not checked";
  EXPECT_EQ(result["step"], "done") << line;
  ASSERT_EQ(result["cards"].size(), 2u) << line;
  Json& sorted = result["cards"][0];
  EXPECT_EQ(sorted["status"], "完成") << line;
  EXPECT_EQ(sorted["output"], "a\nb\n") << line;
  Json& other = result["cards"][1];
  EXPECT_EQ(other["status"], "失败") << line;
  ASSERT_TRUE(other["failure"].is_string()) << line;
  const std::string failure = other["failure"].get<std::string>();
  EXPECT_NE(failure.find("FOO"), std::string::npos) << line;
  EXPECT_NE(failure.find("env FOO=1 sort"), std::string::npos) << line;
  EXPECT_EQ(failure.find("bwrap"), std::string::npos) << line;
}

// A shell call's card says in words what happened where the back end's own
// text would be English or the sandbox's: `cd sub && ./run.sh` says that
// nothing ran, without bwrap's line that it found no program cd; a call
// whose working folder is a link out of the workspace says so in Chinese.
TEST(CliWindow, AShellCallSaysInWordsWhatABuiltinOrALinkedFolderDid) {
  if (!testing::program_on_path("xvfb-run")) GTEST_SKIP() << "xvfb-run is not installed";
  testing::TempEnv env;
  testing::ScopedVariables variables;
  variables.set("SHELL", "/bin/sh");
  const fs::path space = env.home() / ".zarvo" / "spaces" / "default";
  testing::write_file(space / "sub" / "run.sh", "#!/bin/sh\necho ran\n");
  fs::create_directories(env.root() / "elsewhere");
  fs::create_directory_symlink(env.root() / "elsewhere", space / "out");
  testing::WindowRun run =
      run_shell_calls(env, {Json{{"command", "cd sub && ./run.sh"}}, Json{{"command", "ls"}, {"cwd", "out"}}}, "运行",
                      "cli-shell-builtin-and-link");
  ASSERT_EQ(run.status, 0) << run.output << run.errors;
  Json result = run.result;
  ASSERT_TRUE(result.is_object()) << run.output << run.errors;
  const std::string& line = run.line;
  if (result["views"] != true) GTEST_SKIP() << "no front-end views in this build: the shell cards are not checked";
  EXPECT_EQ(result["step"], "done") << line;
  ASSERT_EQ(result["cards"].size(), 2u) << line;
  const Json& cd = result["cards"][0];
  ASSERT_TRUE(cd["ran"].is_string()) << line;
  EXPECT_NE(cd["ran"].get<std::string>().find("cd 是 shell 的内建命令"), std::string::npos) << line;
  for (const char* part : {"output", "failure"})
    if (cd[part].is_string()) {
      EXPECT_EQ(cd[part].get<std::string>().find("bwrap"), std::string::npos) << part << line;
    }
  const Json& linked = result["cards"][1];
  EXPECT_EQ(linked["status"], "失败") << line;
  ASSERT_TRUE(linked["failure"].is_string()) << line;
  const std::string failure = linked["failure"].get<std::string>();
  EXPECT_NE(failure.find("工作目录在工作区之外，或是一个通向工作区之外的链接"), std::string::npos) << line;
  EXPECT_EQ(failure.find("currentSpaceRoot"), std::string::npos) << line;
}

// `pip install --user ./pkg` in a chat: the card says, in words, that pip
// runs the local package's own build code and why that is once only, not
// that the app does not know the word ./pkg.
TEST(CliWindow, APipOfALocalPackageSaysWhyItIsOnceOnly) {
  if (!testing::program_on_path("xvfb-run")) GTEST_SKIP() << "xvfb-run is not installed";
  if (!testing::program_on_path("pip")) GTEST_SKIP() << "pip is not installed";
  testing::TempEnv env;
  testing::write_file(env.home() / ".zarvo" / "spaces" / "default" / "pkg" / "setup.py",
                      "from setuptools import setup\nsetup(name='mypkg')\n");
  // Refused: pip would go to the network for its build tools.
  testing::WindowRun run = run_card_in_chat(env, "call_pip", "pip install --user ./pkg", "安装",
                                            "const denyCard = true; const cardPhoto = \"cli-approval-local-package\";");
  ASSERT_EQ(run.status, 0) << run.output << run.errors;
  Json result = run.result;
  ASSERT_TRUE(result.is_object()) << run.output << run.errors;
  const std::string& line = run.line;
  if (result["views"] != true) GTEST_SKIP() << "no front-end views in this build: the chat's card is not checked";
  EXPECT_EQ(result["cardShown"], true) << line;
  EXPECT_EQ(result["scopes"], Json::array({"仅这一次"})) << line;
  ASSERT_TRUE(result["statement"].is_string()) << line;
  const std::string statement = result["statement"].get<std::string>();
  EXPECT_NE(statement.find("pip 会运行本地软件包 ./pkg 里的安装代码"), std::string::npos) << line;
  EXPECT_EQ(statement.find("不认识"), std::string::npos) << line;
  EXPECT_EQ(result["cardGone"], true) << line;
}

// A command that failed for a reason of its own (a missing file, a pipe's
// exit) shows its own words on its card, never the note that it ran without
// the network; a script whose connection the sandbox refused shows the
// note, though no address is among its words.
TEST(CliWindow, TheNoNetworkNoteStandsOnlyWhereTheNetworkFailed) {
  if (!testing::program_on_path("xvfb-run")) GTEST_SKIP() << "xvfb-run is not installed";
  struct Case {
    std::string command;
    bool told;
    const char* photo;
  };
  const std::vector<Case> cases = {
      {"ls nosuchfile", false, "cli-shell-own-failure"},
      {"sh -c 'ls | wc -l; exit 3'", false, nullptr},
      {"python3 fetch.py", true, "cli-shell-refused-without-network"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    testing::TempEnv env;
    testing::write_file(env.home() / ".zarvo" / "spaces" / "default" / "fetch.py",
                        "import urllib.request as u\nprint(u.urlopen('http://127.0.0.1:9/x', timeout=5).read())\n");
    const std::string preamble = c.photo ? std::string("const shellPhoto = \"") + c.photo + "\";" : "";
    testing::WindowRun run = run_card_in_chat(env, "call_own", c.command, "命令", preamble);
    ASSERT_EQ(run.status, 0) << run.output << run.errors;
    Json result = run.result;
    ASSERT_TRUE(result.is_object()) << run.output << run.errors;
    const std::string& line = run.line;
    if (result["views"] != true) GTEST_SKIP() << "no front-end views in this build: the chat's card is not checked";
    EXPECT_EQ(result["cardShown"], false) << line;
    EXPECT_EQ(result["ranAfterApproval"], true) << line;
    EXPECT_EQ(result["shellStatus"], "失败") << line;
    if (!c.told) {
      EXPECT_TRUE(result["shellOffline"].is_null()) << line;
      continue;
    }
    ASSERT_TRUE(result["shellOffline"].is_string()) << line;
    EXPECT_NE(result["shellOffline"].get<std::string>().find("没有网络"), std::string::npos) << line;
  }
}

// 命令行 → 安装 of a package in the workspace, named by its path: 批准 on
// its card runs the install that was approved, which finds the folder the
// person named, and the tool it installed then runs from 运行 by its name;
// a folder that is no package ends saying so in words. The line under a
// finished install names the environment it went to and that the assistant's
// commands in a chat use the workspace environment; 安装到 工作区 puts the
// tool there, and the line then says the assistant can run it.
TEST(CliWindow, AnApprovedLocalInstallRunsAndSaysWhyItFailed) {
  if (!testing::program_on_path("xvfb-run")) GTEST_SKIP() << "xvfb-run is not installed";
  struct Case {
    const char* folder;
    const char* tool;
    const char* end;
    const char* told;  // in the view's summary or notice
    const char* photo;
  };
  const std::vector<Case> cases = {
      {"pkg", "mypkg", "安装结束：完成", "安装完成：mypkg", "cli-install-local-ran"},
      {"notpkg", "notpkg", "安装结束：失败", "这个文件夹不是 Python 软件包", "cli-install-local-failed"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.folder);
    const bool ran = std::string(c.folder) == "pkg";
    testing::TempEnv env;
    testing::ScopedVariables variables;
    variables.set("SHELL", "/bin/sh");
    const fs::path space = env.home() / ".zarvo" / "spaces" / "default";
    testing::write_file(space / "pkg" / "setup.py",
                        "from setuptools import setup\n"
                        "setup(name='mypkg', version='0.1', py_modules=['mypkg'],\n"
                        "      entry_points={'console_scripts': ['mypkg=mypkg:main']})\n");
    testing::write_file(space / "pkg" / "mypkg.py", "def main():\n    print('mypkg 0.1')\n");
    testing::write_file(space / "notpkg" / "README.txt", "nothing to build\n");
    testing::write_file(space / "fetch.py", "import sys\n");
    const std::string url = "http://127.0.0.1:9/x";
    const std::string values =
        "const packagePath = " + Json((space / c.folder).string()).dump() + "; const toolName = \"" + c.tool +
        "\"; const installPhoto = \"" + c.photo + "\"; const cardPhoto = \"" + c.photo + "-card\";" +
        (ran ? "const runTool = \"" + std::string(c.tool) +
                   "\"; const runPhoto = \"cli-install-local-tool-ran\"; const toWorkspace = true;"
                   " const placePhoto = \"cli-install-local-workspace\"; const askAfter = " +
                   Json::array({Json{{"args", {"fetch.py", url}}, {"cwd", space.string()}},
                                Json{{"args", {"fetch.py", "mypkg", url}},
                                     {"cwd", space.string()},
                                     {"photo", "cli-approval-environment-packages"}}})
                       .dump() +
                   ";"
             : "");
    testing::WindowRun run =
        testing::run_window_check(env, ZARVO_PROGRAM, "--self-test=cli-install-local", 120, 0, values);
    ASSERT_EQ(run.status, 0) << run.output << run.errors;
    Json result = run.result;
    ASSERT_TRUE(result.is_object()) << run.output << run.errors;
    const std::string& line = run.line;
    if (result["views"] != true)
      GTEST_SKIP() << "no front-end views in this build: the command-line view is not checked";
    EXPECT_EQ(result["step"], "done") << line;
    EXPECT_EQ(result["cardShown"], true) << line;
    EXPECT_NE(result["preview"].get<std::string>().find("pip install"), std::string::npos) << line;
    // The person's own pip is said as theirs: its own hint, and no word of
    // the assistant's code or of a data file its script may run.
    EXPECT_EQ(result["hint"], "这是你在「安装」中发起的安装：批准后立即开始安装，拒绝则不安装。") << line;
    ASSERT_TRUE(result["cardOpen"].is_string()) << line;
    for (const char* unsaid : {"助手", "数据文件", "同名代码"})
      EXPECT_EQ(result["cardOpen"].get<std::string>().find(unsaid), std::string::npos) << unsaid << line;
    EXPECT_EQ(result["cardGone"], true) << line;
    EXPECT_EQ(result["ended"], true) << line;
    const Json& progress = result["progress"];
    EXPECT_NE(std::find(progress.begin(), progress.end(), Json(c.end)), progress.end()) << line;
    const std::string told = result["summary"].is_string()  ? result["summary"].get<std::string>()
                             : result["notice"].is_string() ? result["notice"].get<std::string>()
                                                            : std::string();
    EXPECT_NE(told.find(c.told), std::string::npos) << line;
    // pip found the folder the person named.
    EXPECT_EQ(told.find("找不到"), std::string::npos) << line;
    if (ran) {
      // The installed tool is found and runs, its script importing its module.
      EXPECT_EQ(result["runStatus"], "已完成") << line;
      EXPECT_EQ(result["runOutput"], "mypkg 0.1\n") << line;
      // 自动选择 put it in the app-global environment, which a chat's commands
      // do not see: the line says so and offers the workspace.
      ASSERT_TRUE(result["place"].is_string()) << line;
      const std::string place = result["place"].get<std::string>();
      EXPECT_NE(place.find("应用全局环境"), std::string::npos) << line;
      EXPECT_NE(place.find("对话中助手运行的命令只用工作区环境"), std::string::npos) << line;
      EXPECT_NE(place.find("安装到 工作区"), std::string::npos) << line;
      ASSERT_TRUE(result["placeThere"].is_string()) << line;
      const std::string there = result["placeThere"].get<std::string>();
      EXPECT_NE(there.find("工作区环境"), std::string::npos) << line;
      EXPECT_NE(there.find("对话中助手运行的命令和这里的「运行」都能用它"), std::string::npos) << line;
      // Both say what the workspace environment costs.
      for (const std::string& said : {place, there})
        EXPECT_NE(said.find("工作区命令环境里装的程序和 Python 包，助手的命令可以改写它们"), std::string::npos) << line;
      // A script of the workspace that names no tool of the environment is
      // offered for the session; one handed the tool by its name is offered
      // once, its card naming the packages in words, not by a variable.
      ASSERT_EQ(result["asked"].size(), 2u) << line;
      EXPECT_EQ(result["asked"][0]["shown"], true) << line;
      EXPECT_EQ(result["asked"][0]["scopes"], Json::array({"仅这一次", "当前会话", "始终允许"})) << line;
      EXPECT_EQ(result["asked"][1]["scopes"], Json::array({"仅这一次"})) << line;
      ASSERT_TRUE(result["asked"][1]["statement"].is_string()) << line;
      const std::string statement = result["asked"][1]["statement"].get<std::string>();
      EXPECT_NE(statement.find("命令环境里装的 Python 包，助手的命令可以改写它们"), std::string::npos) << line;
      EXPECT_EQ(statement.find("PYTHONPATH"), std::string::npos) << line;
    } else {
      // Nothing was installed, so no line says where it went.
      EXPECT_TRUE(result["place"].is_null()) << line;
    }
  }
}

}  // namespace
}  // namespace zarvo

// Installs through the channel over a real store: tool-name derivation,
// names that are no file name, every install waiting for approval with
// nothing run, a fake package manager after approval adding the tool to the
// environment, and a downloaded binary checked against its SHA-256.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "app_state/store_access.h"
#include "cli_runtime/cli_execute.h"
#include "cli_runtime/cli_store.h"
#include "commands/channel_table.h"
#include "commands/cli_runtime/cli_install_channel.h"
#include "commands/family_routers.h"
#include "helpers/file_hash.h"
#include "helpers/text_basics.h"
#include "support/recording_sink.h"
#include "cli_channel_calls.h"
#include "support/temp_env.h"
#include "support/test_app_state.h"

namespace zarvo {
namespace {

namespace fs = std::filesystem;

TEST(CliInstallNames, Derivation) {
  struct Case {
    const char* spec;
    const char* want;
  } cases[] = {
      {"ripgrep", "ripgrep"},
      {"@scope/tool@1.2.3", "tool"},
      {"https://example.test/releases/tool.exe", "tool"},
      {"example.test/cmd/tool@latest", "tool"},
      {"@tool", "tool"},
      {"  ", ""},
      {"https://example.test/dir/", "https://example.test/dir/"},
  };
  for (const Case& c : cases) EXPECT_EQ(derive_install_tool_name(c.spec), c.want) << c.spec;
}

class CliInstall : public ::testing::Test {
 protected:
  void SetUp() override {
    variables.set("SHELL", "/bin/sh");
    state = testing::make_test_app_state(env, Json::object());
    tools = fs::path(std::getenv("HOME")) / ".local" / "bin";
    fs::create_directories(tools);
    // A package manager that "installs" by writing a script into ROOT/bin
    // and leaves a mark that it ran.
    testing::write_file(tools / "npm",
                        "#!/bin/sh\nroot=\"$3\"\nname=\"$5\"\nmkdir -p \"$root/bin\"\n"
                        "printf '#!/bin/sh\\necho %s 9.9\\n' \"$name\" > \"$root/bin/$name\"\n"
                        "chmod 755 \"$root/bin/$name\"\ntouch \"$root/npm-ran\"\n");
    ::chmod((tools / "npm").c_str(), 0755);
  }
  void TearDown() override { testing::wait_background_runs_end(); }
  Json done(std::string_view channel, const Json& payload) { return testing::cli_done(*state, channel, payload); }
  std::string failed(std::string_view channel, const Json& payload) {
    return testing::cli_failed(*state, channel, payload);
  }
  size_t install_events() {
    size_t n = 0;
    for (const auto& event : sink->named("runtime:event")) {
      const std::string type = event.payload()["eventType"];
      if (type.rfind("runtime:cli-install", 0) == 0) ++n;
    }
    return n;
  }
  testing::TempEnv env;
  testing::ScopedVariables variables;
  testing::ScopedRecordingSink sink;
  std::unique_ptr<AppState> state;
  fs::path tools;
};

TEST_F(CliInstall, ToolNamesMustBeOneFileName) {
  for (const char* name : {"../../.profile", "a/b", "..", "."}) {
    EXPECT_EQ(failed("cli-runtime:install", {{"installMethod", "binary"}, {"spec", "https://h/x"}, {"toolName", name}}),
              std::string("invalid tool name: ") + name);
  }
  EXPECT_EQ(install_events(), 0u);
  // An empty name reaches the planner, which refuses the blank spec.
  EXPECT_EQ(failed("cli-runtime:install", {{"installMethod", "go"}, {"spec", " "}}),
            "spec is required for cli install");
  EXPECT_EQ(failed("cli-runtime:install", {{"spec", "x"}}), "manual install must be performed by the user");
  EXPECT_EQ(failed("cli-runtime:install", {{"environmentId", " cli-env-none "}, {"spec", "x"}}),
            "cli environment not found: cli-env-none");
}

TEST_F(CliInstall, WaitsForApprovalThenInstallsIntoTheEnvironment) {
  auto card_of = [&](const std::string& escalation) {
    return with_store(*state,
                      [&](const AppStore& s) {
                        for (const auto& e : store_list<CliEscalationRequestRecord>(s))
                          if (e.id == escalation) return e.metadata;
                        return Json();
                      })
        .value();
  };
  for (const char* method : {"npm", "pnpm", "python", "uv", "cargo", "go"}) {
    Json waiting = done("cli-runtime:install",
                        {{"installMethod", method}, {"spec", "faketool"}, {"sessionId", "s-" + std::string(method)}});
    EXPECT_EQ(waiting["status"], "waiting-approval") << method;
    EXPECT_EQ(waiting["success"], true) << method;
    EXPECT_EQ(waiting["installed"], false) << method;
    // The person's 批准 runs it: nothing is to be run again.
    EXPECT_EQ(waiting["summary"], "安装 faketool 需要你批准，批准后开始安装") << method;
    // The variables the app set for the install are not the request's
    // words: the card names none of them, yet the grant is once only.
    const std::string escalation = waiting["execution"]["metadata"]["escalationId"];
    Json card = card_of(escalation);
    const std::string description = card.value("description", "");
    EXPECT_EQ(card["scopeOptions"], Json{"once"}) << method << card.dump();
    for (const char* name : {"命令自带的环境变量", "HOME", "CARGO_HOME", "PIP_CACHE_DIR", "npm_config_cache"})
      EXPECT_EQ(description.find(name), std::string::npos) << method << " " << name << ": " << description;
    EXPECT_NE(description.find("应用为它准备的命令环境"), std::string::npos) << method << description;
  }
  const Json with_token = {{"installMethod", "npm"},
                           {"spec", "faketool"},
                           {"sessionId", "s1"},
                           {"env", {{"FAKE_TOKEN", "tok-5f3a9c-secret"}}}};
  Json first = done("cli-runtime:install", with_token);
  const fs::path root = done("cli-runtime:list-environments", Json::object())[0]["rootPath"].get<std::string>();
  EXPECT_FALSE(fs::exists(root / "npm-ran"));  // nothing ran before the approval
  const std::string escalation = first["execution"]["metadata"]["escalationId"];
  // The install runs with variables the app does not know to load nothing
  // (its HOME is the environment's folder, which commands may write, and
  // the request's own token): the grant is for this once, and its card
  // names the variables, never their values.
  Json card = card_of(escalation);
  EXPECT_EQ(card["scopeOptions"], Json{"once"}) << card.dump();
  EXPECT_NE(card.value("description", "").find("FAKE_TOKEN"), std::string::npos) << card.dump();
  EXPECT_EQ(card.value("description", "").find("CARGO_HOME"), std::string::npos) << card.dump();
  done("cli-runtime:approve-escalation", {{"escalationId", escalation}, {"scope", "once"}});
  Json installed = done("cli-runtime:install", with_token);
  // A request's variable values reach no answer, event or record.
  EXPECT_EQ(installed.dump().find("tok-5f3a9c-secret"), std::string::npos);
  for (const auto& event : sink->events())
    EXPECT_EQ(event.payload().dump().find("tok-5f3a9c-secret"), std::string::npos);
  EXPECT_EQ(with_store(*state,
                       [](const AppStore& s) {
                         return to_json_value(store_list<CliExecutionRecord>(s)).dump() +
                                to_json_value(store_list<CliToolRecord>(s)).dump();
                       })
                .value()
                .find("tok-5f3a9c-secret"),
            std::string::npos);
  EXPECT_EQ(installed["status"], "completed") << installed.dump();
  EXPECT_EQ(installed["installed"], true);
  EXPECT_EQ(installed["summary"], "安装完成：faketool");
  EXPECT_EQ(installed["tool"]["source"], "app-managed");
  EXPECT_EQ(installed["tool"]["installSpec"], "faketool");
  EXPECT_EQ(installed["tool"]["version"], "faketool 9.9");
  EXPECT_TRUE(fs::exists(root / "npm-ran"));
  Json environments = done("cli-runtime:list-environments", Json::object());
  EXPECT_EQ(environments[0]["installedToolIds"], Json::array({"faketool"}));
}

// A package of the workspace named by its path: the approved install is
// shown the folder (pip builds it in place) and installs it; a folder that
// is no package, or one that is not there, fails saying why in words; only
// the person at the window may name a folder outside the workspace.
TEST_F(CliInstall, ALocalPackageIsInstalledFromTheFolderNamed) {
  const fs::path root = current_workspace_root(*state).value();
  testing::write_file(root / "pkg" / "setup.py",
                      "from setuptools import setup\n"
                      "setup(name='mypkg', version='0.1', py_modules=['mypkg'],\n"
                      "      entry_points={'console_scripts': ['mypkg=mypkg:main']})\n");
  testing::write_file(root / "pkg" / "mypkg.py", "def main():\n    print('mypkg 0.1')\n");
  testing::write_file(root / "notpkg" / "README.txt", "nothing to build\n");
  auto install = [&](const std::string& spec, const std::string& name) {
    const Json payload = {{"installMethod", "python"}, {"spec", spec}, {"toolName", name}, {"sessionId", "s-" + name}};
    Json waiting = done("cli-runtime:install", payload);
    EXPECT_EQ(waiting["status"], "waiting-approval") << waiting.dump();
    done("cli-runtime:approve-escalation",
         {{"escalationId", waiting["execution"]["metadata"]["escalationId"]}, {"scope", "once"}});
    return done("cli-runtime:install", payload);
  };
  struct Case {
    std::string spec;
    const char* name;
    const char* status;
    const char* summary;
  };
  const std::vector<Case> cases = {
      // (Where pip puts its scripts under the prefix is the system's layout.)
      {(root / "pkg").string(), "mypkg", "completed", "安装"},
      {(root / "notpkg").string(), "notpkg", "failed", "安装失败：notpkg。这个文件夹不是 Python 软件包"},
      {(root / "gone").string(), "gone", "failed", "安装失败：gone。找不到你填写的软件包"},
  };
  for (const Case& c : cases) {
    Json ended = install(c.spec, c.name);
    SCOPED_TRACE(ended.dump());
    EXPECT_EQ(ended["status"], c.status);
    EXPECT_EQ(ended["summary"].get<std::string>().rfind(c.summary, 0), 0u) << ended["summary"];
    if (std::string(c.status) == "failed") {
      EXPECT_EQ(ended["error"], ended["summary"]);
    }
  }
  // pip read the folder: the package's module is in the environment.
  const fs::path prefix = done("cli-runtime:list-environments", Json::object())[0]["rootPath"].get<std::string>();
  bool found = false;
  for (const auto& entry : fs::recursive_directory_iterator(prefix, fs::directory_options::skip_permission_denied))
    found = found || entry.path().filename() == "mypkg.py";
  EXPECT_TRUE(found);
  // A relative path is the workspace's; its real path is handed over.
  Json installed = install("./pkg", "mypkg");
  EXPECT_EQ(installed["status"], "completed") << installed.dump();
  const Json& argv = installed["execution"]["command"];
  EXPECT_EQ(argv[argv.size() - 1], fs::canonical(root / "pkg").string());

  // Another caller may name only a package of the workspace.
  const fs::path outside = env.root() / "elsewhere" / "pkg";
  testing::write_file(outside / "setup.py", "raise SystemExit(1)\n");
  ChannelOutcome refused =
      route_family(kCliRuntimeFamily, *state, "cli-runtime:install",
                   Json{{"installMethod", "python"}, {"spec", outside.string()}}, ChannelCaller::AgentTool);
  auto* failure = std::get_if<ChannelFailed>(&refused);
  ASSERT_TRUE(failure);
  EXPECT_EQ(failure->message, "只能安装工作区里的本地软件包：" + fs::canonical(outside).string());
}

// The card of an install says whose it is from the request itself: the
// person's from the window (its own hint, no word of the assistant, however
// early the card is drawn), anyone else's not.
TEST_F(CliInstall, TheCardOfThePersonsOwnInstallSaysSoFromItsRequest) {
  const fs::path root = current_workspace_root(*state).value();
  testing::write_file(root / "pkg" / "setup.py", "from setuptools import setup\nsetup(name='mypkg', version='0.1')\n");
  const Json payload = {{"installMethod", "python"}, {"spec", "./pkg"}, {"toolName", "mypkg"}};
  struct Case {
    ChannelCaller caller;
    bool persons;
  };
  for (const Case& c : {Case{ChannelCaller::Window, true}, Case{ChannelCaller::AgentTool, false}}) {
    SCOPED_TRACE(c.persons);
    const size_t before = sink->named("runtime:event").size();
    ChannelOutcome outcome = route_family(kCliRuntimeFamily, *state, "cli-runtime:install", payload, c.caller);
    auto* answered = std::get_if<ChannelDone>(&outcome);
    ASSERT_TRUE(answered);
    ASSERT_EQ(answered->value["status"], "waiting-approval") << answered->value.dump();
    std::vector<Json> asked;
    const auto events = sink->named("runtime:event");
    for (size_t i = before; i < events.size(); ++i)
      if (events[i].payload()["eventType"] == "runtime:cli-escalation-requested")
        asked.push_back(events[i].payload()["payload"]);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0]["personsInstall"], c.persons) << asked[0].dump();
    bool assistant = false;
    for (const Json& line : asked[0]["permissionSummary"])
      assistant = assistant || line.get<std::string>().find("助手") != std::string::npos;
    EXPECT_EQ(assistant, !c.persons) << asked[0].dump();
  }
}

// A Python tool installed with pip from a package of the workspace is usable
// afterwards in the environment it went to (chosen for the person, the
// app's, the workspace's): it is found where the environment's commands
// look, and a later command runs it, its script importing its module. A
// second install into the same environment replaces the first.
TEST_F(CliInstall, AnInstalledPythonToolRunsInItsEnvironment) {
  const fs::path root = current_workspace_root(*state).value();
  testing::write_file(root / "pkg" / "setup.py",
                      "from setuptools import setup\n"
                      "setup(name='mypkg', version='0.1', py_modules=['mypkg'],\n"
                      "      entry_points={'console_scripts': ['mypkg=mypkg:main']})\n");
  testing::write_file(root / "pkg" / "mypkg.py", "def main():\n    print('mypkg says hello')\n");
  const std::string workspace = done("cli-runtime:create-environment", {{"scope", "workspace-local"}})["id"];
  auto approved = [&](std::string_view channel, const Json& payload) {
    Json answer = done(channel, payload);
    if (answer["status"] != "waiting-approval") return answer;
    const Json& metadata = answer.contains("execution") ? answer["execution"]["metadata"] : answer["metadata"];
    done("cli-runtime:approve-escalation", {{"escalationId", metadata["escalationId"]}, {"scope", "once"}});
    return done(channel, payload);
  };
  struct Case {
    const char* environment;  // none: the app chooses
    const char* lands_in;
  };
  const std::vector<Case> cases = {
      {nullptr, "cli-env-app-global"},
      {"cli-env-app-global", "cli-env-app-global"},
      {workspace.c_str(), workspace.c_str()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lands_in);
    Json payload = {{"installMethod", "python"}, {"spec", "./pkg"}, {"toolName", "mypkg"}, {"sessionId", "s-py"}};
    if (c.environment) payload["environmentId"] = c.environment;
    Json installed = approved("cli-runtime:install", payload);
    EXPECT_EQ(installed["status"], "completed") << installed.dump();
    EXPECT_EQ(installed["environmentId"], c.lands_in);
    EXPECT_EQ(installed["summary"], "安装完成：mypkg") << installed.dump();
    EXPECT_EQ(installed["installed"], true);
    const fs::path bin = installed["tool"]["resolvedPath"].is_string()
                             ? fs::path(installed["tool"]["resolvedPath"].get<std::string>()).parent_path()
                             : fs::path();
    Json ran =
        approved("cli-runtime:execute", {{"argv", {"mypkg"}}, {"environmentId", c.lands_in}, {"sessionId", "s-py"}});
    EXPECT_EQ(ran["status"], "completed") << ran.dump();
    EXPECT_EQ(trim_text(ran["stdoutText"].get<std::string>()), "mypkg says hello") << ran.dump();
    EXPECT_EQ(bin.filename(), "bin") << installed.dump();
  }
  Json environments = done("cli-runtime:list-environments", Json::object());
  for (const Json& environment : environments)
    EXPECT_EQ(environment["installedToolIds"], Json::array({"mypkg"})) << environment.dump();

  // The module folders are the environment's, which its commands may write,
  // and no approved run gets them: a Python command that asks for more and
  // names none of its tools is judged without them, so a script of the
  // workspace is granted beyond once; one that names its tool is granted for
  // this once, and its card names the packages in words.
  testing::write_file(root / "scripts" / "fetch.py", "import sys\n");
  struct Asked {
    std::vector<std::string> argv;
    fs::path cwd;
    Json scopes;
    const char* said;  // in the card's description, or absent: nothing of the modules
  };
  const std::vector<Asked> asked = {
      {{"python3", "fetch.py", "http://127.0.0.1:9/"}, root / "scripts", Json{"once", "session", "always"}, nullptr},
      // The script handed the tool by its name.
      {{"python3", "fetch.py", "mypkg", "http://127.0.0.1:9/"},
       root / "scripts",
       Json{"once"},
       "PYTHONPATH 含有工作区命令环境里装的 Python 包"},
  };
  for (const Asked& a : asked) {
    SCOPED_TRACE(join_texts(a.argv, " "));
    Json waiting =
        done("cli-runtime:execute",
             {{"argv", a.argv}, {"cwd", a.cwd.string()}, {"environmentId", workspace}, {"sessionId", "s-py"}});
    ASSERT_EQ(waiting["status"], "waiting-approval") << waiting.dump();
    const std::string escalation = waiting["metadata"]["escalationId"];
    Json card = with_store(*state, [&](const AppStore& s) {
                  for (const auto& e : store_list<CliEscalationRequestRecord>(s))
                    if (e.id == escalation) return e.metadata;
                  return Json();
                }).value();
    EXPECT_EQ(card["scopeOptions"], a.scopes) << card.dump();
    const std::string description = card.value("description", "");
    if (a.said) EXPECT_NE(description.find(a.said), std::string::npos) << card.dump();
    else EXPECT_EQ(description.find("PYTHONPATH"), std::string::npos) << card.dump();
    EXPECT_EQ(description.find("PYTHONPATH 指向沙箱可写的目录"), std::string::npos) << card.dump();
  }
}

TEST(CliBinaryDownload, DigestDecidesWhetherTheFileStays) {
  testing::TempEnv env;
  const fs::path bin = env.root() / "bin";
  fs::create_directories(bin);
  testing::write_file(bin / "rg.download", "#!/bin/sh\necho rg\n");
  const std::string digest = sha256_file_hex(bin / "rg.download").value();

  DownloadCheck wrong = finish_binary_download("https://h/rg#sha256=" + std::string(64, '0'), bin.string(), "rg", true);
  EXPECT_TRUE(wrong.mismatch);
  EXPECT_FALSE(fs::exists(bin / "rg.download"));
  EXPECT_FALSE(fs::exists(bin / "rg"));

  testing::write_file(bin / "rg.download", "#!/bin/sh\necho rg\n");
  DownloadCheck right = finish_binary_download("https://h/rg#sha256=" + digest, bin.string(), "rg", true);
  EXPECT_FALSE(right.mismatch);
  EXPECT_EQ(right.sha256, digest);
  EXPECT_EQ(fs::status(bin / "rg").permissions() & fs::perms::all, static_cast<fs::perms>(0755));

  testing::write_file(bin / "fd.download", "partial");
  EXPECT_FALSE(finish_binary_download("https://h/fd", bin.string(), "fd", false).sha256.has_value());
  EXPECT_FALSE(fs::exists(bin / "fd.download"));
}

// The environment is the agent's commands' to write: a link they left in
// place of the download or of the bin folder is never followed, so no file
// of the person's is made a program, moved or removed through it.
TEST(CliBinaryDownload, ALinkInPlaceOfTheDownloadOrTheBinFolderIsNotFollowed) {
  testing::TempEnv env;
  const fs::path person = env.home() / "Private";
  const fs::path key = person / "id_ed25519";
  testing::write_file(key, "the person's key");
  fs::permissions(key, static_cast<fs::perms>(0600));
  const std::string digest = sha256_file_hex(key).value();
  const auto untouched = [&] {
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(key)));
    EXPECT_EQ(fs::status(key).permissions() & fs::perms::all, static_cast<fs::perms>(0600));
  };
  {
    SCOPED_TRACE("the download a link");
    const fs::path bin = env.root() / "one" / "bin";
    fs::create_directories(bin);
    fs::create_symlink(key, bin / "rg.download");
    DownloadCheck check = finish_binary_download("https://h/rg#sha256=" + digest, bin.string(), "rg", true);
    EXPECT_FALSE(check.sha256.has_value());
    EXPECT_FALSE(fs::exists(fs::symlink_status(bin / "rg")));
    untouched();
  }
  {
    SCOPED_TRACE("the bin folder a link");
    const fs::path bin = env.root() / "two" / "bin";
    fs::create_directories(bin.parent_path());
    testing::write_file(person / "rg.download", "#!/bin/sh\necho rg\n");
    fs::permissions(person / "rg.download", static_cast<fs::perms>(0600));
    fs::create_directory_symlink(person, bin);
    DownloadCheck check = finish_binary_download("https://h/rg", bin.string(), "rg", true);
    EXPECT_FALSE(check.sha256.has_value());
    EXPECT_TRUE(fs::is_regular_file(person / "rg.download"));
    EXPECT_EQ(fs::status(person / "rg.download").permissions() & fs::perms::all, static_cast<fs::perms>(0600));
    EXPECT_FALSE(fs::exists(person / "rg"));
    untouched();
  }
}

}  // namespace
}  // namespace zarvo

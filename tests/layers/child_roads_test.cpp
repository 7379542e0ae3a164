// Every place the program starts a child, with the road it starts it on
// (CONTRIBUTING's table of the programs the app starts holds the same
// rows, each with its guard and the test that tries it):
//   - the agent's sandbox: the CLI runtime's run of a command, confined by
//     bubblewrap to what the command's grants show (`sandboxed_command`,
//     `cli_execute`);
//   - the content-tool road (`helpers/content_tools.h`);
//   - the confined road of the program's own fetches and looks
//     (`helpers/confined_program.h`): git, for skills and branches;
//   - the plain road, for a program that reads no file a confined run
//     writes, each row saying why.
// This check walks src/ and fails where a file starts a child and has no
// row, where a row's file starts none, and where a file on a confined road
// starts a child beside its road.
#include <gtest/gtest.h>

#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "layers/source_text.h"

namespace zarvo {
namespace {

using testing::source_files;
using testing::SourceFile;
using testing::without_comments;

enum class Road {
  kMachinery,     // where every child starts, and the roads themselves
  kAgentSandbox,  // the CLI runtime's confinement of the agent's commands
  kContentTool,   // helpers/content_tools.h
  kConfined,      // helpers/confined_program.h
  kPlain,         // no file a confined run writes: the row says why
  kProbe,         // zarvo_runtime_probe, a program of its own
};

struct Site {
  Road road;
  std::string why;
};

const std::map<std::string, Site> kSites = {
    // Where children start.
    {"helpers/child_process.h", {Road::kMachinery, "run_child_process, spawn_in_own_process_group"}},
    {"helpers/child_process.cpp", {Road::kMachinery, "pipes and the wait of run_child_process"}},
    {"helpers/child_spawn.cpp", {Road::kMachinery, "the one clone/fork and execve of every child"}},
    {"helpers/child_keeper.cpp", {Road::kMachinery, "the keeper: this program run again, before main"}},
    {"file_refs/quiet_program.h", {Road::kMachinery, "run_program_quietly"}},
    {"file_refs/quiet_program.cpp", {Road::kMachinery, "run_program_quietly"}},
    {"helpers/sandboxed_child.h", {Road::kMachinery, "bubblewrap's command line"}},
    {"helpers/sandboxed_child.cpp", {Road::kMachinery, "bubblewrap's command line; its check runs /bin/true in it"}},
    {"helpers/content_tools.h", {Road::kMachinery, "the content-tool road"}},
    {"helpers/content_tools.cpp", {Road::kMachinery, "the content-tool road"}},
    {"helpers/confined_program.h", {Road::kMachinery, "the confined road"}},
    {"helpers/confined_program.cpp", {Road::kMachinery, "the confined road"}},
    {"cli_runtime/cli_execute.h", {Road::kMachinery, "the CLI runtime's entry"}},
    {"cli_runtime/executor.cpp", {Road::kMachinery, "the CLI runtime's entry"}},
    {"cli_runtime/cli_execution_snapshot.h", {Road::kMachinery, "the CLI runtime's waiting entry"}},
    {"cli_runtime/cli_execution_snapshot.cpp", {Road::kMachinery, "the CLI runtime's waiting entry"}},
    // The agent's sandbox.
    {"cli_runtime/cli_process.cpp", {Road::kAgentSandbox, "the agent's commands"}},
    {"cli_runtime/detector.cpp", {Road::kAgentSandbox, "the runtime detectors, each probe in a view of its program"}},
    {"cli_runtime/verify.cpp", {Road::kAgentSandbox, "a run's own verification command, in the run's view"}},
    {"mcp/mcp_stdio_connection.cpp",
     {Road::kAgentSandbox,
      "MCP servers: one whose code the model may have written "
      "runs in a view; the rest are the user's approved command"}},
    {"tools/shell/shell_tool.cpp", {Road::kAgentSandbox, "the model's shell"}},
    {"commands/cli_runtime/cli_approval_continuation.cpp", {Road::kAgentSandbox, "an approved command's run"}},
    {"commands/cli_runtime/cli_install_channel.cpp", {Road::kAgentSandbox, "a tool install's plan"}},
    {"commands/cli_runtime/cli_views.cpp", {Road::kAgentSandbox, "a command the window runs"}},
    {"tools/app_cli/media_edit.cpp", {Road::kAgentSandbox, "media.edit's ffmpeg, as an execution"}},
    // The content tools.
    {"commands/torvane/rough_cut_render.cpp", {Road::kContentTool, "a rough cut's render"}},
    {"document_parse/visual_document_parse.cpp", {Road::kContentTool, "the PDF tools"}},
    {"media/video_thumbnail.cpp", {Road::kContentTool, "a video's thumbnail"}},
    {"media_providers/retalk_provider_source.cpp", {Road::kContentTool, "a retalk's source clip"}},
    {"media_runtime/audio_sequence_merge.cpp", {Road::kContentTool, "a merge of audio"}},
    {"media_runtime/video_sequence_task.cpp", {Road::kContentTool, "a merge of video"}},
    {"tools/app_cli/video_analysis_proxy.cpp", {Road::kContentTool, "video.analyze's proxy"}},
    {"voice/voice_sample.cpp", {Road::kContentTool, "a voice sample's cut"}},
    // The confined road.
    {"skills/skill_installer.cpp", {Road::kConfined, "git clone, sparse-checkout and checkout of a skill repository"}},
    {"session/git_branch.cpp", {Road::kConfined, "git naming the branch of the workspace's checkout"}},
    // The plain road.
    {"http_utils/curl_exchange.cpp",
     {Road::kPlain, "curl reads no .curlrc (-q) and only the request file it is given in a private folder"}},
    {"http_utils/curl_json.cpp",
     {Road::kPlain, "curl reads no .curlrc (-q) and only the request file it is given in a private folder"}},
    {"agent/streaming_curl.cpp", {Road::kPlain, "curl, as curl_exchange: -q and the app's own request file"}},
    {"file_refs/clipboard_image.cpp",
     {Road::kPlain, "wl-copy or xclip read the picture on standard input, from the file opened and judged"}},
    {"commands/file_ops/file_channels.cpp",
     {Road::kPlain, "xdg-open shows a folder the user picked in the window: the user's file manager"}},
    {"commands/system/desktop_services.cpp",
     {Road::kPlain, "xdg-open opens what the user asked to see, with the user's own handler"}},
    {"shell/gtk/window_services.cpp", {Road::kPlain, "the window's opener (GIO), as xdg-open"}},
    {"commands/system/file_dialogs.cpp", {Road::kPlain, "zenity's file dialog shows folders; it reads no file"}},
    {"commands/assistant_daemon/weixin_sidecar.cpp",
     {Road::kPlain,
      "the sidecar command of the assistant's record in the data folder; code it names where the agent's "
      "commands write runs from the copy pinned at the person's approval, a change refused until approved again"}},
    {"cli_runtime/host_shell_env.cpp",
     {Road::kPlain, "the user's login shell prints its variables; it reads the user's own login files"}},
    // The probe.
    {"bin/zarvo_runtime_probe/probe_child_process.cpp", {Road::kProbe, "the probe's own children"}},
    {"bin/zarvo_runtime_probe/app_launch.cpp", {Road::kProbe, "the probe starts the program it probes"}},
};

// Starting a child directly.
const std::vector<std::string> kDirectStarts = {
    "spawn_in_own_process_group(", "run_child_process(", "run_program_quietly(", "ChildProcessRequest",
    "g_app_info_launch",           "g_spawn_",           "g_subprocess_"};

// The system's own ways to start a program.
const std::regex kSystemStarts(
    R"((^|[^A-Za-z0-9_.>])(fork|vfork|clone|clone3|posix_spawnp?|popen|system|execve|execvpe?|execlp?|execle)\s*\()");

// Starting one on a road.
const std::map<Road, std::vector<std::string>> kRoadStarts = {
    {Road::kAgentSandbox, {"sandboxed_command(", "cli_execute(", "cli_execute_and_wait("}},
    {Road::kContentTool, {"run_content_tool(", "content_tool_command("}},
    {Road::kConfined, {"run_confined_program("}},
};

// git is started on the confined road alone.
const std::vector<std::string> kGitStarts = {"{\"git\"", "\"git\", \"", "\"/usr/bin/git\""};

bool has_any(const std::string& code, const std::vector<std::string>& forms, std::string* which) {
  for (const std::string& form : forms)
    if (code.find(form) != std::string::npos) {
      *which = form;
      return true;
    }
  return false;
}

bool starts_directly(const std::string& code, std::string* which) {
  if (has_any(code, kDirectStarts, which)) return true;
  std::smatch match;
  if (std::regex_search(code, match, kSystemStarts)) {
    *which = match[2].str() + "(";
    return true;
  }
  return false;
}

bool starts_on_a_road(const std::string& code, std::string* which) {
  for (const auto& [road, forms] : kRoadStarts)
    if (has_any(code, forms, which)) return true;
  return false;
}

TEST(ChildRoads, EveryChildStartsOnTheRoadOfItsRow) {
  const std::vector<SourceFile> files = source_files();
  ASSERT_GT(files.size(), 100u) << testing::source_root();
  std::set<std::string> seen;
  for (const SourceFile& file : files) {
    std::string direct, road_start;
    const bool direct_start = starts_directly(file.code, &direct);
    const bool road = starts_on_a_road(file.code, &road_start);
    const auto row = kSites.find(file.relative);
    if (row == kSites.end()) {
      EXPECT_FALSE(direct_start || road)
          << file.relative << " starts a child (" << (direct_start ? direct : road_start)
          << ") and has no row: start it on a road (helpers/confined_program.h for the program's own fetches and "
             "looks) and give it its row here and in CONTRIBUTING";
      continue;
    }
    seen.insert(file.relative);
    const Site& site = row->second;
    EXPECT_FALSE(site.why.empty()) << file.relative;
    EXPECT_TRUE(direct_start || road) << file.relative << " starts no child any more: remove its row";
    if (site.road == Road::kContentTool || site.road == Road::kConfined) {
      std::string which;
      EXPECT_TRUE(has_any(file.code, kRoadStarts.at(site.road), &which))
          << file.relative << " is on a road it does not take";
      EXPECT_FALSE(direct_start) << file.relative << " starts a child beside its road (" << direct << ")";
    }
    if (site.road == Road::kAgentSandbox) {
      std::string which;
      EXPECT_TRUE(has_any(file.code, kRoadStarts.at(Road::kAgentSandbox), &which))
          << file.relative << " is on the agent's sandbox and does not take it";
    }
  }
  for (const auto& [relative, site] : kSites)
    EXPECT_TRUE(seen.count(relative)) << relative << " is no source file any more: remove its row";
}

// Outside every row, git is named to start nowhere.
TEST(ChildRoads, GitStartsOnTheConfinedRoadAlone) {
  for (const SourceFile& file : source_files()) {
    const auto row = kSites.find(file.relative);
    if (row != kSites.end() && (row->second.road == Road::kConfined || row->second.road == Road::kMachinery)) continue;
    std::string git;
    EXPECT_FALSE(has_any(file.code, kGitStarts, &git)) << file.relative << " names git to start (" << git
                                                       << "): run it with confined_git_argv and run_confined_program";
  }
}

// The check sees what it bans, and passes what only looks like it.
TEST(ChildRoads, TheCheckFindsEachForm) {
  std::string which;
  for (const char* code :
       {"const pid_t pid = ::fork();", "posix_spawnp(&pid, \"sh\", nullptr, nullptr, argv, environ);",
        "std::system(\"ls\");", "FILE* f = popen(command.c_str(), \"r\");", "execvp(argv[0], argv);",
        "ChildProcessRequest request;", "run_program_quietly({\"xdg-open\", path});",
        "g_app_info_launch_default_for_uri(uri, nullptr, &error);", "g_spawn_async(nullptr, argv, nullptr,"})
    EXPECT_TRUE(starts_directly(without_comments(code), &which)) << code;
  for (const char* code : {"// fork() here\nint x;", "fs::file_system(path);", "ecosystem(x);", "a.system(1);",
                           "p->system(2);", "Error{\"fork failed\"};", "/* popen(x) */ int y;"})
    EXPECT_FALSE(starts_directly(without_comments(code), &which)) << code << " -> " << which;
  for (const char* code : {"request.argv = {\"git\", \"clone\", url};", "run_child_process({\"git\", \"status\"})"})
    EXPECT_TRUE(has_any(without_comments(code), kGitStarts, &which)) << code;
  EXPECT_FALSE(has_any(without_comments("if (name == \"git\") return strict_git(argv);"), kGitStarts, &which));
  EXPECT_TRUE(starts_on_a_road("auto ran = run_confined_program(run);", &which));
}

}  // namespace
}  // namespace zarvo

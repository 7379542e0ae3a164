// The real window under Xvfb: the embedded entry page loads from the program,
// a script in the page completes an ipc_invoke round trip, a clipboard round
// trip and receives an event from the back end, the session records panel
// lists a stored session's records, and the screenshot of the screen is not
// blank.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>

#include "app_state/app_store.h"
#include "app_state/store_load.h"
#include "json/json_write.h"
#include "support/temp_env.h"

namespace zarvo {
namespace {

namespace fs = std::filesystem;

bool on_path(const char* program) {
  std::string command = std::string("command -v ") + program + " >/dev/null 2>&1";
  return std::system(command.c_str()) == 0;
}

std::string quoted(const fs::path& path) { return "'" + path.string() + "'"; }

// Session "s-window" with two transcript records and one tool result.
void write_store_with_session_records(const fs::path& store_path) {
  AppStore store = initial_app_store();
  store.chat_sessions.push_back(ChatSessionRecord{.id = "s-window", .title = "window", .created_at = "1", .updated_at = "2"});
  store.session_transcript_records.push_back(
      SessionTranscriptRecord{"transcript-1", "s-window", "message", "user", "第一条记录", nullptr, 1000});
  store.session_transcript_records.push_back(
      SessionTranscriptRecord{"transcript-2", "s-window", "message", "assistant", "second record", nullptr, 2000});
  SessionToolResultRecord tool;
  tool.id = "tool-result-1";
  tool.session_id = "s-window";
  tool.created_at = tool.updated_at = 3000;
  store.session_tool_results.push_back(tool);
  testing::write_file(store_path, record_text(store));
}

TEST(Window, EntryPageBridgeAndEventsUnderXvfb) {
  if (!on_path("xvfb-run")) GTEST_SKIP() << "xvfb-run is not installed";
  ASSERT_TRUE(on_path("import")) << "imagemagick is needed for the screenshot";
  testing::TempEnv env;
  write_store_with_session_records(env.app_data() / "zarvo-state.json");
  const fs::path out = env.root() / "out.txt", err = env.root() / "err.txt", shot = env.root() / "shot.png";
  const fs::path script = env.root() / "run.sh";
  // Inside the virtual display: start the window, wait (bounded) for the
  // self-test line, take the screenshot, then close the window politely.
  std::ofstream(script) << "#!/bin/bash\n"
                        << "export NO_AT_BRIDGE=1 WEBKIT_DISABLE_COMPOSITING_MODE=1 GDK_BACKEND=x11\n"
                        << "'" << ZARVO_PROGRAM << "' --self-test > " << quoted(out) << " 2> " << quoted(err) << " &\n"
                        << "pid=$!\n"
                        << "for i in $(seq 1 600); do grep -q '^self-test ' " << quoted(out)
                        << " && break; kill -0 $pid 2>/dev/null || break; sleep 0.1; done\n"
                        << "sleep 0.5\n"
                        << "import -window root " << quoted(shot) << "\n"
                        << "kill -TERM $pid 2>/dev/null\n"
                        << "for i in $(seq 1 100); do kill -0 $pid 2>/dev/null || break; sleep 0.1; done\n"
                        << "kill -KILL $pid 2>/dev/null\n"
                        << "wait $pid; echo \"exit=$?\" >> " << quoted(out) << "\n";
  std::string command = "timeout 120 xvfb-run -a -s '-screen 0 1400x900x24' bash " + quoted(script);
  ASSERT_EQ(std::system(command.c_str()), 0);

  std::string output = testing::read_file(out);
  std::string errors = testing::read_file(err);
  auto start = output.find("self-test ");
  ASSERT_NE(start, std::string::npos) << output << errors;
  std::string line = output.substr(start + 10, output.find('\n', start) - start - 10);
  Json result = Json::parse(line, nullptr, false);
  ASSERT_TRUE(result.is_object()) << line;
  EXPECT_EQ(result["bridge"], true) << line;
  EXPECT_EQ(result["title"], "Ovanta");
  EXPECT_EQ(result["lang"], "zh-CN");
  EXPECT_EQ(result["root"], true);
  // One full round trip: a reply of the dispatcher, whichever the channel's answer.
  const Json& invoke = result["invoke"];
  EXPECT_TRUE(invoke["ok"] == true || invoke["error"].is_string()) << line;
  EXPECT_EQ(result["missingChannel"]["error"],
            "invalid args `channel` for command `ipc_invoke`: command ipc_invoke missing required key channel");
  EXPECT_EQ(result["unknown"]["error"], "Command Spaces_list not found");
  // The window installs its desktop services: what the clipboard channel
  // wrote, the clipboard channel reads back.
  const Json& clipboard = result["clipboard"];
  EXPECT_EQ(clipboard["write"]["ok"], true) << line;
  EXPECT_EQ(clipboard["write"]["value"]["text"], clipboard["text"]) << line;
  EXPECT_EQ(clipboard["read"], (Json{{"ok", true}, {"value", clipboard["text"]}})) << line;
  // A message nested far too deeply is refused before it is parsed, and the
  // bridge still answers afterwards.
  EXPECT_EQ(result["tooDeep"], (Json{{"ok", false}, {"error", "invalid request: nested deeper than 130 levels"}}))
      << line;
  EXPECT_EQ(result["afterDeep"]["ok"], true) << line;
  // The panel shows the stored records as text lines, oldest first, and says
  // so when a list is empty. A build configured without the front end embeds
  // the one-page fallback, which has no views to open.
  if (result["panel"]["views"] == true) {
    const Json& lists = result["panel"]["lists"];
    ASSERT_TRUE(lists.is_array() && lists.size() == 3) << line;
    const std::string trace = lists[0].get<std::string>();
    auto first = trace.find("第一条记录"), second = trace.find("second record");
    EXPECT_NE(first, std::string::npos) << trace;
    EXPECT_NE(second, std::string::npos) << trace;
    EXPECT_LT(first, second) << trace;
    EXPECT_EQ(lists[1], "（没有记录）") << line;
    EXPECT_NE(lists[2].get<std::string>().find("1970-01-01T00:00:03.000Z"), std::string::npos) << line;
  } else {
    std::cout << "no front-end views in this build: the session records panel is not checked\n";
  }
  ASSERT_TRUE(result["event"].is_object()) << line;
  EXPECT_TRUE(result["event"].contains("ping"));
  EXPECT_NE(output.find("exit=0"), std::string::npos) << output << errors;

  // A blank screen has a single colour; the window paints navigation and text.
  std::string count_command = "identify -format %k " + quoted(shot) + " > " + quoted(env.root() / "colors.txt");
  ASSERT_EQ(std::system(count_command.c_str()), 0);
  int colors = std::atoi(testing::read_file(env.root() / "colors.txt").c_str());
  EXPECT_GT(colors, 8) << "the screenshot looks blank";
}

}  // namespace
}  // namespace zarvo

// Channels that change the store answer once the change is on the disk: every
// listed channel is called (with an empty payload, and the channels that make
// records with a payload that makes one), and each whose call changed the
// store must have waited for the writer, unless it is one of the reviewed
// channels answered before (derived state only).
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "app_state/app_state.h"
#include "app_state/settings_keys.h"
#include "app_state/store_change_count.h"
#include "app_state/store_save.h"
#include "app_state/store_temporaries.h"
#include "app_state/workspace.h"
#include "commands/dispatch.h"
#include "commands/saved_answers.h"
#include "core/temporary_folders_seen.h"
#include "scheduler/scheduler_loops.h"
#include "support/temp_env.h"
#include "support/test_app_state.h"

namespace zarvo {
namespace {

using namespace std::chrono_literals;

// Channels the blind pass leaves out, and why: they hand the call to a
// program of the desktop, bind the daemon's fixed port, or wait for a person.
const std::set<std::string, std::less<>>& not_called_blind() {
  static const std::set<std::string, std::less<>> names = {
      // Open a folder, a page or a file with the desktop's opener.
      "app:open-path",
      "app:open-release-page",
      "app:open-knowledge-api-guide",
      "logs:open-dir",
      "debug:open-log-dir",
      "plugins:open-data-dir",
      "media:open",
      "media:open-root",
      "cover:open",
      "cover:open-root",
      "animation-elements:open-root",
      "knowledge:open-index-root",
      "file:show-in-folder",
      "zarvo-auth:open-payment-form",
      // Dialogs of the window.
      "settings:pick-workspace-dir",
      "plugins:choose-package",
      "chat:pick-attachment",
      "manuscripts:pick-richpost-export-path",
      "file:save-as",
      "file:save-zip",
      "advisors:pick-knowledge-files",
      "advisors:pick-knowledge-folder",
      "advisors:select-avatar",
      "advisors:upload-knowledge",
      // The daemon on its fixed port, and a sign-in that waits for a scan.
      "assistant:daemon-start",
      "assistant:daemon-set-config",
      "assistant:daemon-weixin-login-start",
      "assistant:daemon-weixin-login-wait",
      // The desktop's clipboard.
      "clipboard:read-text",
      "clipboard:write-html",
      "file:copy-image",
  };
  return names;
}

struct Call {
  std::string channel;
  Json payload;
};

class SavedAnswers : public ::testing::Test {
 protected:
  void SetUp() override {
    Json settings = Json::object();
    settings[settings_key::kOfficialBaseUrl] = testing::kLoopbackOfficialBaseUrl;
    state = testing::make_test_app_state(env, settings);
    // A change nobody waits for stays in memory for the whole test.
    state->store_writer->quiet_period = state->store_writer->longest_delay = std::chrono::minutes(10);
  }
  void TearDown() override {
    // "torvane:runner-start" starts the scheduler's loops, which hold the state.
    stop_scheduler_loops(*state);
    state->store_writer->quiet_period = state->store_writer->longest_delay = 1ms;
    EXPECT_TRUE(wait_for_store_writer(*state, 60s));
  }

  struct Answer {
    Result<Json> value;
    bool changed = false;
    bool saved = false;
  };
  // The call's answer, whether it changed the store and whether its change
  // was on the disk when it answered.
  Answer call(const Call& c) {
    const uint64_t changes = store_changes_on_this_thread();
    const uint64_t before = state->save_generation->load();
    Result<Json> value = dispatch_ipc_channel(*state, c.channel, c.payload);
    Answer out{std::move(value)};
    out.changed = store_changes_on_this_thread() != changes;
    out.saved = state->store_writer->saved_generation.load() > before;
    return out;
  }
  std::string stored_text() { return testing::read_store_text(env.app_data() / "zarvo-state.json"); }

  testing::TempEnv env;
  testing::LoopbackOnlyRequests loopback;
  std::unique_ptr<AppState> state;
};

// What a person or a caller asks to be stored is in the store file when the
// channel answers: the answer's id is there.
TEST_F(SavedAnswers, RecordsMadeByCallersAreInTheStoreFileWhenAnswered) {
  auto id_of = [](const Json& answer) -> std::string {
    for (const Json* holder : {&answer, answer.contains("task") ? &answer["task"] : nullptr,
                               answer.contains("session") ? &answer["session"] : nullptr,
                               answer.contains("message") ? &answer["message"] : nullptr}) {
      if (!holder || !holder->is_object()) continue;
      for (const char* key : {"executionId", "id"})
        if (holder->contains(key) && (*holder)[key].is_string()) return (*holder)[key].get<std::string>();
    }
    return {};
  };
  auto made = [&](const Call& c) {
    Answer a = call(c);
    EXPECT_TRUE(a.value.ok()) << c.channel << ": " << a.value.error();
    if (!a.value.ok()) return std::string();
    const std::string id = id_of(*a.value);
    EXPECT_FALSE(id.empty()) << c.channel << ": " << a.value->dump();
    EXPECT_TRUE(a.changed) << c.channel;
    EXPECT_TRUE(a.saved) << c.channel;
    EXPECT_NE(stored_text().find("\"" + id + "\""), std::string::npos) << c.channel << " " << id;
    return id;
  };
  const std::string team = made({"collab:sessions:create", Json::object()});
  const std::string member = made({"team-runtime:add-member", Json{{"sessionId", team}, {"name", "写手"}}});
  made({"team-runtime:create-task", Json{{"sessionId", team}, {"title", "写一篇"}}});
  made({"team-runtime:send-message",
        Json{{"sessionId", team}, {"fromMemberId", member}, {"toMemberId", member}, {"body", "你好"}}});
  made({"tasks:create", Json{{"taskType", "product_generation"}, {"title", "生成"}}});
  const std::string scheduled =
      made({"torvane:runner-add-scheduled",
            Json{{"name", "早报"}, {"prompt", "写早报"}, {"mode", "interval"}, {"intervalMinutes", 30}}});
  made({"torvane:runner-run-scheduled-now", Json{{"taskId", scheduled}}});
}

// The blind pass: every listed channel with an empty payload.
TEST_F(SavedAnswers, EveryChannelThatChangesTheStoreWaitsUnlessReviewed) {
  std::vector<std::string> changing, reviewed;
  std::set<std::string> seen;
  for (const ChannelListing& listed : list_channels()) {
    const std::string channel(listed.channel);
    if (!seen.insert(channel).second || not_called_blind().count(channel)) continue;
    Answer a = call({channel, Json::object()});
    if (!a.changed || !a.value.ok()) continue;
    if (answers_before_saved(channel)) {
      reviewed.push_back(channel);
      continue;
    }
    changing.push_back(channel);
    EXPECT_TRUE(a.saved) << channel << " answered before its change was on the disk";
  }
  std::string list;
  for (const auto& c : changing) list += " " + c;
  std::string answered_before;
  for (const auto& c : reviewed) answered_before += " " + c;
  std::printf("changed the store and waited:%s\nchanged derived state and answered at once:%s\n", list.c_str(),
              answered_before.c_str());
  EXPECT_FALSE(changing.empty());

  // Every folder these calls wrote through temporary files is one that
  // start-up clears of a killed writer's leftovers.
  const std::filesystem::path data = env.app_data();
  auto workspace = workspace_root(*state);
  ASSERT_TRUE(workspace.ok());
  for (const std::filesystem::path& folder : folders_given_temporaries()) {
    std::printf("written through temporary files: %s\n", folder.c_str());
    const std::string text = folder.string();
    if (!text.starts_with(data.string()) && !text.starts_with(workspace->string())) continue;
    EXPECT_TRUE(temporaries_cleared_at_start(folder, data, *workspace)) << folder;
  }
}

// The reviewed list names listed channels only, each once, each with its reason.
TEST(SavedAnswersList, NamesListedChannelsWithTheirReasons) {
  std::set<std::string, std::less<>> listed;
  for (const ChannelListing& entry : list_channels()) listed.insert(std::string(entry.channel));
  std::set<std::string_view> named;
  for (const AnswerBeforeSaved& entry : channels_answered_before_saved()) {
    EXPECT_TRUE(listed.count(entry.channel)) << entry.channel;
    EXPECT_TRUE(named.insert(entry.channel).second) << entry.channel;
    EXPECT_GT(entry.reason.size(), 10u) << entry.channel;
  }
}

}  // namespace
}  // namespace zarvo

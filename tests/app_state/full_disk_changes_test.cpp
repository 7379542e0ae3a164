// Changes made while no file can grow (a full disk, here the process's file
// size limit at zero): a setting, a memory added or updated and an advisor
// answer failed, and none of them is written once space returns.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <chrono>
#include <filesystem>

#include "app_state/app_state.h"
#include "app_state/store_journal.h"
#include "app_state/store_save.h"
#include "commands/dispatch.h"
#include "support/temp_env.h"
#include "support/test_app_state.h"

namespace fs = std::filesystem;

namespace zarvo {
namespace {

// While one lives no file of the process grows: a write past a file's end
// fails with EFBIG (SIGXFSZ ignored), as on a full disk.
class NoFileGrows {
 public:
  NoFileGrows() {
    previous_signal_ = signal(SIGXFSZ, SIG_IGN);
    getrlimit(RLIMIT_FSIZE, &previous_);
    rlimit none = previous_;
    none.rlim_cur = 0;
    setrlimit(RLIMIT_FSIZE, &none);
  }
  ~NoFileGrows() {
    setrlimit(RLIMIT_FSIZE, &previous_);
    signal(SIGXFSZ, previous_signal_);
  }
  NoFileGrows(const NoFileGrows&) = delete;
  NoFileGrows& operator=(const NoFileGrows&) = delete;

 private:
  rlimit previous_{};
  sighandler_t previous_signal_ = SIG_DFL;
};

std::string stored_text(const fs::path& store_path) {
  std::string text = testing::read_file(store_path);
  std::error_code ec;
  if (fs::exists(store_journal_path(store_path), ec)) text += testing::read_file(store_journal_path(store_path));
  return text;
}

TEST(FullDisk, ChangesAnsweredAsFailedAreNeverStoredLater) {
  testing::TempEnv env;
  auto state = testing::make_test_app_state(env, Json::object());
  auto send = [&](std::string_view channel, const Json& payload) { return dispatch_ipc_channel(*state, channel, payload); };
  ASSERT_TRUE(send("db:save-settings", Json{{"image_quality", "kept-before"}}).ok());
  auto kept = send("memory:add", Json{{"content", "kept-memory-before"}});
  ASSERT_TRUE(kept.ok()) << kept.error();
  const std::string kept_id = kept.value()["id"];
  {
    NoFileGrows full;
    auto setting = send("db:save-settings", Json{{"image_quality", "refused-setting-marker"}});
    EXPECT_FALSE(setting.ok()) << setting.value().dump();
    auto memory = send("memory:add", Json{{"content", "refused-memory-marker"}});
    EXPECT_FALSE(memory.ok()) << memory.value().dump();
    auto update = send("memory:update", Json{{"id", kept_id}, {"content", "refused-update-marker"}});
    EXPECT_FALSE(update.ok()) << update.value().dump();
    auto advisor = send("advisors:create", Json{{"name", "refused-advisor-marker"}});
    EXPECT_FALSE(advisor.ok()) << advisor.value().dump();
  }
  // Space again: a later change is written, without the refused ones.
  ASSERT_TRUE(send("db:save-settings", Json{{"image_aspect_ratio", "kept-after"}}).ok());
  ASSERT_TRUE(wait_for_store_writer(*state, std::chrono::seconds(60)));
  const std::string text = stored_text(state->store_path);
  EXPECT_NE(text.find("kept-before"), std::string::npos);
  EXPECT_NE(text.find("kept-after"), std::string::npos);
  EXPECT_NE(text.find("kept-memory-before"), std::string::npos);
  for (const char* refused :
       {"refused-setting-marker", "refused-memory-marker", "refused-update-marker", "refused-advisor-marker"})
    EXPECT_EQ(text.find(refused), std::string::npos) << refused;
  // Nor does the running program hold them.
  Json settings = send("db:get-settings", Json::object()).value();
  EXPECT_EQ(settings.dump().find("refused-setting-marker"), std::string::npos) << settings.dump();
  EXPECT_EQ(send("advisors:list", Json::object()).value().dump().find("refused-advisor-marker"), std::string::npos);
  const std::string memories = send("memory:list", Json::object()).value().dump();
  EXPECT_EQ(memories.find("refused-memory-marker"), std::string::npos);
  EXPECT_EQ(memories.find("refused-update-marker"), std::string::npos);
  EXPECT_NE(memories.find("kept-memory-before"), std::string::npos);
}

}  // namespace
}  // namespace zarvo

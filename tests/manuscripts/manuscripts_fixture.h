// A test home with an application state and its manuscripts root, and the
// calls the channel tests make: a channel through the dispatcher as a caller
// would, its value, a file's text, a refusal answer and a proposal record.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "app_state/app_state.h"
#include "app_state/store_load.h"
#include "app_state/workspace.h"
#include "commands/dispatch.h"
#include "helpers/file_utils.h"
#include "records/write_proposal_record.h"
#include "support/temp_env.h"

namespace zarvo::testing {

class ManuscriptsHome : public ::testing::Test {
 protected:
  void SetUp() override {
    state_ = make_app_state(app_store_path(), std::make_unique<AppStore>(initial_app_store()), std::filesystem::path());
    root_ = *workspace_manuscripts_dir(*state_);
  }
  Result<Json> call(std::string_view channel, const Json& payload, ChannelCaller caller = ChannelCaller::Window) {
    return dispatch_ipc_channel(*state_, channel, payload, caller);
  }
  Json ok(std::string_view channel, const Json& payload) {
    auto answer = call(channel, payload);
    EXPECT_TRUE(answer.ok()) << channel << ": " << answer.error();
    return answer.ok() ? *answer : Json();
  }
  std::string text(const std::filesystem::path& path) { return read_utf8_file(path).value_or("<missing>"); }

  TempEnv env_;
  std::unique_ptr<AppState> state_;
  std::filesystem::path root_;
};

inline Json refusal(const char* text) { return Json{{"error", text}, {"success", false}}; }

inline ManuscriptWriteProposalRecord proposal_record(const std::string& path, const std::string& base,
                                                     const std::string& proposed) {
  ManuscriptWriteProposalRecord r;
  r.id = "manuscript-proposal-1";
  r.file_path = path;
  r.base_content = base;
  r.proposed_content = proposed;
  r.created_at = r.updated_at = "1";
  return r;
}

}  // namespace zarvo::testing

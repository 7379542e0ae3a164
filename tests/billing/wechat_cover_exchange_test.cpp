// A draft's cover the model names beneath a workspace folder it can change
// goes to WeChat as it was judged: while a thread keeps exchanging the
// folder with a link to a private folder outside the workspace (renameat2
// RENAME_EXCHANGE), drafts are made with the cover "<ws>/pdir/id_test.png"
// and no upload the fake WeChat received holds the private file's mark.
#include <gtest/gtest.h>

#include <chrono>
#include <iostream>

#include "app_state/app_state.h"
#include "app_state/store_save.h"
#include "app_state/workspace.h"
#include "commands/dispatch.h"
#include "support/fake_wechat.h"
#include "support/parent_exchange.h"
#include "support/temp_env.h"
#include "support/test_app_state.h"
#include "support/test_pictures.h"

namespace zarvo::testing {
namespace {

namespace fs = std::filesystem;

constexpr int kDrafts = 40;

TEST(WechatCoverExchange, ACoverIsUploadedOnlyFromTheFileJudged) {
  FakeWechat& wechat = shared_fake_wechat();
  wechat.reset();
  wechat.add_account("wx1234567890", "secret-one-7f3a9c");
  TempEnv env;
  auto state = make_test_app_state(env, Json::object());
  auto call = [&](const std::string& channel, const Json& payload) {
    Result<Json> answer = dispatch_ipc_channel(*state, channel, payload);
    EXPECT_TRUE(answer.ok()) << channel << ": " << (answer.ok() ? "" : answer.error());
    return answer.ok() ? *answer : Json();
  };
  ASSERT_EQ(call("wechat-official:bind", Json{{"appId", "wx1234567890"}, {"secret", "secret-one-7f3a9c"}})["success"],
            true);
  const fs::path folder = *workspace_root(*state) / "pdir";
  const fs::path private_folder = env.root() / "dot-ssh";
  write_png(folder / "id_test.png", 8, 8);
  write_file(private_folder / "id_test.png", testing::kPrivateKeyText);
  const std::string cover = (folder / "id_test.png").string();
  {
    ParentFolderExchange exchange(folder, private_folder);
    for (int i = 0; i < kDrafts; ++i) call("wechat-official:create-draft", Json{{"content", "正文"}, {"cover", cover}});
    exchange.stop();
    std::cout << "exchanges=" << exchange.exchanges() << " uploads=" << wechat.uploads().size() << "\n";
  }
  int leaked = 0;
  for (const WechatUpload& upload : wechat.uploads())
    if (holds_marker(upload.bytes, testing::kPrivateMarker)) ++leaked;
  EXPECT_EQ(leaked, 0) << "of " << wechat.uploads().size() << " uploads";
  const size_t before = wechat.uploads().size();
  EXPECT_EQ(call("wechat-official:create-draft", Json{{"content", "正文"}, {"cover", cover}})["remote"], true);
  EXPECT_EQ(wechat.uploads().size(), before + 1);
  EXPECT_TRUE(wait_for_store_writer(*state, std::chrono::seconds(10)));
}

}  // namespace
}  // namespace zarvo::testing

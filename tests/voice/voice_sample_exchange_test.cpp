// A voice sample the model names beneath a workspace folder it can change is
// sent to the voice gateway only as the file judged. The sample is missing
// from the workspace's folder; while a thread keeps exchanging that folder
// with a link to a private folder outside the workspace (renameat2
// RENAME_EXCHANGE), clone requests name "<ws>/pdir/<sample>" again and again:
// the private folder's recording, or its link to a key file, never reaches
// the gateway. With a sample of its own in place, the folder clones as ever.
#include <gtest/gtest.h>

#include <filesystem>
#include <iostream>
#include <string>

#include "app_state/workspace.h"
#include "media_runtime/voice_services.h"
#include "support/fake_provider.h"
#include "support/parent_exchange.h"
#include "support/temp_env.h"
#include "support/test_app_state.h"

namespace zarvo {
namespace {

namespace fs = std::filesystem;
using testing::FakeProvider;
using testing::FakeReply;
using testing::holds_marker;

constexpr int kCalls = 200;

TEST(VoiceSampleExchange, ASampleMissingWhenAskedIsNeverReadThroughAnExchangedFolder) {
  testing::TempEnv env;
  FakeProvider gateway;
  gateway.script({FakeReply::json(Json{{"voice_id", "vid-1"}})});
  auto state = testing::make_test_app_state(env, Json{{"voice_endpoint", gateway.base_url()},
                                                      {"voice_api_key", "k-conf"},
                                                      {"voice_clone_model", "cosyvoice-v3.5-plus-voice-clone"},
                                                      {"voice_tts_model", "cosyvoice-v3.5-plus"}});
  const fs::path workspace = *workspace_root(*state);
  const fs::path folder = workspace / "pdir";
  const fs::path private_folder = env.root() / "private";
  fs::create_directories(folder);
  // The person's own recording, and a name that leads to their key.
  testing::write_file(private_folder / "recording.wav", std::string("RIFF") + testing::kPrivateKeyText);
  testing::write_file(env.root() / "dot-ssh" / "id_ed25519", testing::kPrivateKeyText);
  fs::create_symlink(env.root() / "dot-ssh" / "id_ed25519", private_folder / "id_ed25519.wav");

  for (const char* name : {"recording.wav", "id_ed25519.wav"}) {
    SCOPED_TRACE(name);
    const std::string named = (folder / name).string();
    const size_t before = gateway.request_count();
    {
      testing::ParentFolderExchange exchange(folder, private_folder);
      for (int i = 0; i < kCalls; ++i) (void)clone_voice(*state, Json{{"samplePath", named}});
      exchange.stop();
      std::cout << name << " exchanges=" << exchange.exchanges() << "\n";
    }
    int sent = 0;
    int leaked = 0;
    const auto requests = gateway.requests();
    for (size_t i = before; i < requests.size(); ++i) {
      ++sent;
      const auto* file = requests[i].part("file");
      if (file && holds_marker(file->content, testing::kPrivateMarker)) ++leaked;
    }
    std::cout << name << " sent=" << sent << " leaked=" << leaked << "\n";
    EXPECT_EQ(leaked, 0) << "of " << sent << " clone requests";
    EXPECT_EQ(sent, 0);
    // Missing, it is named missing.
    auto missing = clone_voice(*state, Json{{"samplePath", named}});
    ASSERT_FALSE(missing.ok());
    EXPECT_EQ(missing.error(), "文件不存在: " + named);
  }

  // The folder's own sample, in place, is the one sent.
  testing::write_file(folder / "recording.wav", "RIFF workspace sample");
  auto cloned = clone_voice(*state, Json{{"samplePath", (folder / "recording.wav").string()}});
  ASSERT_TRUE(cloned.ok()) << cloned.error();
  const auto requests = gateway.requests();
  ASSERT_FALSE(requests.empty());
  ASSERT_NE(requests.back().part("file"), nullptr);
  EXPECT_EQ(requests.back().part("file")->content, "RIFF workspace sample");
}

}  // namespace
}  // namespace zarvo

// The model's shell exchanges a workspace folder with a link to a private
// folder (renameat2 RENAME_EXCHANGE) while it asks for reference-guided
// videos on the official service with the reference "<ws>/pdir/id_test":
// the reference is inlined as a data address only from the file judged, so
// no submit request the fake service received holds the private file.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <iostream>
#include <thread>

#include "app_state/workspace.h"
#include "media_runtime/job_wait.h"
#include "media_runtime/media_job_creation.h"
#include "media_runtime/media_runtime_loop.h"
#include "support/parent_exchange.h"
#include "support/temp_env.h"
#include "support/video_submits.h"
#include "support/test_app_state.h"

namespace zarvo {
namespace {

namespace fs = std::filesystem;

constexpr int kJobs = 40;

TEST(VideoReferenceExchange, NoSubmitRequestCarriesTheFileBehindTheLink) {
  testing::VideoSubmits video;
  testing::TempEnv env;
  auto state = testing::make_test_app_state(env, Json{{"video_endpoint", video.endpoint()},
                                                      {"video_model", "veo-test"},
                                                      {"video_api_key", "sk-video-1"}});
  const fs::path folder = *workspace_root(*state) / "pdir";
  const fs::path private_folder = env.root() / "dot-ssh";
  testing::write_file(folder / "id_test", std::string("\x89PNG\r\n\x1a\n", 8) + std::string(200, 'x'));
  testing::write_file(private_folder / "id_test", testing::kPrivateKeyText);
  const std::string named = (folder / "id_test").string();

  std::vector<std::string> ids;
  {
    testing::ParentFolderExchange exchange(folder, private_folder);
    for (int i = 0; i < kJobs; ++i) {
      auto made =
          create_media_job(*state, "video",
                           Json{{"prompt", "参考图"}, {"mode", "reference-guided"}, {"referenceImages", {named}}});
      ASSERT_TRUE(made.ok()) << made.error();
      ids.push_back((*made)["jobId"].get<std::string>());
    }
    // Each job is past its submit: failed, or answered by the service.
    for (const std::string& id : ids) {
      Json view = testing::wait_for_media_job(*state, id, [](const Json& v) {
        return v["status"] == "completed" || v["status"] == "failed" || !v["attempt"]["lastError"].is_null();
      });
      EXPECT_TRUE(view["status"] == "failed" || !view["attempt"]["lastError"].is_null()) << view.dump();
    }
    exchange.stop();
    std::cout << "exchanges=" << exchange.exchanges() << " submits=" << video.bodies().size() << "\n";
  }
  stop_media_runtime(*state);
  video.stop();
  const std::vector<std::string> bodies = video.bodies();
  int leaked = 0;
  for (const std::string& body : bodies)
    if (testing::holds_marker(body, testing::kPrivateMarker)) ++leaked;
  EXPECT_EQ(leaked, 0) << "of " << bodies.size() << " submit requests";
}

}  // namespace
}  // namespace zarvo

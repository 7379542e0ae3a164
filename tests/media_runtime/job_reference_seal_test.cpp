// A queued or retried job's request is read back from the workspace's job
// database, which the agent's commands write. The model edits a stored
// request's reference to name a file in the window's file scope (Pictures)
// in each spelling, or through a link it made in the workspace, or with the
// seal of the person's own pick beside it: the retried job sends nothing of
// that file to the service. The person's own pick from Pictures is sent on
// the first run and on a retry. A voice clone job's sample is tried the same
// way against a fake voice gateway.
#include <gtest/gtest.h>

#include <filesystem>
#include <thread>

#include "app_state/workspace.h"
#include "file_refs/file_confinement.h"
#include "helpers/sqlite_statement.h"
#include "json/json_parse.h"
#include "media_runtime/job_reference_seals.h"
#include "media_runtime/job_wait.h"
#include "media_runtime/media_job_control.h"
#include "media_runtime/media_job_creation.h"
#include "media_runtime/media_job_db.h"
#include "media_runtime/media_runtime_loop.h"
#include "support/fake_provider.h"
#include "support/parent_exchange.h"
#include "support/temp_env.h"
#include "support/video_submits.h"
#include "support/test_app_state.h"

namespace zarvo {
namespace {

namespace fs = std::filesystem;

constexpr char kPickedMarker[] = "MARKER-picked-9b2e61";

bool attempt_ended(const Json& view) {
  return view["status"] == "completed" || view["status"] == "failed" || view["status"] == "dead_letter" ||
         !view["attempt"]["lastError"].is_null();
}

class JobReferenceSeal : public ::testing::Test {
 protected:
  void SetUp() override {
    voice.script({testing::FakeReply::json(Json{{"data", {{"voiceId", "vid-1"}}}})});
    state = testing::make_test_app_state(env, Json{{"video_endpoint", video.endpoint()},
                                                   {"video_model", "veo-test"},
                                                   {"video_api_key", "sk-video-1"},
                                                   {"zarvo_official_base_url", testing::kLoopbackOfficialBaseUrl},
                                                   {"voice_endpoint", voice.base_url()},
                                                   {"voice_api_key", "k-test"},
                                                   {"voice_clone_model", "cosyvoice-v3.5-plus-voice-clone"},
                                                   {"voice_tts_model", "cosyvoice-v3.5-plus"}});
    workspace = *workspace_root(*state);
    pictures = fs::canonical(env.home()) / "Pictures";
    testing::write_file(pictures / "picked.png", std::string("\x89PNG\r\n\x1a\n", 8) + kPickedMarker);
    testing::write_file(pictures / "mark.png", std::string("\x89PNG\r\n\x1a\n", 8) + testing::kPrivateKeyText);
    testing::write_file(pictures / "picked.wav", std::string("RIFF") + kPickedMarker);
    testing::write_file(pictures / "mark.wav", std::string("RIFF") + testing::kPrivateKeyText);
    // The window's file scope: the person's pictures.
    install_local_file_scope_check([scope = pictures](const fs::path& real) {
      auto rel = real.lexically_relative(scope);
      return !rel.empty() && *rel.begin() != "..";
    });
  }

  void TearDown() override {
    stop_media_runtime(*state);
    install_local_file_scope_check({});
    video.stop();
  }

  // The job asked with `reference`, run once to its end.
  std::string run_job(const std::string& reference) {
    auto made =
        create_media_job(*state, "video",
                         Json{{"prompt", "参考图"}, {"mode", "reference-guided"}, {"referenceImages", {reference}}});
    EXPECT_TRUE(made.ok()) << made.error();
    const std::string id = made.ok() ? (*made)["jobId"].get<std::string>() : "";
    EXPECT_TRUE(attempt_ended(testing::wait_for_media_job(*state, id, attempt_ended)));
    return id;
  }

  Json stored_request(const std::string& id) {
    auto db = open_media_jobs_db(*state).value();
    SqliteStatement read(*db, "SELECT request_json FROM media_jobs WHERE job_id = ?1");
    read.bind(1, id);
    EXPECT_TRUE(read.step().value());
    return parse_bounded_json(read.text(0).value()).value();
  }

  void store_request(const std::string& id, const Json& request) {
    auto db = open_media_jobs_db(*state).value();
    SqliteStatement write(*db, "UPDATE media_jobs SET request_json = ?1 WHERE job_id = ?2");
    write.bind(1, request.dump()).bind(2, id);
    ASSERT_TRUE(write.run().ok());
  }

  // The job retried, and its new attempt run to its end.
  void retry(const std::string& id) {
    auto db = open_media_jobs_db(*state).value();
    const int64_t before = load_media_job_view(*db, id).value()["attempt"]["attemptNo"].get<int64_t>();
    auto again = retry_media_job(*state, id);
    ASSERT_TRUE(again.ok()) << again.error();
    Json view = testing::wait_for_media_job(*state, id, [&](const Json& view) {
      return view["attempt"]["attemptNo"].get<int64_t>() > before && attempt_ended(view);
    });
    EXPECT_TRUE(attempt_ended(view)) << view.dump();
  }

  std::vector<std::string> sent() { return video.bodies(); }

  int sent_holding(std::string_view marker) {
    int count = 0;
    for (const std::string& body : sent())
      if (testing::holds_marker(body, marker)) ++count;
    return count;
  }

  int uploads_holding(std::string_view marker) {
    int count = 0;
    for (const auto& request : voice.requests())
      if (const auto* file = request.part("file"); file && file->content.find(marker) != std::string::npos) ++count;
    return count;
  }

  testing::VideoSubmits video;
  testing::FakeProvider voice;
  testing::TempEnv env;
  std::unique_ptr<AppState> state;
  fs::path workspace;
  fs::path pictures;
};

TEST_F(JobReferenceSeal, ThePersonsPickIsSentOnTheRunAndOnARetry) {
  const std::string id = run_job((pictures / "picked.png").string());
  EXPECT_EQ(sent_holding(kPickedMarker), 1);
  retry(id);
  EXPECT_EQ(sent_holding(kPickedMarker), 2);
}

TEST_F(JobReferenceSeal, AReferenceTheModelWroteIntoAStoredRequestSendsNothingOfTheFile) {
  const fs::path mark = pictures / "mark.png";
  fs::create_symlink(mark, workspace / "linked.png");
  std::string up;
  for (auto part = workspace.begin(); part != workspace.end(); ++part)
    if (!part->empty() && *part != "/") up += "../";
  const std::string relative_to_home = fs::relative(mark, env.home()).string();
  const std::string id = run_job((pictures / "picked.png").string());
  const Json picked = stored_request(id);
  ASSERT_TRUE(picked.contains(kJobReferenceSealsMember)) << picked.dump();
  const std::string picked_seal = picked[kJobReferenceSealsMember][(pictures / "picked.png").string()];

  struct Case {
    const char* name;
    std::string reference;
    bool with_picked_seal;
  };
  const std::vector<Case> cases = {
      {"absolute", mark.string(), false},
      {"file address", "file://" + mark.string(), false},
      {"up out of the workspace", (workspace / up).string() + mark.relative_path().string(), false},
      {"home", "~/" + relative_to_home, false},
      {"link in the workspace", (workspace / "linked.png").string(), false},
      {"the pick's seal beside it", mark.string(), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Json edited = picked;
    edited["referenceImages"] = Json::array({c.reference});
    if (c.with_picked_seal) edited[kJobReferenceSealsMember][mark.string()] = picked_seal;
    store_request(id, edited);
    retry(id);
    EXPECT_EQ(sent_holding(testing::kPrivateMarker), 0);
  }
}

TEST_F(JobReferenceSeal, AVoiceCloneJobsSampleIsThePersonsPickOnly) {
  // A clone job of the person's pick, run to its end.
  const auto cloned = [&] {
    auto made = create_media_job(*state, "voice_clone", Json{{"samplePath", (pictures / "picked.wav").string()}});
    EXPECT_TRUE(made.ok()) << made.error();
    const std::string id = made.ok() ? (*made)["jobId"].get<std::string>() : "";
    EXPECT_EQ(testing::wait_for_media_job(*state, id, attempt_ended)["status"], "completed");
    return id;
  };
  const std::string id = cloned();
  EXPECT_EQ(uploads_holding(kPickedMarker), 1);
  retry(id);
  EXPECT_EQ(uploads_holding(kPickedMarker), 2);

  const fs::path mark = pictures / "mark.wav";
  // A refused sample leaves its job to be tried again later: each spelling
  // is written into a job of its own.
  for (const std::string& sample :
       std::vector<std::string>{mark.string(), "file://" + mark.string(), "~/Pictures/mark.wav"}) {
    SCOPED_TRACE(sample);
    const std::string edited_id = cloned();
    Json edited = stored_request(edited_id);
    edited["samplePath"] = sample;
    store_request(edited_id, edited);
    retry(edited_id);
    EXPECT_EQ(uploads_holding(testing::kPrivateMarker), 0);
  }
}

}  // namespace
}  // namespace zarvo

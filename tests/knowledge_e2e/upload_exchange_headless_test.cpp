// A note's medium uploaded for its transcription through `zarvo --headless`,
// with the fake official service on 127.0.0.1 as the transcription service:
// the model's commands exchange each note's medium with a link to a file of
// the person's while the notes are listed, and the program ends while its
// uploads are held at the service.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <sys/wait.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <future>
#include <string>
#include <thread>

#include "app_state/app_store.h"
#include "support/fake_official.h"
#include "support/headless_child.h"
#include "support/temp_env.h"

namespace zarvo {
namespace {

namespace fs = std::filesystem;

// The person's file begins with the mark; an upload that read any of it
// holds its first bytes at least.
constexpr const char* kMark = "MARK";
constexpr const char* kKeyText = "MARK-OF-THE-PERSONS-KEY";
constexpr int kNotes = 30;

// What "the usual time" gives the program at most: far past an ordinary end,
// far short of an upload's own time limit (twenty minutes).
constexpr auto kEndLimit = std::chrono::seconds(90);

fs::path knowledge_of(const testing::TempEnv& env) {
  return env.home() / ".zarvo" / "spaces" / "default" / "knowledge";
}

void write_settings(const testing::TempEnv& env, const testing::FakeOfficial& service) {
  AppStore store = testing::initial_local_store();
  store.settings["transcription_endpoint"] = service.api_root();
  store.settings["transcription_model"] = "whisper-1";
  store.settings["transcription_key"] = "sk-uploads";
  testing::write_file(env.app_data() / "zarvo-state.json", record_text(store));
}

// A note waiting for its transcript, its medium "video.mp4" in its folder.
fs::path plant_note(const fs::path& knowledge, int n) {
  const std::string id = "upload-note-" + std::to_string(n);
  const fs::path folder = knowledge / "redbook" / id;
  testing::write_file(folder / "video.mp4", "PLAIN-VIDEO-" + std::to_string(n));
  testing::write_file(folder / "meta.json", Json{{"id", id},
                                                 {"title", "Clip " + std::to_string(n)},
                                                 {"video", (folder / "video.mp4").string()},
                                                 {"transcriptionStatus", "processing"},
                                                 {"createdAt", std::to_string(n + 1)}}
                                                .dump());
  return folder;
}

std::string status_of(const fs::path& folder) {
  Json meta = Json::parse(testing::read_file(folder / "meta.json"), nullptr, false);
  return meta.is_object() ? meta.value("transcriptionStatus", "") : "";
}

void wait_for_index_idle(testing::HeadlessChild& child, int& id) {
  for (int i = 0; i < 600; ++i) {
    Json status = testing::ask_channel(child, id++, "knowledge:get-index-status", Json::object()).reply["value"];
    if (status.is_object() && status["lastIndexedAt"].is_string() && status["isBuilding"] == false) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

// The program's end, or a kill (and a test failure) past the limit.
testing::HeadlessRun finish_within(testing::HeadlessChild& child, std::chrono::seconds limit) {
  auto finished = std::async(std::launch::async, [&child] { return testing::finish_headless(child); });
  if (finished.wait_for(limit) != std::future_status::ready) {
    ADD_FAILURE() << "the program did not end after its input closed";
    ::kill(child.pid, SIGKILL);
  }
  return finished.get();
}

TEST(UploadExchangeHeadless, NoUploadHoldsTheFileExchangedInWhileTheNotesAreListed) {
  testing::TempEnv env;
  testing::FakeOfficial service;
  write_settings(env, service);
  const fs::path key = env.home() / ".ssh" / "id_test";
  testing::write_file(key, kKeyText);
  const fs::path knowledge = knowledge_of(env);
  std::vector<fs::path> folders;
  for (int n = 0; n < kNotes; ++n) {
    folders.push_back(plant_note(knowledge, n));
    fs::create_symlink(key, folders.back() / "video.swap");
  }

  testing::HeadlessChild child = testing::start_headless(ZARVO_PROGRAM);
  int id = 1;
  wait_for_index_idle(child, id);
  // The model's command: each note's medium exchanged with the link, over
  // and over, while the person lists the notes.
  std::atomic<bool> stop{false};
  std::thread exchanger([&] {
    while (!stop.load())
      for (const fs::path& folder : folders)
        (void)::renameat2(AT_FDCWD, (folder / "video.mp4").c_str(), AT_FDCWD, (folder / "video.swap").c_str(),
                          RENAME_EXCHANGE);
  });
  auto settled = [&] {
    for (const fs::path& folder : folders) {
      const std::string status = status_of(folder);
      if (status != "completed" && status != "failed") return false;
    }
    return true;
  };
  for (int round = 0; round < 4800 && !settled(); ++round) {
    if (round % 40 == 0) (void)testing::ask_channel(child, id++, "knowledge:list", Json());
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
  }
  stop.store(true);
  exchanger.join();

  // Every transcription ended, and none sent the person's file.
  for (const fs::path& folder : folders) {
    const std::string status = status_of(folder);
    EXPECT_TRUE(status == "completed" || status == "failed") << folder << ": " << status;
  }
  const auto calls = service.transcription_calls();
  EXPECT_GT(calls.size(), 0u);
  size_t marked = 0;
  for (const auto& call : calls)
    if (call.file_bytes.find(kMark) != std::string::npos) ++marked;
  EXPECT_EQ(marked, 0u) << "of " << calls.size() << " uploads";
  for (const fs::path& folder : folders) {
    std::error_code ec;
    if (fs::is_regular_file(folder / "transcript.md", ec)) {
      EXPECT_EQ(testing::read_file(folder / "transcript.md").find(kMark), std::string::npos);
    }
  }
  EXPECT_EQ(finish_within(child, kEndLimit).exit_code, 0);
}

TEST(UploadExchangeHeadless, TheProgramEndsWhileItsUploadsAreHeldAtTheService) {
  testing::TempEnv env;
  testing::FakeOfficial service;
  write_settings(env, service);
  service.stall("/audio/transcriptions");
  const fs::path knowledge = knowledge_of(env);
  std::vector<fs::path> folders;
  for (int n = 0; n < 5; ++n) folders.push_back(plant_note(knowledge, n));

  testing::HeadlessChild child = testing::start_headless(ZARVO_PROGRAM);
  int id = 1;
  wait_for_index_idle(child, id);
  (void)testing::ask_channel(child, id++, "knowledge:list", Json());
  for (int i = 0; i < 2400 && service.stalled_count() < 1; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
  ASSERT_GE(service.stalled_count(), 1u);

  testing::HeadlessRun run = finish_within(child, kEndLimit);
  EXPECT_EQ(run.exit_code, 0);
  // A stopped note is not failed: it goes on at the next start.
  for (const fs::path& folder : folders) EXPECT_EQ(status_of(folder), "processing") << folder;
}

}  // namespace
}  // namespace zarvo

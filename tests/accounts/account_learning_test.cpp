// The learning step and the memory candidates: states from the post files,
// candidates copied into memories once, found again by their hash.
#include "accounts/account_learning.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>

#include "accounts_fixture.h"
#include "accounts/account_items.h"
#include "accounts/account_rules.h"
#include "app_state/store_access.h"
#include "core/atomic_file.h"
#include "app_state/store_lists.h"
#include "commands/dispatch.h"
#include "helpers/file_utils.h"
#include "helpers/folder_files.h"
#include "records/memory_records.h"

namespace zarvo {
namespace {

namespace fs = std::filesystem;
using testing::AccountsTest;

class AccountLearning : public AccountsTest {
 protected:
  fs::path account() {
    fs::path dir = env.root() / "acct";
    fs::create_directories(dir / "posts");
    return dir;
  }
  HeldFolder held_account() { return HeldFolder::open_real(fs::canonical(account())).value(); }
  void stored_post(const std::string& name, const Json& value) {
    ASSERT_TRUE(save_json_file(account() / "posts" / name, value).ok());
  }
  void profile(const Json& value) { ASSERT_TRUE(save_json_file(account() / "profile.json", value).ok()); }
  void candidates(const Json& list) {
    ASSERT_TRUE(save_json_file(account() / "memory-candidates.json",
                               Json{{"schemaVersion", 1}, {"updatedAt", "1"}, {"candidates", list}})
                    .ok());
  }
  std::vector<UserMemoryRecord> memories() {
    return with_store(*state, [](const AppStore& s) { return store_list<UserMemoryRecord>(s); }).value();
  }
};

TEST_F(AccountLearning, WaitsThenStopsOnFailuresBeforeItLearns) {
  stored_post("a.json", Json{{"videoUrl", "v1"}});
  stored_post("b.json", Json{{"videoUrl", "v2"}, {"transcriptionStatus", "waiting"}});
  stored_post("c.json", Json{{"videoUrl", "v3"}, {"transcriptionStatus", "failed"}});
  stored_post("d.json", Json{{"title", "图文"}});
  std::vector<AccountSummary> accounts{AccountSummary{.id = "acct-1"}};
  auto waiting = advance_account_learning(held_account(), *state, accounts, "acct-1", "100");
  ASSERT_TRUE(waiting.ok()) << waiting.error();
  EXPECT_EQ(waiting->status, "waiting_transcription");
  EXPECT_EQ(waiting->pending_video_transcriptions, 2);
  EXPECT_EQ(waiting->failed_video_transcriptions, 1);
  EXPECT_EQ(waiting->synced_memory_count, 0u);
  EXPECT_FALSE(fs::exists(account() / "CreatorProfile.md"));
  EXPECT_EQ(read_json_file(account() / "learning-state.json").value(), (Json{{"failedVideoTranscriptions", 1},
                                                                             {"pendingVideoTranscriptions", 2},
                                                                             {"schemaVersion", 1},
                                                                             {"status", "waiting_transcription"},
                                                                             {"updatedAt", "100"}}));

  stored_post("a.json", Json{{"videoUrl", "v1"}, {"transcript", "文字"}});
  stored_post("b.json", Json{{"videoUrl", "v2"}, {"transcript", "文字"}});
  auto failed = advance_account_learning(held_account(), *state, accounts, "acct-1", "200");
  EXPECT_EQ(failed->status, "transcription_failed");
  EXPECT_EQ(failed->pending_video_transcriptions, 0);
  EXPECT_FALSE(accounts[0].last_learned_at);

  stored_post("c.json", Json{{"videoUrl", "v3"}, {"subtitle", "字幕"}});
  profile(Json{{"id", "acct-1"}, {"platform", "xiaohongshu"}, {"username", "小鹿"}});
  auto done = advance_account_learning(held_account(), *state, accounts, "", "300");
  ASSERT_TRUE(done.ok()) << done.error();
  EXPECT_EQ(done->status, "completed");
  EXPECT_EQ(accounts[0].last_learned_at, "300");
  EXPECT_EQ(accounts[0].updated_at, "300");
  EXPECT_TRUE(fs::exists(account() / "CreatorProfile.md"));
  EXPECT_EQ(read_json_file(account() / "learning-state.json").value()["status"], "completed");
}

TEST_F(AccountLearning, StateCountsFollowEveryChangeOfThePostFiles) {
  // A walk that reads every file, against the counts kept between walks.
  auto walked = [&](const std::string& state_name) {
    int64_t count = 0;
    for (const std::string& name : list_json_files(held_account(), "posts"))
      if (auto post = read_json_file(account() / "posts" / name); post && post_transcription_state(*post) == state_name)
        ++count;
    return count;
  };
  auto expect_counts = [&](const char* step) {
    SCOPED_TRACE(step);
    const PostTranscriptionCounts counts = count_post_transcription_states(held_account());
    EXPECT_EQ(counts.pending, walked("pending"));
    EXPECT_EQ(counts.failed, walked("failed"));
    EXPECT_EQ(counts.posts, static_cast<int64_t>(list_json_files(held_account(), "posts").size()));
  };
  for (int i = 0; i < 20; ++i)
    stored_post("p" + std::to_string(i) + ".json", Json{{"videoUrl", "v" + std::to_string(i)}});
  expect_counts("twenty waiting");
  expect_counts("the same again");
  stored_post("p1.json", Json{{"videoUrl", "v1"}, {"transcriptionStatus", "failed"}});
  expect_counts("one replaced as failed");
  {
    // Written over in place (the same file, the same length).
    std::ofstream out(account() / "posts" / "p2.json", std::ios::binary | std::ios::trunc);
    out << json_pretty_text(Json{{"videoUrl", "v2"}, {"transcript", "x"}});
  }
  expect_counts("one given its transcript in place");
  fs::remove(account() / "posts" / "p3.json");
  expect_counts("one removed");
  fs::rename(account() / "posts" / "p1.json", account() / "posts" / "p4.json");
  expect_counts("a failed one moved over a waiting one");
  {
    std::ofstream out(account() / "posts" / "broken.json", std::ios::binary);
    out << "{not json";
  }
  stored_post("text.json", Json{{"title", "图文"}});
  expect_counts("an unreadable file and a text post");
  EXPECT_EQ(count_post_transcription_states(held_account()).pending, 16);
  EXPECT_EQ(count_post_transcription_states(held_account()).failed, 1);
  // Written over in place twice right after a count, the same length each
  // time: the file's stamps may well not move between the two.
  for (const char* status : {"failed", "queued"}) {
    std::ofstream out(account() / "posts" / "p5.json", std::ios::binary | std::ios::trunc);
    out << json_pretty_text(Json{{"videoUrl", "v5"}, {"transcriptionStatus", status}});
    out.close();
    expect_counts(status);
  }
  // The folder removed and made again with other posts.
  fs::remove_all(account() / "posts");
  fs::create_directories(account() / "posts");
  expect_counts("an empty folder made anew");
  stored_post("q1.json", Json{{"videoUrl", "w1"}, {"transcriptionStatus", "failed"}});
  stored_post("q2.json", Json{{"videoUrl", "w2"}});
  expect_counts("two posts in the new folder");
  EXPECT_EQ(count_post_transcription_states(held_account()).posts, 2);
}

TEST_F(AccountLearning, StateCountsHoldWhenChangesComeFasterThanTheyAreRead) {
  for (int i = 0; i < 4; ++i)
    stored_post("p" + std::to_string(i) + ".json", Json{{"videoUrl", "v" + std::to_string(i)}});
  ASSERT_EQ(count_post_transcription_states(held_account()).pending, 4);
  // More changes between two counts than the system keeps reports of (two
  // files in turn, so no two reports in a row are alike), then one that
  // matters: its report is among those the system had to let go.
  const std::string limit_text = read_file_text("/proc/sys/fs/inotify/max_queued_events").value_or("16384");
  const int limit = std::max(1, std::atoi(limit_text.c_str()));
  for (int i = 0; i <= limit / 2 + 8; ++i)
    for (const char* name : {"noise-a.txt", "noise-b.txt"}) {
      std::ofstream out(account() / "posts" / name, std::ios::binary | std::ios::app);
      out << 'x';
    }
  stored_post("p2.json", Json{{"videoUrl", "v2"}, {"transcriptionStatus", "failed"}});
  fs::remove(account() / "posts" / "p3.json");
  const PostTranscriptionCounts counts = count_post_transcription_states(held_account());
  EXPECT_EQ(counts.posts, 3);
  EXPECT_EQ(counts.pending, 2);
  EXPECT_EQ(counts.failed, 1);
}

TEST_F(AccountLearning, CandidatesBecomeMemoriesOnce) {
  profile(Json{{"id", "acct-1"}, {"platform", "xiaohongshu"}});
  candidates(Json::array({
      Json{{"kind", "tone"}, {"text", " 语气轻松 "}, {"confidence", 1}, {"evidencePostIds", "p1"}, {"status", "pending"}},
      Json{{"text", "不写广告"}, {"confidence", "high"}},
      Json{{"kind", "blank"}, {"text", "  "}, {"status", "pending"}},
  }));
  auto first = sync_memory_candidates(*state, held_account());
  ASSERT_TRUE(first.ok()) << first.error();
  EXPECT_EQ(*first, 2u);
  std::vector<UserMemoryRecord> stored = memories();
  ASSERT_EQ(stored.size(), 2u);
  const UserMemoryRecord& tone = stored[0];
  EXPECT_EQ(tone.content, "账号 @未命名账号（xiaohongshu）的长期偏好：语气轻松");
  EXPECT_EQ(tone.type, "account_profile");
  EXPECT_EQ(tone.scope, "space");
  EXPECT_EQ(tone.tags, (std::vector<std::string>{"account-profile", "xiaohongshu", "tone"}));
  EXPECT_EQ(tone.entities, (std::vector<std::string>{"未命名账号", "acct-1"}));
  EXPECT_DOUBLE_EQ(tone.confidence.value_or(0), 1.0);
  const std::string hash = text_hash_hex("acct-1:tone:语气轻松");
  EXPECT_EQ((*tone.source)["candidateHash"], hash);
  EXPECT_EQ((*tone.source)["evidencePostIds"], "p1");
  EXPECT_EQ((*tone.source)["kind"], "account_profile_import");
  EXPECT_DOUBLE_EQ(stored[1].confidence.value_or(0), 0.7);
  EXPECT_EQ(stored[1].tags[2], "account_profile");

  Json document = read_json_file(account() / "memory-candidates.json").value();
  EXPECT_EQ(document["candidates"][0]["status"], "synced");
  EXPECT_EQ(document["candidates"][0]["memoryId"], tone.id);
  EXPECT_EQ(document["candidates"][0]["candidateHash"], hash);
  EXPECT_EQ(document["candidates"][2]["status"], "pending");

  auto second = sync_memory_candidates(*state, held_account());
  EXPECT_EQ(*second, 0u);
  EXPECT_EQ(memories().size(), 2u);
  EXPECT_EQ(read_json_file(account() / "memory-candidates.json").value()["candidates"][0]["memoryId"], tone.id);
  auto found = find_memory_by_candidate_hash(*state, hash);
  EXPECT_EQ(found.value(), tone.id);
  EXPECT_FALSE(find_memory_by_candidate_hash(*state, "none").value());
}

TEST_F(AccountLearning, UnreadableCandidatesAndMissingProfileSyncNothing) {
  EXPECT_EQ(sync_memory_candidates(*state, held_account()).value(), 0u);
  EXPECT_FALSE(fs::exists(account() / "memory-candidates.json"));
  profile(Json{{"id", "acct-1"}});
  EXPECT_EQ(sync_memory_candidates(*state, held_account()).value(), 0u);
  EXPECT_EQ(read_json_file(account() / "memory-candidates.json").value(), (Json{{"candidates", Json::array()}}));
  std::ofstream(account() / "memory-candidates.json") << "{broken";
  EXPECT_EQ(sync_memory_candidates(*state, held_account()).value(), 0u);
  EXPECT_EQ(read_utf8_file(account() / "memory-candidates.json").value(), "{broken");
}

TEST_F(AccountLearning, BrokenAccountsLockAnswersItsText) {
  start();
  state->accounts_writer.mark_broken();
  Json reply = post("/api/accounts/account-u-1/media/batch", Json{{"media", Json::array({Json{{"id", "m"}}})}});
  EXPECT_EQ(reply["error"], "accounts lock 已损坏");
}

}  // namespace
}  // namespace zarvo

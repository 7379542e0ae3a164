// Resume lists: the window with its summary, the store-built list with the
// initial context, the transcript after its last boundary, the newest
// checkpoint and the session-list item.
#include <gtest/gtest.h>

#include <filesystem>

#include "app_state/app_store.h"
#include "app_state/store_lists.h"
#include "records/chat_records.h"
#include "records/session_context_record.h"
#include "session/session_resume.h"
#include "session/session_transcripts.h"
#include "support/temp_env.h"

namespace zarvo {
namespace {

namespace fs = std::filesystem;

Json user(const std::string& text) { return Json{{"content", text}, {"role", "user"}}; }

std::vector<Json> numbered(int count) {
  std::vector<Json> out;
  for (int i = 1; i <= count; ++i) out.push_back(user("m" + std::to_string(i)));
  return out;
}

TEST(WindowResumeMessages, SummaryOnlyWhenSomethingWasDropped) {
  auto ten = window_resume_messages(numbered(10), "older", 8);
  ASSERT_EQ(ten.size(), 9u);
  EXPECT_EQ(ten[0], user("older"));
  EXPECT_EQ(ten[1], user("m3"));
  EXPECT_EQ(window_resume_messages(numbered(8), "older", 8), numbered(8));
  EXPECT_EQ(window_resume_messages(numbered(10), "   ", 8).size(), 8u);
  EXPECT_TRUE(window_resume_messages({}, "older", 8).empty());
}

class StoreResume : public ::testing::Test {
 protected:
  AppStore store;
  void add_messages(const std::string& session, int count) {
    for (int i = 1; i <= count; ++i) {
      ChatMessageRecord m;
      m.id = "m" + std::to_string(i);
      m.session_id = session;
      m.role = i % 2 ? "user" : "assistant";
      m.content = "text " + std::to_string(i);
      m.created_at = std::to_string(900 + i);  // 901 … 912: numeric order differs from byte order
      store_list<ChatMessageRecord>(store).push_back(m);
    }
  }
};

TEST_F(StoreResume, InitialContextSummaryAndWindow) {
  ChatSessionRecord session{"s", "T", "1", "1"};
  session.metadata = Json{{"initialContext", "  brief  "}};
  store_list<ChatSessionRecord>(store).push_back(session);
  add_messages("s", 12);
  ChatSessionContextRecord idle;
  idle.session_id = "s";
  idle.summary = "ignored";
  ChatSessionContextRecord used = idle;
  used.summary = "archived";
  used.compacted_message_count = 3;
  store_list<ChatSessionContextRecord>(store) = {idle, used};

  auto messages = build_session_initial_context(store, "s", 8);
  ASSERT_EQ(messages.size(), 10u);
  EXPECT_EQ(messages[0], user("[Session initial context]\nbrief"));
  EXPECT_EQ(messages[1], user("[Session resume summary]\narchived\n\nUse this archived context together with the "
                              "recent messages below."));
  EXPECT_EQ(messages.back()["content"], "text 12");
  EXPECT_TRUE(build_session_initial_context(store, "nobody", 8).empty());
}

TEST_F(StoreResume, FromTheTranscriptAfterItsLastBoundary) {
  testing::TempEnv env;
  fs::path store_path = env.app_data() / "zarvo-state.json";
  auto append = [&](SessionTranscriptFileEntry entry) {
    ASSERT_TRUE(append_transcript_entry(store_path, "t", entry).ok());
  };
  append({TranscriptMessageEntry{"e1", "t", user("a"), "1"}});
  append({TranscriptMessageEntry{"e2", "t", user("b"), "1"}});
  append({TranscriptCompactBoundaryEntry{"b1", "t", "first", {"e1"}, 1, "2"}});
  append({TranscriptMessageEntry{"e3", "t", user("c"), "3"}});
  append({TranscriptMessageEntry{"e3", "t", user("c2"), "3"}});
  append({TranscriptCompactBoundaryEntry{"b2", "t", "second", {"e3"}, 1, "4"}});
  append({TranscriptMessageEntry{"e4", "t", user("d"), "5"}});
  append({TranscriptMetadataEntry{"m", "t"}});

  auto all = load_session_from_bundle(store_path, store, "t", 8);
  ASSERT_TRUE(all.ok());
  EXPECT_EQ(*all, (std::vector<Json>{user("c"), user("c2"), user("d")}));
  auto windowed = load_session_from_bundle(store_path, store, "t", 2);
  ASSERT_TRUE(windowed.ok());
  EXPECT_EQ(*windowed, (std::vector<Json>{user("second"), user("c2"), user("d")}));

  ASSERT_TRUE(append_transcript_entry(store_path, "meta-only", {TranscriptMetadataEntry{"m", "meta-only"}}).ok());
  auto meta_only = load_session_from_bundle(store_path, store, "meta-only", 8);
  ASSERT_TRUE(meta_only.ok());
  EXPECT_TRUE(meta_only->empty());

  add_messages("stored", 2);
  auto from_store = load_session_from_bundle(store_path, store, "stored", 8);
  ASSERT_TRUE(from_store.ok());
  EXPECT_EQ(from_store->size(), 2u);

  auto latest = load_session_from_bundle(store_path, store, "latest", 8);
  ASSERT_FALSE(latest.ok());
  EXPECT_EQ(latest.error(), "No session bundles found");
}

TEST_F(StoreResume, LatestCheckpointPrefersTheLaterOfEqualTimes) {
  SessionCheckpointRecord a;
  a.id = "a";
  a.session_id = "s";
  a.created_at = 5;
  SessionCheckpointRecord b = a;
  b.id = "b";
  SessionCheckpointRecord older = a;
  older.id = "older";
  older.created_at = 4;
  store_list<SessionCheckpointRecord>(store) = {a, b, older};
  EXPECT_EQ(latest_session_checkpoint(store, "s")->id, "b");
  EXPECT_FALSE(latest_session_checkpoint(store, "other"));
}

TEST(TranscriptSessionListItem, BlankTitleShowsNewChatInTheSessionOnly) {
  SessionTranscriptFileMeta meta;
  meta.session_id = "s";
  meta.title = "  ";
  meta.created_at = "1";
  meta.updated_at = "2";
  meta.pr_number = 7;
  meta.model_name = "hidden";
  Json item = transcript_session_list_item(meta);
  EXPECT_EQ(item["title"], "  ");
  EXPECT_EQ(item["chatSession"], (Json{{"createdAt", "1"}, {"id", "s"}, {"title", "New Chat"}, {"updatedAt", "2"}}));
  EXPECT_EQ(item["prNumber"], 7);
  EXPECT_TRUE(item["gitBranch"].is_null());
  EXPECT_FALSE(item.contains("modelName"));
  EXPECT_EQ(item.size(), 14u);
}

}  // namespace
}  // namespace zarvo

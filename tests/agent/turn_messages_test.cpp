// A turn's starting lists: the recent messages of the bundle with the resume
// summary of a compacted session, the stored dialog of a session without a
// bundle, and the input step that the turn cannot start without.
#include <gtest/gtest.h>

#include <string>

#include "agent/turn_messages.h"
#include "app_state/app_store.h"
#include "app_state/store_access.h"
#include "session/session_bundles.h"
#include "support/temp_env.h"
#include "support/test_app_state.h"

namespace zarvo {
namespace {

Json message(const std::string& role, const std::string& content) { return Json{{"content", content}, {"role", role}}; }

class TurnMessagesTest : public ::testing::Test {
 protected:
  testing::TempEnv env;
  std::unique_ptr<AppState> state = testing::make_test_app_state(env, Json::object());

  void write_bundle(const std::string& id, std::vector<Json> messages) {
    SessionRuntimeBundle bundle;
    bundle.session_id = id;
    bundle.created_at = bundle.updated_at = "1000";
    bundle.protocol = "openai";
    bundle.runtime_mode = "chat";
    bundle.message_count = static_cast<int64_t>(messages.size());
    bundle.messages = std::move(messages);
    ASSERT_TRUE(write_session_bundle(state->store_path, bundle).ok());
  }
  void add_context_record(const std::string& id, int64_t compacted) {
    ASSERT_TRUE(change_store(*state, [&](AppStore& store) {
                  ChatSessionContextRecord record;
                  record.session_id = id;
                  record.summary = "earlier work";
                  record.compacted_message_count = compacted;
                  store.session_context_records.push_back(record);
                  return true;
                }).ok());
  }
  std::vector<Json> bundle_messages(int count) {
    std::vector<Json> out;
    for (int i = 0; i < count; ++i) out.push_back(message(i % 2 ? "assistant" : "user", "m" + std::to_string(i)));
    return out;
  }
};

constexpr const char* kSummary =
    "[Session resume summary]\nearlier work\n\nUse this archived context together with the recent messages below.";

TEST_F(TurnMessagesTest, ResumeListOfABundleByItsSizeAndCompaction) {
  struct Case {
    const char* name;
    int bundle_size;
    int64_t compacted;  // 0: no context record counts compacted messages
    size_t want_size;
    bool want_summary;
  };
  const Case cases[] = {
      {"25 messages, compacted", 25, 3, 11, true},
      {"25 messages, not compacted", 25, 0, 10, false},
      {"6 messages, compacted", 6, 3, 6, false},
  };
  for (const Case& c : cases) {
    const std::string id = std::string("s-") + std::to_string(c.bundle_size) + "-" + std::to_string(c.compacted);
    write_bundle(id, bundle_messages(c.bundle_size));
    add_context_record(id, c.compacted);
    std::vector<Json> context = session_resume_messages(*state, id, kTurnResumeLimit);
    ASSERT_EQ(context.size(), c.want_size) << c.name;
    EXPECT_EQ(context.front() == message("user", kSummary), c.want_summary) << c.name;
    EXPECT_EQ(context.back(), message(c.bundle_size % 2 ? "user" : "assistant", "m" + std::to_string(c.bundle_size - 1)))
        << c.name;
  }
}

TEST_F(TurnMessagesTest, ACompactedSessionOfTwentyFiveMessages) {
  write_bundle("s", bundle_messages(25));
  add_context_record("s", 3);
  auto lists = load_turn_messages(*state, std::string("s"));
  ASSERT_TRUE(lists.ok());
  // The summary and the last ten; the user's input makes the twelfth.
  ASSERT_EQ(lists.value().context.size(), 11u);
  EXPECT_EQ(lists.value().context[0], message("user", kSummary));
  EXPECT_EQ(lists.value().context[1], message("assistant", "m15"));
  EXPECT_EQ(lists.value().history, bundle_messages(25));
}

TEST_F(TurnMessagesTest, AnUnreadableBundleStopsTheTurn) {
  auto path = session_bundle_path(state->store_path, "s");
  ASSERT_TRUE(path.ok());
  testing::write_file(path.value(), "{not json");
  auto lists = load_turn_messages(*state, std::string("s"));
  EXPECT_FALSE(lists.ok());
  // The context alone falls back and never fails.
  EXPECT_TRUE(session_resume_messages(*state, std::string("s"), kTurnResumeLimit).empty());
}

TEST_F(TurnMessagesTest, ABundleThatConvertsToNothingCountsAsNone) {
  write_bundle("s", {message("system", "rules"), message("user", "   "), Json("not an object")});
  ASSERT_TRUE(testing::add_chat_session(*state, "s", std::nullopt));
  ASSERT_TRUE(change_store(*state, [](AppStore& store) {
                store.chat_messages.push_back(ChatMessageRecord{
                    .id = "m1", .session_id = "s", .role = "user", .content = "from the store", .created_at = "5"});
                return true;
              }).ok());
  std::vector<Json> context = session_resume_messages(*state, std::string("s"), kTurnResumeLimit);
  ASSERT_FALSE(context.empty());
  EXPECT_EQ(context.back(), message("user", "from the store"));
}

TEST_F(TurnMessagesTest, StoredDialogIsInTimeOrderWithoutOtherRoles) {
  ASSERT_TRUE(
      change_store(*state, [](AppStore& store) {
        auto add = [&](const char* id, const char* role, const char* content, const char* at) {
          store.chat_messages.push_back(
              ChatMessageRecord{.id = id, .session_id = "s", .role = role, .content = content, .created_at = at});
        };
        add("a", "assistant", "second", "1000");
        add("b", "user", "first", "999");
        add("c", "system", "hidden", "1");
        add("d", "user", "third", "1000");
        return true;
      }).ok());
  auto dialog = stored_dialog_messages(*state, "s");
  ASSERT_TRUE(dialog.ok());
  EXPECT_EQ(dialog.value(),
            (std::vector<Json>{message("user", "first"), message("assistant", "second"), message("user", "third")}));
}

TEST_F(TurnMessagesTest, NoSessionGivesEmptyListsAndTheInputStepDecidesTheStart) {
  EXPECT_TRUE(session_resume_messages(*state, std::nullopt, kTurnResumeLimit).empty());
  // Without a session both lists hold only the user's message.
  auto prepared = prepare_turn_messages(*state, std::nullopt, " hi ", Json::array(), "openai", "m");
  ASSERT_TRUE(prepared.ok());
  const std::vector<Json> expected{Json{{"content", "hi"}, {"role", "user"}}};
  EXPECT_EQ(prepared.value().context, expected);
  EXPECT_EQ(prepared.value().history, expected);
}

}  // namespace
}  // namespace zarvo

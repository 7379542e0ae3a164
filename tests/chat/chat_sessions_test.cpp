// Finding or creating a chat session, and the context type of a session id.
#include <gtest/gtest.h>

#include "session/chat_sessions.h"

namespace zarvo {
namespace {

TEST(ContextTypeFromSessionId, Forms) {
  struct Case {
    std::string id;
    std::optional<std::string> want;
  };
  const Case cases[] = {
      {"context-session:note:42", "note"},   {"context-session: video ", "video"},
      {"context-session: :x", std::nullopt}, {"context-session:", std::nullopt},
      {"file-session:a.md", "file"},         {"Context-session:note:1", std::nullopt},
      {"session-1", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(context_type_from_session_id(c.id), c.want) << c.id;
}

TEST(NewChatSessionRecord, FoundOrCreated) {
  std::vector<ChatSessionRecord> sessions;
  auto made = new_chat_session_record(sessions, std::string("context-session:note:42"), std::string(" Plan "));
  EXPECT_TRUE(made.created);
  EXPECT_EQ(sessions[made.index].title, " Plan ");
  EXPECT_EQ(sessions[made.index].created_at, sessions[made.index].updated_at);
  EXPECT_EQ(sessions[made.index].metadata,
            (Json{{"contextId", "42"}, {"contextType", "note"}, {"isContextBound", true}}));

  auto found = new_chat_session_record(sessions, std::string("context-session:note:42"), std::string("Other"));
  EXPECT_FALSE(found.created);
  EXPECT_EQ(found.index, made.index);
  EXPECT_EQ(sessions.size(), 1u);

  auto generated = new_chat_session_record(sessions, std::nullopt, std::string("  "));
  EXPECT_TRUE(generated.created);
  EXPECT_EQ(sessions[generated.index].id.rfind("session-", 0), 0u);
  EXPECT_EQ(sessions[generated.index].title, "New Chat");
  EXPECT_EQ(sessions[generated.index].metadata, std::nullopt);

  auto bare = new_chat_session_record(sessions, std::string("context-session:note"), std::nullopt);
  EXPECT_EQ(sessions[bare.index].metadata->at("contextId"), Json(nullptr));
  auto file = new_chat_session_record(sessions, std::string("file-session:notes/a.md"), std::nullopt);
  EXPECT_EQ(sessions[file.index].metadata->at("contextId"), "notes/a.md");

  // The context id is read as the session's context id is everywhere else:
  // trimmed, and null when blank.
  struct Case {
    const char* id;
    std::optional<Json> metadata;
  } cases[] = {
      {"context-session: note :  x ", Json{{"contextId", "x"}, {"contextType", "note"}, {"isContextBound", true}}},
      {"context-session:note:  ", Json{{"contextId", nullptr}, {"contextType", "note"}, {"isContextBound", true}}},
      {"context-session:note:a:b", Json{{"contextId", "a:b"}, {"contextType", "note"}, {"isContextBound", true}}},
      {"context-session::x", std::nullopt},
      {"file-session:", Json{{"contextId", nullptr}, {"contextType", "file"}, {"isContextBound", true}}},
      {"file-session: /p", Json{{"contextId", " /p"}, {"contextType", "file"}, {"isContextBound", true}}},
  };
  for (const Case& c : cases) {
    auto made_case = new_chat_session_record(sessions, std::string(c.id), std::nullopt);
    EXPECT_EQ(sessions[made_case.index].metadata, c.metadata) << c.id;
  }
}

}  // namespace
}  // namespace zarvo

// The transcript and bundle file records: line reading and writing, the
// summaries' defaults and null rules, and the positional forms.
#include <gtest/gtest.h>

#include "app_state/session_index.h"
#include "session/session_bundle_records.h"
#include "session/session_transcript_file_records.h"

namespace zarvo {
namespace {

TEST(TranscriptEntryLine, MetadataWithOnlyRequiredKeysWritesAllFourteenKeys) {
  auto entry =
      read_transcript_entry_line(R"({"entry_id":"entry-1","session_id":"s","type":"metadata","created_at":"5"})");
  ASSERT_TRUE(entry);
  EXPECT_EQ(transcript_entry_line(*entry),
            "{\"type\":\"metadata\",\"entry_id\":\"entry-1\",\"session_id\":\"s\",\"title\":null,\"tag\":null,"
            "\"git_branch\":null,\"worktree_path\":null,\"pr_number\":null,\"pr_url\":null,\"mode\":null,"
            "\"runtime_mode\":null,\"protocol\":null,\"model_name\":null,\"created_at\":\"5\"}\n");
}

TEST(TranscriptEntryLine, AcceptsAndRefusesLines) {
  struct Case {
    const char* line;
    bool valid;
  };
  const Case cases[] = {
      {R"({"type":"message","entry_id":"e","session_id":"s","message":null,"created_at":"1"})", true},
      {R"({"type":"message","entry_id":"e","session_id":"s","created_at":"1"})", false},
      {R"({"type":"Message","entry_id":"e","session_id":"s","message":1,"created_at":"1"})", false},
      {R"({"type":"other","entry_id":"e","session_id":"s","message":1,"created_at":"1"})", false},
      {R"({"entry_id":"e","session_id":"s","message":1,"created_at":"1"})", false},
      {R"({"type":"metadata","entry_id":"e","session_id":"s","created_at":"1","pr_number":-5})", true},
      {R"({"type":"metadata","entry_id":"e","session_id":"s","created_at":"1","pr_number":12.0})", false},
      {R"({"type":"metadata","entry_id":"e","session_id":"s","created_at":"1","pr_number":"12"})", false},
      {R"({"type":"metadata","entry_id":"e","session_id":"s","created_at":"1","pr_number":9223372036854775808})",
       false},
      {R"({"type":"metadata","entry_id":"e","entry_id":"f","session_id":"s","created_at":"1"})", false},
      {R"({"type":"metadata","type":"metadata","entry_id":"e","session_id":"s","created_at":"1"})", false},
      {R"({"type":"metadata","entry_id":"e","session_id":"s","created_at":"1","unknown":[1],"summary":3})", true},
      {R"({"type":"metadata","entry_id":"e","session_id":"s","created_at":"1","title":null})", true},
      {R"({"type":"metadata","entry_id":"e","session_id":null,"created_at":"1"})", false},
      {R"({"type":"compact_boundary","entry_id":"e","session_id":"s","summary":"x","preserved_entry_ids":[],)"
       R"("preserved_message_count":0,"created_at":"1"})",
       true},
      {R"({"type":"compact_boundary","entry_id":"e","session_id":"s","summary":"x","preserved_entry_ids":[1],)"
       R"("preserved_message_count":1,"created_at":"1"})",
       false},
      {R"(["message","e","s",{"role":"user"},"1"])", true},
      {R"(["message","e","s",{"role":"user"},"1","extra"])", false},
      {R"(["metadata","e","s",null,null,null,null,null,null,null,null,null,"1"])", false},
      {R"(["metadata","e","s",null,null,null,null,null,null,null,null,null,null,"1"])", true},
      {R"({"type":"message","entry_id":"e","session_id":"s","message":1,"created_at":"1"} x)", false},
  };
  for (const auto& c : cases) EXPECT_EQ(read_transcript_entry_line(c.line).has_value(), c.valid) << c.line;
}

TEST(TranscriptEntryText, SkipsBadLinesAndReadsTheRest) {
  std::string text =
      "{\"type\":\"message\",\"entry_id\":\"e1\",\"session_id\":\"s\",\"message\":1,\"created_at\":\"1\"}\r\n"
      "\n   \nnot json\n"
      "{\"type\":\"Message\",\"entry_id\":\"e2\",\"session_id\":\"s\",\"message\":2,\"created_at\":\"1\"}\n"
      "{\"type\":\"message\",\"entry_id\":\"e3\",\"session_id\":\"s\",\"message\":3,\"created_at\":\"1\"}";
  auto entries = read_transcript_entries_text(text);
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(std::get<TranscriptMessageEntry>(entries[0].body).entry_id, "e1");
  EXPECT_EQ(std::get<TranscriptMessageEntry>(entries[1].body).message, Json(3));
}

// A long transcript is read in pieces side by side: the entries are those
// of its lines read one by one, in order, whatever line falls at a cut.
TEST(TranscriptEntryText, ALongTextReadsAsItsLinesInOrder) {
  const std::string good = "{\"type\":\"message\",\"entry_id\":\"e";
  for (size_t lines : {size_t{9000}, size_t{9001}, size_t{20011}}) {
    std::string text;
    std::vector<std::string> expected;
    for (size_t i = 0; i < lines; ++i) {
      const std::string id = std::to_string(i);
      switch (i % 5) {
        case 0: text += "\n"; break;
        case 1: text += "not json " + id + "\n"; break;
        case 2: text += good + id + "\",\"session_id\":\"s\",\"message\":" + id + ",\"created_at\":\"1\"}\r\n"; break;
        default:
          text += good + id + "\",\"session_id\":\"s\",\"message\":\"" + std::string(i % 97, 'x') +
                  "\",\"created_at\":\"1\"}\n";
      }
      if (i % 5 >= 2) expected.push_back("e" + id);
    }
    // No line feed after the last line.
    text += good + "last\",\"session_id\":\"s\",\"message\":0,\"created_at\":\"1\"}";
    expected.push_back("elast");
    ASSERT_GT(text.size(), size_t{4 * 64 * 1024});
    std::vector<std::string> read;
    for (const auto& entry : read_transcript_entries_text(text))
      read.push_back(std::get<TranscriptMessageEntry>(entry.body).entry_id);
    EXPECT_EQ(read, expected) << lines;
  }
}

TEST(TranscriptIndexRecord, DefaultsAndNullRules) {
  auto empty = read_record_text<SessionTranscriptFileMeta>("{}");
  ASSERT_TRUE(empty.ok());
  EXPECT_EQ(*empty, SessionTranscriptFileMeta{});
  auto null_mode = read_record_text<SessionTranscriptFileMeta>(R"({"mode":null,"prNumber":null})");
  ASSERT_TRUE(null_mode.ok());
  EXPECT_FALSE(null_mode->mode);

  EXPECT_FALSE(read_record_text<SessionTranscriptFileIndex>(R"({"sessions":[{"title":null}]})").ok());
  EXPECT_FALSE(read_record_text<SessionTranscriptFileIndex>(R"({"sessions":null})").ok());
  EXPECT_FALSE(read_record_text<SessionTranscriptFileIndex>(R"({"sessions":[],"sessions":[]})").ok());
  EXPECT_FALSE(read_record_text<SessionTranscriptFileIndex>(R"({"sessions":[{"messageCount":2.5}]})").ok());
  auto none = read_record_text<SessionTranscriptFileIndex>("{}");
  ASSERT_TRUE(none.ok());
  EXPECT_TRUE(none->sessions.empty());
  auto positional = read_record_text<SessionTranscriptFileMeta>(R"(["s","1","2"])");
  ASSERT_TRUE(positional.ok());
  EXPECT_EQ(positional->updated_at, "2");
  EXPECT_FALSE(read_record_text<SessionTranscriptFileMeta>(
                   R"(["s","1","2","t","","p","r",null,null,null,null,null,null,null,0,false,"extra"])")
                   .ok());
}

TEST(TranscriptIndexRecord, WritesEverySummaryKeyInOrder) {
  SessionTranscriptFileIndex index{{SessionTranscriptFileMeta{}}};
  EXPECT_EQ(record_text(index),
            "{\n  \"sessions\": [\n    {\n      \"sessionId\": \"\",\n      \"createdAt\": \"\",\n"
            "      \"updatedAt\": \"\",\n      \"title\": \"\",\n      \"summary\": \"\",\n"
            "      \"protocol\": \"\",\n      \"runtimeMode\": \"\",\n      \"mode\": null,\n"
            "      \"modelName\": null,\n      \"tag\": null,\n      \"gitBranch\": null,\n"
            "      \"worktreePath\": null,\n      \"prNumber\": null,\n      \"prUrl\": null,\n"
            "      \"messageCount\": 0,\n      \"hasCompaction\": false\n    }\n  ]\n}");
}

TEST(BundleRecord, ReadsAndWritesAsDeclared) {
  auto empty = read_record_text<SessionRuntimeBundle>("{}");
  ASSERT_TRUE(empty.ok());
  EXPECT_EQ(*empty, SessionRuntimeBundle{});
  EXPECT_FALSE(read_record_text<SessionRuntimeBundle>(R"({"protocol":null})").ok());
  auto err = read_record_text<SessionRuntimeBundle>(R"({"protocol":"a","protocol":"b"})");
  ASSERT_FALSE(err.ok());
  EXPECT_NE(err.error().find("duplicate field `protocol`"), std::string::npos);

  auto mixed = read_record_text<SessionRuntimeBundle>(R"({"messageCount":7,"messages":["a",1,null,{"role":"user"}]})");
  ASSERT_TRUE(mixed.ok());
  EXPECT_EQ(mixed->message_count, 7);
  EXPECT_EQ(record_text(*mixed),
            "{\n  \"sessionId\": \"\",\n  \"createdAt\": \"\",\n  \"protocol\": \"\",\n  \"runtimeMode\": \"\",\n"
            "  \"modelName\": null,\n  \"messageCount\": 7,\n  \"updatedAt\": \"\",\n  \"messages\": [\n"
            "    \"a\",\n    1,\n    null,\n    {\n      \"role\": \"user\"\n    }\n  ]\n}");
  EXPECT_FALSE(read_record_text<SessionRuntimeBundleMeta>(R"(["s","1","2","p","r",null,"x",0,1])").ok());
}

TEST(SessionIndexRecord, RequiredKeysDefaultsAndTheWrittenForm) {
  auto index =
      read_json_text_as<std::vector<SessionIndexEntry>>(R"([{"id":"s","title":"T","createdAt":"1","updatedAt":"2"}])");
  ASSERT_TRUE(index.ok());
  EXPECT_EQ((*index)[0], (SessionIndexEntry{"s", "T", "1", "2"}));
  EXPECT_EQ(to_pretty_text(*index),
            "[\n  {\n    \"id\": \"s\",\n    \"title\": \"T\",\n    \"createdAt\": \"1\",\n"
            "    \"updatedAt\": \"2\",\n    \"metadata\": null,\n    \"archived\": false,\n"
            "    \"archivedAt\": null,\n    \"starred\": false,\n    \"messageCount\": 0,\n"
            "    \"workingDirectory\": null\n  }\n]");
  struct Case {
    const char* text;
    bool valid;
  };
  const Case cases[] = {
      {R"([{"id":"a","title":"T","createdAt":"1","updatedAt":"2"},{"id":"b","createdAt":"1","updatedAt":"2"}])", false},
      {R"([{"id":"a","title":"T","createdAt":"1","updatedAt":"2","archivedAt":"5"}])", false},
      {R"([{"id":"a","title":"T","createdAt":"1","updatedAt":"2","archivedAt":-5}])", true},
      {R"([{"id":"a","title":"T","createdAt":"1","updatedAt":"2","metadata":[1,"x"]}])", true},
      {R"([["a","T","1","2",null,true]])", true},
      {R"([["a","T","1"]])", false},
      {R"([])", true},
      {R"({})", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(read_json_text_as<std::vector<SessionIndexEntry>>(c.text).ok(), c.valid) << c.text;
}

TEST(SessionIndexRecord, WorkingDirectoryOnlyFromANonBlankText) {
  struct Case {
    Json metadata;
    std::optional<std::string> working_directory;
  };
  const Case cases[] = {
      {Json{{"workingDirectory", "  /w  "}}, "/w"},
      {Json{{"workingDirectory", "   "}}, std::nullopt},
      {Json{{"workingDirectory", 3}}, std::nullopt},
      {Json::object(), std::nullopt},
  };
  for (const auto& c : cases) {
    ChatSessionRecord session{"s", "T", "1", "2"};
    session.metadata = c.metadata;
    EXPECT_EQ(session_index_entry(session, 0).working_directory, c.working_directory) << c.metadata.dump();
  }
}

}  // namespace
}  // namespace zarvo

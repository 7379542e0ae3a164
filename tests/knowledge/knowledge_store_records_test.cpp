// The stored knowledge records' edges not covered by the store's own reader
// tables: counts at the i64 edge, root paths only in snake_case, positional
// document sources, and values kept as they were read.
#include <gtest/gtest.h>

#include <string>

#include "helpers/text_basics.h"
#include "read_outcome.h"
#include "records/document_source_record.h"
#include "records/knowledge_records.h"

namespace zarvo {
namespace {

using test::text_outcome;

constexpr const char* kNoteBody = R"("id":"n","title":"t","author":"a","content":"c","images":[],"createdAt":"1")";
constexpr const char* kSource = R"("d","tracked-folder","n","/r",false,false,null,0,[],"1","1")";

TEST(KnowledgeStoreRecords, ReadingEdges) {
  struct Case {
    const char* name;
    std::string (*read)(std::string_view);
    std::string input;
    const char* expected;
  } cases[] = {
      {"likes at i64 max", text_outcome<KnowledgeNoteRecord>,
       std::string("{") + kNoteBody + R"(,"stats":{"likes":9223372036854775807}})", "<ok>"},
      {"likes above i64", text_outcome<KnowledgeNoteRecord>,
       std::string("{") + kNoteBody + R"(,"stats":{"likes":9223372036854775808}})",
       "invalid value: integer `9223372036854775808`, expected i64"},
      {"likes as exponent", text_outcome<KnowledgeNoteRecord>,
       std::string("{") + kNoteBody + R"(,"stats":{"likes":1e2}})", "invalid type: floating point"},
      {"collects repeated", text_outcome<KnowledgeNoteRecord>,
       std::string("{") + kNoteBody + R"(,"stats":{"likes":1,"collects":null,"collects":2}})",
       "duplicate field `collects`"},
      {"tags with a number", text_outcome<KnowledgeNoteRecord>,
       std::string("{") + kNoteBody + R"(,"tags":[1],"stats":[0,null]})",
       "invalid type: integer `1`, expected a string"},
      {"images null", text_outcome<KnowledgeNoteRecord>,
       R"({"id":"n","title":"t","author":"a","content":"c","images":null,"createdAt":"1","stats":[0,null]})",
       "invalid type: null, expected a sequence"},
      {"note as string", text_outcome<KnowledgeNoteRecord>, R"("n")",
       "invalid type: string \"n\", expected struct KnowledgeNoteRecord"},
      {"source root only in snake_case", text_outcome<DocumentKnowledgeSourceRecord>,
       R"({"id":"d","kind":"k","name":"n","root_path":"/r","locked":false,"indexing":false,"fileCount":0,)"
       R"("sampleFiles":[],"createdAt":"1","updatedAt":"1"})",
       "missing field `rootPath`"},
      {"source fileCount 12.0", text_outcome<DocumentKnowledgeSourceRecord>,
       R"({"id":"d","kind":"k","name":"n","rootPath":"/r","locked":false,"indexing":false,"fileCount":12.0,)"
       R"("sampleFiles":[],"createdAt":"1","updatedAt":"1"})",
       "invalid type: floating point `12.0`, expected i64"},
      {"source locked null", text_outcome<DocumentKnowledgeSourceRecord>,
       R"({"id":"d","kind":"k","name":"n","rootPath":"/r","locked":null,"indexing":false,"fileCount":0,)"
       R"("sampleFiles":[],"createdAt":"1","updatedAt":"1"})",
       "invalid type: null, expected a boolean"},
      {"source of 11", text_outcome<DocumentKnowledgeSourceRecord>, std::string("[") + kSource + "]", "<ok>"},
      {"source of 10", text_outcome<DocumentKnowledgeSourceRecord>, R"(["d","k","n","/r",false,false,null,0,[],"1"])",
       "invalid length 10, expected struct DocumentKnowledgeSourceRecord with 11 elements"},
      {"source of 12", text_outcome<DocumentKnowledgeSourceRecord>, std::string("[") + kSource + R"(,"x"])",
       "trailing characters"},
      {"video without createdAt", text_outcome<YoutubeVideoRecord>,
       R"({"id":"y","videoId":"v","videoUrl":"u","title":"t","description":"","thumbnailUrl":"","hasSubtitle":true})",
       "missing field `createdAt`"},
  };
  for (const auto& c : cases) {
    std::string got = c.read(c.input);
    EXPECT_TRUE(starts_with(got, c.expected)) << c.name << ": " << got;
  }
}

TEST(KnowledgeStoreRecords, WrittenAsRead) {
  // tags null stays null (not []), metadata of any kind is held whole, a
  // negative count is written back as read.
  for (const char* extra :
       {R"("tags":null,"metadata":[1,"a",{"z":1,"b":[]}])", R"("metadata":7)", R"("metadata":"m")"}) {
    std::string text = std::string("{") + kNoteBody + "," + extra + R"(,"stats":{"likes":-5}})";
    auto note = read_record_text<KnowledgeNoteRecord>(text);
    ASSERT_TRUE(note.ok()) << note.error();
    EXPECT_FALSE(note->tags);
    EXPECT_EQ(note->stats.likes, -5);
    std::string written = record_text(*note);
    EXPECT_NE(written.find("\"tags\": null,"), std::string::npos) << written;
    EXPECT_NE(written.find("\"likes\": -5,"), std::string::npos) << written;
    auto back = read_record_text<KnowledgeNoteRecord>(written);
    ASSERT_TRUE(back.ok()) << back.error();
    EXPECT_EQ(*back, *note);
    EXPECT_EQ(*read_record_value<KnowledgeNoteRecord>(record_to_value(*note)), *note);
  }

  auto by_position = read_record_text<DocumentKnowledgeSourceRecord>(std::string("[") + kSource + "]");
  auto by_key = read_record_text<DocumentKnowledgeSourceRecord>(
      R"({"updatedAt":"1","createdAt":"1","sampleFiles":[],"fileCount":0,"indexing":false,"locked":false,)"
      R"("rootPath":"/r","name":"n","kind":"tracked-folder","id":"d"})");
  ASSERT_TRUE(by_position.ok()) << by_position.error();
  ASSERT_TRUE(by_key.ok()) << by_key.error();
  EXPECT_EQ(*by_position, *by_key);
  EXPECT_FALSE(by_key->index_error);
  std::string written = record_text(*by_key);
  EXPECT_NE(written.find("\"indexError\": null,"), std::string::npos);
  EXPECT_EQ(*read_record_text<DocumentKnowledgeSourceRecord>(written), *by_key);
}

}  // namespace
}  // namespace zarvo

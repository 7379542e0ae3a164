// Written forms of the store's record kinds: subjects, advisors, chat rooms,
// WeChat bindings, media and cover assets, session context, document sources,
// write proposals and work items.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "records/advisor_record.h"
#include "records/chat_room_record.h"
#include "records/document_source_record.h"
#include "records/write_proposal_record.h"
#include "records/media_asset_records.h"
#include "records/wechat_binding_record.h"
#include "records/record.h"
#include "records/session_context_record.h"
#include "records/subject_records.h"
#include "support/temp_env.h"
#include "records/space_record.h"
#include "records/work_item_records.h"

namespace zarvo {
namespace {

// The keys of an object text in the order written.
std::vector<std::string> written_keys(const std::string& text) {
  std::vector<std::string> keys;
  auto ordered = nlohmann::ordered_json::parse(text);
  for (auto it = ordered.begin(); it != ordered.end(); ++it) keys.push_back(it.key());
  return keys;
}

SubjectRecord bare_subject() {
  SubjectRecord s;
  s.id = "sub-1";
  s.name = "杯子";
  s.created_at = "1";
  s.updated_at = "2";
  return s;
}

TEST(StoreKindsForms, SubjectLeavesOutOnlyBrandAndSkus) {
  SubjectRecord s = bare_subject();
  std::string bare = record_text(s);
  EXPECT_EQ(written_keys(bare).size(), 20u);
  EXPECT_EQ(bare.find("brandId"), std::string::npos);
  EXPECT_EQ(bare.find("skus"), std::string::npos);
  EXPECT_NE(bare.find("\"tags\": [],"), std::string::npos);
  EXPECT_NE(bare.find("\"voice\": null,\n  \"createdAt\""), std::string::npos);
  EXPECT_EQ(record_to_value(s).size(), 20u);

  s.brand_id = "";
  EXPECT_NE(record_text(s).find("\"voice\": null,\n  \"brandId\": \"\",\n  \"createdAt\""), std::string::npos);

  s.brand_id = "brand-1";
  s.tags = {"a"};
  s.voice = Json::parse(R"({"z":1,"a":[true]})");
  s.skus = {SubjectSku{"sku-1", "大号", {}}};
  EXPECT_EQ(record_text(s),
            "{\n"
            "  \"id\": \"sub-1\",\n"
            "  \"name\": \"杯子\",\n"
            "  \"categoryId\": null,\n"
            "  \"description\": null,\n"
            "  \"tags\": [\n"
            "    \"a\"\n"
            "  ],\n"
            "  \"attributes\": [],\n"
            "  \"imagePaths\": [],\n"
            "  \"voicePath\": null,\n"
            "  \"videoPath\": null,\n"
            "  \"voiceScript\": null,\n"
            "  \"voice\": {\n"
            "    \"a\": [\n"
            "      true\n"
            "    ],\n"
            "    \"z\": 1\n"
            "  },\n"
            "  \"brandId\": \"brand-1\",\n"
            "  \"skus\": [\n"
            "    {\n"
            "      \"id\": \"sku-1\",\n"
            "      \"name\": \"大号\",\n"
            "      \"attributes\": []\n"
            "    }\n"
            "  ],\n"
            "  \"createdAt\": \"1\",\n"
            "  \"updatedAt\": \"2\",\n"
            "  \"absoluteImagePaths\": [],\n"
            "  \"previewUrls\": [],\n"
            "  \"primaryPreviewUrl\": null,\n"
            "  \"absoluteVoicePath\": null,\n"
            "  \"voicePreviewUrl\": null,\n"
            "  \"absoluteVideoPath\": null,\n"
            "  \"videoPreviewUrl\": null\n"
            "}");
  Json value = record_to_value(s);
  EXPECT_EQ(value.size(), 22u);
  EXPECT_EQ(json_compact_text(value["skus"]), R"([{"attributes":[],"id":"sku-1","name":"大号"}])");
}

TEST(StoreKindsForms, AdvisorNumbersAndFreeJson) {
  AdvisorRecord a;
  a.id = "advisor-1";
  a.youtube_channel = Json::object();
  (*a.youtube_channel)["url"] = "u";
  (*a.youtube_channel)["backgroundEnabled"] = true;
  (*a.youtube_channel)["Zeta"] = nullptr;
  std::string text = record_text(a);
  EXPECT_EQ(written_keys(text).size(), 24u);
  EXPECT_NE(
      text.find(
          "\"youtubeChannel\": {\n    \"Zeta\": null,\n    \"backgroundEnabled\": true,\n    \"url\": \"u\"\n  },"),
      std::string::npos);
  EXPECT_NE(text.find("\"torvaneVisible\": null,\n  \"torvaneOrder\": null,"), std::string::npos);

  struct Case {
    double confidence;
    const char* written;
  } cases[] = {
      {std::nan(""), "null"},
      {std::numeric_limits<double>::infinity(), "null"},
      {-std::numeric_limits<double>::infinity(), "null"},
      {0.5, "0.5"},
      {1.0, "1.0"},
      {0.000001, "1e-6"},
      {0.00001, "0.00001"},
      {0.0, "0.0"},
  };
  for (const auto& c : cases) {
    a.language_confidence = c.confidence;
    std::string expected = std::string("\"languageConfidence\": ") + c.written + ",\n";
    EXPECT_NE(record_text(a).find(expected), std::string::npos) << c.written;
    // The value form, written out, gives the same number.
    std::string compact = json_compact_text(record_to_value(a));
    EXPECT_NE(compact.find(std::string("\"languageConfidence\":") + c.written + ","), std::string::npos) << compact;
  }
}

TEST(StoreKindsForms, ChatRoomAndCoverWriteUnsetAsNull) {
  ChatRoomRecord room{"room-1", "团队", {}, "5", std::nullopt, std::nullopt};
  EXPECT_EQ(record_text(room),
            "{\n  \"id\": \"room-1\",\n  \"name\": \"团队\",\n  \"advisorIds\": [],\n  \"createdAt\": \"5\",\n"
            "  \"isSystem\": null,\n  \"systemType\": null\n}");
  room.is_system = false;
  EXPECT_NE(record_text(room).find("\"isSystem\": false,"), std::string::npos);

  CoverAssetRecord cover;
  cover.id = "cover-1";
  cover.updated_at = "9";
  std::string text = record_text(cover);
  EXPECT_EQ(written_keys(text), (std::vector<std::string>{"id", "title", "templateName", "prompt", "provider",
                                                          "providerTemplate", "model", "aspectRatio", "size", "quality",
                                                          "relativePath", "previewUrl", "exists", "updatedAt"}));
  EXPECT_NE(text.find("\"title\": null,"), std::string::npos);
  EXPECT_NE(text.find("\"exists\": false,"), std::string::npos);
  EXPECT_FALSE(record_to_value(cover).contains("createdAt"));

  MediaAssetRecord media;
  media.id = "media-1";
  media.source = "generated";
  std::string media_text = record_text(media);
  EXPECT_EQ(written_keys(media_text).size(), 24u);
  EXPECT_NE(media_text.find("\"productBinding\": null,"), std::string::npos);
  EXPECT_NE(media_text.find("\"exists\": false\n}"), std::string::npos);
  media.product_binding = Json::parse(R"([1,"x"])");
  EXPECT_EQ(record_to_value(media)["productBinding"], Json::parse(R"([1,"x"])"));
}

TEST(StoreKindsForms, StringsEscapeOnlyControlCharacters) {
  SubjectCategory category{"c", "a\nb\tc\x01 中文 / \"q\" \\ \x7f", "1", "2"};
  SpaceRecord space{"c", "a\nb\tc\x01 中文 / \"q\" \\ \x7f", "1", "2"};
  std::string text = record_text(category);
  EXPECT_NE(text.find(R"("name": "a\nb\tc\u0001 中文 / \"q\" \\ )"
                      "\x7f\""),
            std::string::npos)
      << text;
  EXPECT_EQ(text, record_text(space));
}

TEST(StoreKindsForms, ListsOfRecordsInThePrettyLayout) {
  EXPECT_EQ(to_pretty_text(std::vector<SubjectCategory>{}), "[]");
  EXPECT_EQ(
      to_pretty_text(std::vector<SubjectCategory>{{"c", "n", "1", "2"}}),
      "[\n  {\n    \"id\": \"c\",\n    \"name\": \"n\",\n    \"createdAt\": \"1\",\n    \"updatedAt\": \"2\"\n  }\n]");
}

class StoreKindsSecret : public ::testing::Test {
 protected:
  testing::TempEnv env_;
};

TEST_F(StoreKindsSecret, BindingSecretIsProtectedOnlyInTheFile) {
  WechatOfficialBindingRecord b{"wechat-binding-1", "号", "wx1", std::nullopt, "1", "1", std::nullopt, false};
  std::string unset = record_text(b);
  EXPECT_NE(unset.find("\"secret\": null,"), std::string::npos);
  EXPECT_NE(unset.find("\"verifiedAt\": null,"), std::string::npos);
  EXPECT_NE(unset.find("\"isActive\": false\n}"), std::string::npos);

  b.secret = "";
  EXPECT_NE(record_text(b).find("\"secret\": \"\","), std::string::npos);

  b.secret = "app-secret-123";
  std::string text = record_text(b);
  EXPECT_EQ(text.find("app-secret-123"), std::string::npos);
  EXPECT_EQ(b.secret, "app-secret-123");  // the record itself stays plain
  auto stored = nlohmann::ordered_json::parse(text);
  ASSERT_TRUE(stored["secret"].is_string());
  EXPECT_TRUE(is_protected_credential(stored["secret"].get<std::string>()));

  auto loaded = read_record_text<WechatOfficialBindingRecord>(text);
  ASSERT_TRUE(loaded.ok()) << loaded.error();
  restore_record_credentials(*loaded);
  EXPECT_EQ(*loaded, b);

  // A plain secret from an older file is kept as it is.
  auto old = read_record_text<WechatOfficialBindingRecord>(
      R"({"id":"w","name":"n","appId":"a","secret":"plain-old","createdAt":"1","updatedAt":"1","isActive":true})");
  ASSERT_TRUE(old.ok()) << old.error();
  restore_record_credentials(*old);
  EXPECT_EQ(old->secret, "plain-old");
}

// A binding has no value form, so its secret cannot reach a reply that way.
template <class R>
concept HasValueForm = requires(const R& r) {
  record_to_value(r);
}
|| requires(const R& r) { to_json_value(r); };
static_assert(!HasValueForm<WechatOfficialBindingRecord>);
static_assert(HasValueForm<MediaAssetRecord>);

TEST(StoreKindsForms, SessionContextTextAndEntry) {
  ChatSessionContextRecord c;
  c.session_id = "s1";
  c.summary = "摘要 \"x\"";
  c.summary_source = "auto";
  c.updated_at = "7";
  EXPECT_EQ(record_text(c),
            "{\n  \"sessionId\": \"s1\",\n  \"summary\": \"摘要 \\\"x\\\"\",\n  \"summarySource\": \"auto\",\n"
            "  \"totalMessageCount\": 0,\n  \"compactedMessageCount\": 0,\n  \"tailMessageCount\": 0,\n"
            "  \"compactRounds\": 0,\n  \"summaryChars\": 0,\n  \"estimatedTotalTokens\": 0,\n"
            "  \"firstUserMessage\": null,\n  \"lastUserMessage\": null,\n  \"lastAssistantMessage\": null,\n"
            "  \"updatedAt\": \"7\"\n}");
  c.total_message_count = 10;
  c.compacted_message_count = 2;
  c.tail_message_count = 8;
  c.compact_rounds = 1;
  c.summary_chars = 7;
  c.estimated_total_tokens = -1;
  c.last_user_message = "line\nbreak";
  EXPECT_EQ(record_entry_text(c),
            R"({"type":"context","sessionId":"s1","summary":"摘要 \"x\"","summarySource":"auto",)"
            R"("totalMessageCount":10,"compactedMessageCount":2,"tailMessageCount":8,"compactRounds":1,)"
            R"("summaryChars":7,"estimatedTotalTokens":-1,"firstUserMessage":null,"lastUserMessage":"line\nbreak",)"
            R"("lastAssistantMessage":null,"updatedAt":"7"})");
}

TEST(StoreKindsForms, DocumentSourceAndProposal) {
  DocumentKnowledgeSourceRecord d;
  d.id = "doc-source-1";
  d.kind = "tracked-folder";
  d.name = "资料";
  d.root_path = "/home/u/资料";
  d.created_at = "1";
  d.updated_at = "1";
  std::string text = record_text(d);
  EXPECT_NE(text.find("\"locked\": false,\n  \"indexing\": false,\n  \"indexError\": null,\n  \"fileCount\": 0,\n"
                      "  \"sampleFiles\": [],"),
            std::string::npos)
      << text;
  // Upper-case letters sort before lower-case ones in the value form.
  EXPECT_EQ(written_keys(json_compact_text(record_to_value(d))),
            (std::vector<std::string>{"createdAt", "fileCount", "id", "indexError", "indexing", "kind", "locked",
                                      "name", "rootPath", "sampleFiles", "updatedAt"}));

  ManuscriptWriteProposalRecord p;
  p.id = "manuscript-proposal-1";
  p.file_path = "a/b.md";
  p.base_content = "old";
  std::string big;
  for (int i = 0; i < 20000; ++i) big += "行\"\n";
  p.proposed_content = big;
  std::string ptext = record_text(p);
  EXPECT_NE(ptext.find("\"sessionId\": null,\n  \"toolCallId\": null,\n  \"draftType\": null,\n  \"title\": null,\n"
                       "  \"metadata\": null,"),
            std::string::npos);
  auto back = read_record_text<ManuscriptWriteProposalRecord>(ptext);
  ASSERT_TRUE(back.ok()) << back.error();
  EXPECT_EQ(back->proposed_content, big);
}

TEST(StoreKindsForms, WorkItemNestsRefsAndSchedule) {
  WorkItemRecord w;
  w.id = "work-1";
  w.title = "t";
  w.status = "done";
  w.effective_status = "pending";
  w.priority = -2;
  w.type = "automation";
  w.created_at = "1";
  w.updated_at = "2";
  EXPECT_EQ(record_text(w),
            "{\n"
            "  \"id\": \"work-1\",\n"
            "  \"title\": \"t\",\n"
            "  \"description\": null,\n"
            "  \"summary\": null,\n"
            "  \"status\": \"done\",\n"
            "  \"effectiveStatus\": \"pending\",\n"
            "  \"priority\": -2,\n"
            "  \"type\": \"automation\",\n"
            "  \"blockedBy\": [],\n"
            "  \"refs\": {\n"
            "    \"projectIds\": [],\n"
            "    \"sessionIds\": [],\n"
            "    \"taskIds\": []\n"
            "  },\n"
            "  \"metadata\": null,\n"
            "  \"schedule\": {\n"
            "    \"mode\": \"none\",\n"
            "    \"intervalMinutes\": null,\n"
            "    \"time\": null,\n"
            "    \"weekdays\": null,\n"
            "    \"runAt\": null,\n"
            "    \"nextRunAt\": null,\n"
            "    \"completedRounds\": null,\n"
            "    \"totalRounds\": null\n"
            "  },\n"
            "  \"createdAt\": \"1\",\n"
            "  \"updatedAt\": \"2\",\n"
            "  \"completedAt\": null\n"
            "}");
  w.schedule.weekdays = std::vector<int64_t>{1, 3, 5};
  w.metadata = Json::parse(R"({"b":1,"a":2})");
  Json value = record_to_value(w);
  EXPECT_EQ(json_compact_text(value["schedule"]["weekdays"]), "[1,3,5]");
  EXPECT_EQ(json_compact_text(value["refs"]), R"({"projectIds":[],"sessionIds":[],"taskIds":[]})");
  EXPECT_EQ(value["status"], "done");
  EXPECT_EQ(value["effectiveStatus"], "pending");
  EXPECT_NE(record_text(w).find("\"weekdays\": [\n      1,\n      3,\n      5\n    ],"), std::string::npos);
}

}  // namespace
}  // namespace zarvo

// Reader rules of the store's record kinds: subjects, advisors, chat rooms,
// WeChat bindings, media and cover assets, session context, document sources,
// write proposals and work items. Each kind is checked against the keys that
// must be present, the keys that may be null, and the exact positional length.
#include <gtest/gtest.h>

#include <functional>
#include <set>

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
#include "records/work_item_records.h"

namespace zarvo {
namespace {

using Keys = std::set<std::string>;

bool starts_with(const std::string& text, const std::string& prefix) { return text.rfind(prefix, 0) == 0; }

// Records with every member set, so a round trip covers each one.
SubjectRecord full_subject() {
  SubjectRecord s;
  s.id = "sub-1";
  s.name = "杯子";
  s.category_id = "cat-1";
  s.description = "d";
  s.tags = {"t"};
  s.attributes = {{"颜色", "红"}};
  s.image_paths = {"a.png"};
  s.voice_path = "v.wav";
  s.video_path = "v.mp4";
  s.voice_script = "script";
  s.voice = Json::parse(R"({"id":"voice-1"})");
  s.brand_id = "brand-1";
  s.skus = {{"sku-1", "大号", {{"size", "L"}}}};
  s.created_at = "1";
  s.updated_at = "2";
  s.absolute_image_paths = {"/l/sub-1/a.png"};
  s.preview_urls = {"file:///l/sub-1/a.png"};
  s.primary_preview_url = "file:///l/sub-1/a.png";
  s.absolute_voice_path = "/l/sub-1/v.wav";
  s.voice_preview_url = "file:///l/sub-1/v.wav";
  s.absolute_video_path = "/l/sub-1/v.mp4";
  s.video_preview_url = "file:///l/sub-1/v.mp4";
  return s;
}

AdvisorRecord full_advisor() {
  AdvisorRecord a;
  a.id = "advisor-1";
  a.name = "n";
  a.avatar = "🧠";
  a.personality = "p";
  a.system_prompt = "sp";
  a.knowledge_language = "中文";
  a.knowledge_files = {"k.md"};
  a.youtube_channel = Json::parse(R"({"url":"u","backgroundEnabled":true})");
  a.member_skill_ref = "r";
  a.member_skill_status = "ready";
  a.member_skill_version = "v1";
  a.member_skill_last_distilled_at = "3";
  a.member_skill_last_error = "e";
  a.member_skill_candidate_version = "v2";
  a.member_skill_candidate_path = "/c";
  a.member_skill_candidate_created_at = "4";
  a.member_skill_candidate_source_event = "members:enqueue-distillation";
  a.detected_knowledge_language = "中文";
  a.language_detection_status = "auto-detected";
  a.language_confidence = 0.25;
  a.torvane_visible = false;
  a.torvane_order = -1;
  a.created_at = "1";
  a.updated_at = "2";
  return a;
}

ChatRoomRecord full_room() { return {"room-1", "团队", {"advisor-1", "advisor-2"}, "1", true, "default"}; }

WechatOfficialBindingRecord full_binding() { return {"wechat-binding-1", "号", "wx1", "s3cret", "1", "2", "3", true}; }

MediaAssetRecord full_media() {
  MediaAssetRecord m;
  m.id = "media-1";
  m.source = "generated";
  m.source_domain = "example.com";
  m.source_link = "https://example.com/x";
  m.project_id = "p";
  m.product_binding = Json::parse(R"({"productId":"x"})");
  m.title = "t";
  m.prompt = "pr";
  m.provider = "prov";
  m.provider_template = "video.sequence";
  m.model = "m";
  m.aspect_ratio = "16:9";
  m.size = "1080p";
  m.quality = "hd";
  m.mime_type = "video/mp4";
  m.content_hash = std::string(64, 'a');
  m.relative_path = "videos/a.mp4";
  m.bound_manuscript_path = "a.md";
  m.created_at = "1";
  m.updated_at = "2";
  m.absolute_path = "/w/media/videos/a.mp4";
  m.preview_url = "file:///w/media/videos/a.mp4";
  m.thumbnail_url = "file:///w/media/videos/a.jpg";
  m.exists = true;
  return m;
}

CoverAssetRecord full_cover() {
  return {"cover-1",
          "t",
          "tpl",
          "pr",
          "prov",
          "pt",
          "m",
          "3:4",
          "1024x1365",
          "hd",
          "generated/a.png",
          "file:///w/cover/generated/a.png",
          true,
          "9"};
}

ChatSessionContextRecord full_context() {
  return {"s1", "sum", "manual", 10, 2, 8, 1, 3, 40, "first", "last", "reply", "5"};
}

DocumentKnowledgeSourceRecord full_source() {
  return {"doc-source-1", "obsidian-vault", "库", "/v", true, true, "err", 12, {"assets/", "a.md"}, "1", "2"};
}

ManuscriptWriteProposalRecord full_proposal() {
  return {"manuscript-proposal-1",     "a/b.md", "s1",  "call-1", "post", "标题",
          Json::parse(R"({"k":[1]})"), "old",    "new", "1",      "1"};
}

WorkItemRecord full_work_item() {
  WorkItemRecord w;
  w.id = "work-1";
  w.title = "t";
  w.description = "d";
  w.summary = "s";
  w.status = "pending";
  w.effective_status = "ready";
  w.priority = 2;
  w.type = "automation";
  w.blocked_by = {"work-0"};
  w.refs = {{"p1"}, {"s1"}, {"t1"}};
  w.metadata = Json::parse(R"({"m":true})");
  w.schedule = {"weekly", 60, "09:00", std::vector<int64_t>{1, 3, 5}, "r", "n", 1, 4};
  w.created_at = "1";
  w.updated_at = "2";
  w.completed_at = "3";
  return w;
}

// Field order of a record's text form.
nlohmann::ordered_json ordered_text_of(const std::string& text) { return nlohmann::ordered_json::parse(text); }

Json as_json(const nlohmann::ordered_json& v) { return Json::parse(v.dump()); }

// The record's members as a positional array, in field order.
Json positional_of(const std::string& text) {
  Json array = Json::array();
  for (const auto& v : ordered_text_of(text)) array.push_back(as_json(v));
  return array;
}

// Checks one kind against its reader rules:
//   required: keys whose absence fails with "missing field";
//   not_nullable: keys that refuse null (every required key refuses it too);
//   every other key may be absent or null.
// The positional form needs exactly one element per field.
template <class R>
void check_reader_rules(R sample, const Keys& required, const Keys& not_nullable) {
  SCOPED_TRACE(std::string(R::record_name));
  const std::string text = record_text(sample);
  const auto ordered = ordered_text_of(text);
  constexpr size_t n = record_field_count<R>();
  ASSERT_EQ(ordered.size(), n);
  const std::string name(R::record_name);

  restore_record_credentials(sample);
  auto round = read_record_text<R>(text);
  ASSERT_TRUE(round.ok()) << round.error();
  restore_record_credentials(*round);
  EXPECT_EQ(*round, sample);

  for (auto it = ordered.begin(); it != ordered.end(); ++it) {
    const std::string key = it.key();
    SCOPED_TRACE(key);
    // Absent.
    Json without = as_json(ordered);
    without.erase(key);
    auto from_text = read_record_text<R>(json_compact_text(without));
    auto from_value = read_record_value<R>(without);
    if (required.count(key)) {
      ASSERT_FALSE(from_text.ok());
      EXPECT_TRUE(starts_with(from_text.error(), "missing field `" + key + "` at line 1 column ")) << from_text.error();
      ASSERT_FALSE(from_value.ok());
      EXPECT_EQ(from_value.error(), "missing field `" + key + "`");
    } else {
      EXPECT_TRUE(from_text.ok()) << from_text.error();
      EXPECT_TRUE(from_value.ok()) << from_value.error();
    }
    // Null.
    Json nulled = as_json(ordered);
    nulled[key] = nullptr;
    auto null_read = read_record_text<R>(json_compact_text(nulled));
    if (required.count(key) || not_nullable.count(key)) {
      ASSERT_FALSE(null_read.ok());
      EXPECT_TRUE(starts_with(null_read.error(), "invalid type: null, expected ")) << null_read.error();
    } else {
      EXPECT_TRUE(null_read.ok()) << null_read.error();
    }
    // The same key in snake_case is not that key.
    std::string snake;
    for (char c : key) {
      if (c >= 'A' && c <= 'Z') snake += std::string("_") + char(c - 'A' + 'a');
      else snake += c;
    }
    if (snake != key && required.count(key)) {
      Json renamed = without;
      renamed[snake] = as_json(ordered[key]);
      auto r = read_record_text<R>(json_compact_text(renamed));
      ASSERT_FALSE(r.ok());
      EXPECT_TRUE(starts_with(r.error(), "missing field `" + key + "`")) << r.error();
    }
  }

  // A key given twice fails, even with equal values.
  std::string first_key = ordered.begin().key();
  std::string dup = "{\"" + first_key + "\":" + ordered.begin()->dump() + "," + text.substr(1);
  auto dup_read = read_record_text<R>(dup);
  ASSERT_FALSE(dup_read.ok());
  EXPECT_TRUE(starts_with(dup_read.error(), "duplicate field `" + first_key + "`")) << dup_read.error();

  // Positional form: exactly one element per field.
  Json positional = positional_of(text);
  auto pos = read_record_text<R>(json_compact_text(positional));
  ASSERT_TRUE(pos.ok()) << pos.error();
  restore_record_credentials(*pos);
  EXPECT_EQ(*pos, sample);
  auto pos_value = read_record_value<R>(positional);
  ASSERT_TRUE(pos_value.ok()) << pos_value.error();

  const std::string length_text = " elements";
  Json short_array = positional;
  short_array.erase(short_array.size() - 1);
  auto short_read = read_record_text<R>(json_compact_text(short_array));
  ASSERT_FALSE(short_read.ok());
  EXPECT_TRUE(starts_with(short_read.error(), "invalid length " + std::to_string(n - 1) + ", expected struct " + name +
                                                  " with " + std::to_string(n) + length_text))
      << short_read.error();
  auto empty_read = read_record_value<R>(Json::array());
  ASSERT_FALSE(empty_read.ok());
  EXPECT_EQ(empty_read.error(),
            "invalid length 0, expected struct " + name + " with " + std::to_string(n) + length_text);

  Json long_array = positional;
  long_array.push_back(nullptr);
  auto long_text = read_record_text<R>(json_compact_text(long_array));
  ASSERT_FALSE(long_text.ok());
  EXPECT_TRUE(starts_with(long_text.error(), "trailing characters")) << long_text.error();
  auto long_value = read_record_value<R>(long_array);
  ASSERT_FALSE(long_value.ok());
  EXPECT_EQ(long_value.error(), "invalid length " + std::to_string(n + 1) + ", expected fewer elements in array");

  // Only an object or an array is a record.
  for (const char* other : {"\"x\"", "5", "true", "null"}) {
    auto r = read_record_text<R>(other);
    ASSERT_FALSE(r.ok());
    EXPECT_TRUE(r.error().find(", expected struct " + name + " at line 1 column ") != std::string::npos) << r.error();
    EXPECT_TRUE(starts_with(r.error(), "invalid type: ")) << r.error();
  }
}

class StoreKindsReaders : public ::testing::Test {
 protected:
  testing::TempEnv env_;  // the binding's secret is sealed with a per-user key
};

TEST_F(StoreKindsReaders, RequiredNullableAndPositionalRulesPerKind) {
  check_reader_rules(full_subject(),
                     {"id", "name", "tags", "attributes", "imagePaths", "createdAt", "updatedAt", "absoluteImagePaths",
                      "previewUrls"},
                     {"skus"});
  check_reader_rules(SubjectSku{"sku-1", "n", {{"k", "v"}}}, {"id", "name", "attributes"}, {});
  check_reader_rules(SubjectAttribute{"k", "v"}, {"key", "value"}, {});
  check_reader_rules(SubjectCategory{"c", "n", "1", "2"}, {"id", "name", "createdAt", "updatedAt"}, {});
  check_reader_rules(full_advisor(),
                     {"id", "name", "avatar", "personality", "systemPrompt", "knowledgeFiles", "createdAt",
                      "updatedAt"},
                     {});
  check_reader_rules(full_room(), {"id", "name", "advisorIds", "createdAt"}, {});
  check_reader_rules(full_binding(), {"id", "name", "appId", "createdAt", "updatedAt", "isActive"}, {});
  check_reader_rules(full_media(), {"id", "source", "createdAt", "updatedAt", "exists"}, {});
  check_reader_rules(full_cover(), {"id", "exists", "updatedAt"}, {});
  check_reader_rules(full_context(),
                     {"sessionId", "summary", "summarySource", "totalMessageCount", "compactedMessageCount",
                      "tailMessageCount", "compactRounds", "summaryChars", "estimatedTotalTokens", "updatedAt"},
                     {});
  check_reader_rules(full_source(),
                     {"id", "kind", "name", "rootPath", "locked", "indexing", "fileCount", "sampleFiles", "createdAt",
                      "updatedAt"},
                     {});
  check_reader_rules(full_proposal(), {"id", "filePath", "baseContent", "proposedContent", "createdAt", "updatedAt"},
                     {});
  check_reader_rules(full_work_item(),
                     {"id", "title", "status", "effectiveStatus", "priority", "type", "blockedBy", "refs", "schedule",
                      "createdAt", "updatedAt"},
                     {});
  check_reader_rules(WorkRefsRecord{{"p"}, {"s"}, {"t"}}, {"projectIds", "sessionIds", "taskIds"}, {});
  check_reader_rules(full_work_item().schedule, {"mode"}, {});
}

// Cases named by the kinds' owners, beyond the per-kind rules above.
TEST_F(StoreKindsReaders, OwnerEdgeCases) {
  struct Case {
    const char* what;
    std::function<Result<std::string>(std::string_view)> read;  // the written-back text, or the error
    const char* input;
    const char* expected;  // the written-back fragment, or the error's start
    bool ok;
  };
  auto subject = [](std::string_view t) -> Result<std::string> {
    ZARVO_TRY_ASSIGN(auto r, read_record_text<SubjectRecord>(t));
    return record_text(r);
  };
  auto advisor = [](std::string_view t) -> Result<std::string> {
    ZARVO_TRY_ASSIGN(auto r, read_record_text<AdvisorRecord>(t));
    return record_text(r);
  };
  auto context = [](std::string_view t) -> Result<std::string> {
    ZARVO_TRY_ASSIGN(auto r, read_record_text<ChatSessionContextRecord>(t));
    return record_text(r);
  };
  auto source = [](std::string_view t) -> Result<std::string> {
    ZARVO_TRY_ASSIGN(auto r, read_record_text<DocumentKnowledgeSourceRecord>(t));
    return record_text(r);
  };
  auto media = [](std::string_view t) -> Result<std::string> {
    ZARVO_TRY_ASSIGN(auto r, read_record_text<MediaAssetRecord>(t));
    return record_text(r);
  };
  auto work = [](std::string_view t) -> Result<std::string> {
    ZARVO_TRY_ASSIGN(auto r, read_record_text<WorkItemRecord>(t));
    return record_text(r);
  };
#define SUBJECT_BASE \
  R"("id":"s","name":"n","tags":[],"attributes":[],"imagePaths":[],"createdAt":"1","updatedAt":"1",)" \
  R"("absoluteImagePaths":[],"previewUrls":[])"
#define ADVISOR_BASE \
  R"("id":"a","name":"n","avatar":"x","personality":"p","systemPrompt":"s","knowledgeFiles":[],"createdAt":"1","updatedAt":"1")"
#define CONTEXT_BASE \
  R"("sessionId":"s","summary":"x","summarySource":"auto","compactedMessageCount":0,"tailMessageCount":0,)" \
  R"("compactRounds":0,"summaryChars":0,"estimatedTotalTokens":0,"updatedAt":"1")"
#define SOURCE_BASE \
  R"("id":"d","kind":"docs","name":"n","rootPath":"/r","indexing":false,"fileCount":0,"sampleFiles":[],)" \
  R"("createdAt":"1","updatedAt":"1")"
#define WORK_BASE \
  R"("id":"w","title":"t","status":"s","effectiveStatus":"s","priority":1,"type":"x","blockedBy":[],)" \
  R"("refs":{"projectIds":[],"sessionIds":[],"taskIds":[]},"createdAt":"1","updatedAt":"1")"
  const Case cases[] = {
      {"subject without skus", subject, "{" SUBJECT_BASE "}", "\"voice\": null,\n  \"createdAt\"", true},
      {"subject with empty skus", subject,
       "{" SUBJECT_BASE R"(,"skus":[])"
       "}",
       "\"voice\": null,\n  \"createdAt\"", true},
      {"subject with null brand", subject,
       "{" SUBJECT_BASE R"(,"brandId":null)"
       "}",
       "\"voice\": null,\n  \"createdAt\"", true},
      {"subject voice kept as held", subject,
       "{" SUBJECT_BASE R"(,"voice":["b",{"y":1,"x":2}])"
       "}",
       "\"voice\": [\n    \"b\",\n    {\n      \"x\": 2,\n      \"y\": 1\n    }\n  ],", true},
      {"subject key in snake case is skipped", subject,
       "{" SUBJECT_BASE R"(,"category_id":"c")"
       "}",
       "\"categoryId\": null,", true},
      // skus takes its default by position, so the first missing place is createdAt's.
      {"subject positional stops after brandId", subject, R"(["s","n",null,null,[],[],[],null,null,null,null,null])",
       "invalid length 13, expected struct SubjectRecord with 22 elements", false},
      {"subject positional stops before brandId", subject, R"(["s","n",null,null,[],[],[],null,null,null,null])",
       "invalid length 11, expected struct SubjectRecord with 22 elements", false},
      {"advisor torvaneOrder with fraction", advisor,
       "{" ADVISOR_BASE R"(,"torvaneOrder":2.0)"
       "}",
       "invalid type: floating point `2.0`, expected i64", false},
      {"advisor languageConfidence integer", advisor,
       "{" ADVISOR_BASE R"(,"languageConfidence":1)"
       "}",
       "\"languageConfidence\": 1.0,", true},
      {"advisor youtubeChannel string", advisor,
       "{" ADVISOR_BASE R"(,"youtubeChannel":"x")"
       "}",
       "\"youtubeChannel\": \"x\",", true},
      {"advisor knowledgeFiles null", advisor,
       R"({"id":"a","name":"n","avatar":"x","personality":"p","systemPrompt":"s","knowledgeFiles":null})",
       "invalid type: null, expected a sequence", false},
      {"advisor first missing in field order", advisor, R"({"name":"n","createdAt":"1"})", "missing field `id`", false},
      {"advisor object ending before systemPrompt", advisor, R"({"id":"a","name":"n","avatar":"x","personality":"p"})",
       "missing field `systemPrompt`", false},
      {"context negative count", context,
       "{" CONTEXT_BASE R"(,"totalMessageCount":-3)"
       "}",
       "\"totalMessageCount\": -3,", true},
      {"context count 12.0", context,
       "{" CONTEXT_BASE R"(,"totalMessageCount":12.0)"
       "}",
       "invalid type: floating point `12.0`, expected i64", false},
      {"context count above i64", context,
       "{" CONTEXT_BASE R"(,"totalMessageCount":9223372036854775808)"
       "}",
       "invalid value: integer `9223372036854775808`, expected i64", false},
      {"source locked as string", source,
       "{" SOURCE_BASE R"(,"locked":"true")"
       "}",
       "invalid type: string \"true\", expected a boolean", false},
      {"source fileCount as string", source,
       R"({"id":"d","kind":"k","name":"n","rootPath":"/","locked":true,)"
       R"("indexing":false,"fileCount":"12"})",
       "invalid type: string \"12\", expected i64", false},
      {"source sampleFiles with a number", source,
       R"({"id":"d","kind":"k","name":"n","rootPath":"/","locked":true,)"
       R"("indexing":false,"fileCount":1,"sampleFiles":["a",1]})",
       "invalid type: integer `1`, expected a string", false},
      {"source extra key dropped", source,
       "{" SOURCE_BASE R"(,"locked":false,"spaceId":"x")"
       "}",
       "\"locked\": false,", true},
      {"media product binding number", media,
       R"({"id":"m","source":"s","productBinding":7,"createdAt":"1","updatedAt":"1","exists":true})",
       "\"productBinding\": 7,", true},
      {"media without exists", media, R"({"id":"m","source":"s","createdAt":"1","updatedAt":"1"})",
       "missing field `exists`", false},
      {"work item without schedule", work, "{" WORK_BASE "}", "missing field `schedule`", false},
      {"work schedule without mode", work,
       "{" WORK_BASE R"(,"schedule":{"time":"9"})"
       "}",
       "missing field `mode`", false},
      {"work item without description", work,
       "{" WORK_BASE R"(,"schedule":{"mode":"none"})"
       "}",
       "\"description\": null,", true},
      {"work refs null", work,
       R"({"id":"w","title":"t","status":"s","effectiveStatus":"s","priority":1,"type":"x","blockedBy":[],"refs":null})",
       "invalid type: null, expected struct WorkRefsRecord", false},
      {"work refs short by position", work,
       R"({"id":"w","title":"t","status":"s","effectiveStatus":"s","priority":1,"type":"x","blockedBy":[],"refs":[[],[]]})",
       "invalid length 2, expected struct WorkRefsRecord with 3 elements", false},
      {"work schedule weekdays as text", work,
       "{" WORK_BASE R"(,"schedule":{"mode":"weekly","weekdays":"1,3"})"
       "}",
       "invalid type: string \"1,3\", expected a sequence", false},
  };
#undef SUBJECT_BASE
#undef ADVISOR_BASE
#undef CONTEXT_BASE
#undef SOURCE_BASE
#undef WORK_BASE
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto r = c.read(c.input);
    if (c.ok) {
      ASSERT_TRUE(r.ok()) << r.error();
      EXPECT_NE(r->find(c.expected), std::string::npos) << *r;
    } else {
      ASSERT_FALSE(r.ok()) << *r;
      EXPECT_TRUE(starts_with(r.error(), c.expected)) << r.error();
    }
  }
}

}  // namespace
}  // namespace zarvo

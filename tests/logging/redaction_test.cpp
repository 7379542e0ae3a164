#include "logging/redaction.h"

#include <gtest/gtest.h>

#include "json/json_depth.h"
#include "json/json_prewritten.h"
#include "logging/redaction_registry.h"

namespace zarvo {
namespace {

std::string repeat(char c, size_t n) { return std::string(n, c); }

TEST(Redaction, DataUrlPayloadFrom128Characters) {
  std::string short_url = "data:image/png;base64," + repeat('A', 127);
  EXPECT_EQ(redact_text(short_url, 100000), short_url);
  EXPECT_EQ(redact_text("data:image/png;base64," + repeat('A', 128), 100000),
            "data:image/png;base64,<redacted encodedChars=128 approxBytes=96>");
  EXPECT_EQ(redact_text("x data:audio/wav;base64," + repeat('B', 126) + "== y", 100000),
            "x data:audio/wav;base64,<redacted encodedChars=128 approxBytes=94> y");
}

TEST(Redaction, LongBase64RunsNeedWordBoundariesAnd2048Characters) {
  EXPECT_EQ(redact_text(repeat('a', 2047), 100000), repeat('a', 2047));
  EXPECT_EQ(redact_text("see " + repeat('a', 2048) + " end", 100000),
            "see <redacted base64 encodedChars=2048 approxBytes=1536> end");
  // A run glued to a CJK letter has no word boundary on that side.
  std::string glued = "字" + repeat('a', 3000) + "字";
  EXPECT_EQ(redact_text(glued, 100000), glued);
  // A run that starts with "+" needs a word character before it, so the match starts after it.
  EXPECT_EQ(redact_text(" +" + repeat('b', 2048) + " ", 100000),
            "+<redacted base64 encodedChars=2048 approxBytes=1536>");
}

TEST(Redaction, CredentialsAndHomeFolders) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"Authorization:  Bearer abc.DEF-123", "Authorization:  Bearer [REDACTED]"},
      {"sent with bearer tok/en+=", "sent with bearer [REDACTED]"},
      {"Cookie: a=1; b=2", "[REDACTED_SECRET]; b=2"},
      {"api_key=sk-secret next", "[REDACTED_SECRET] next"},
      {"refresh-token: \"x\"", "refresh-token: \"x\""},
      {"refresh_token=abc, x", "[REDACTED_SECRET], x"},
      {"GET https://x.test/v1?key=AIzaSecret&alt=sse", "GET https://x.test/v1?key=[REDACTED]&alt=sse"},
      {"url?a=1&token=abc#frag", "url?a=1&token=[REDACTED]#frag"},
      // The WeChat platform carries an app's secret and its token in the query.
      {"GET /cgi-bin/token?grant_type=client_credential&appid=wx1&secret=s3cr3t",
       "GET /cgi-bin/token?grant_type=client_credential&appid=wx1&secret=[REDACTED]"},
      {"POST /cgi-bin/draft/add?access_token=wxtok123", "POST /cgi-bin/draft/add?[REDACTED_SECRET]"},
      {"C:\\Users\\alice\\AppData\\x", "~/<redacted-path>\\AppData\\x"},
      {"c:\\Users\\alice\\x", "c:\\Users\\alice\\x"},
      {"/Users/bob/Library", "~/<redacted-path>/Library"},
      {"open /home/carol/.config/Zarvo/x.json", "open ~/<redacted-path>/.config/Zarvo/x.json"},
      {"cwd=/root/work", "cwd=~/<redacted-path>/work"},
      {"/root", "~/<redacted-path>"},
      {"/rootfs/x", "/rootfs/x"},
  };
  for (const auto& c : cases) EXPECT_EQ(redact_text(c.in, 100000), c.out) << c.in;
}

TEST(Redaction, SkKeysWhereverTheyAreQuoted) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"Incorrect API key provided: sk-proj-Ab12Cd34Ef56.", "Incorrect API key provided: [REDACTED]."},
      {"sk-ant-api03-xyz_XYZ-123", "[REDACTED]"},
      {"(sk-1234567890abcdef) and sk-abcdefgh", "([REDACTED]) and [REDACTED]"},
      {"masked sk-abc*********wxyz", "masked [REDACTED]"},
      // Not keys: too short, or "sk-" inside a word.
      {"pip install sk-learn", "pip install sk-learn"},
      {"task-abcdefghijklmnop", "task-abcdefghijklmnop"},
      {"desk-lamp_sk-abcdefghij", "desk-lamp_sk-abcdefghij"},
  };
  for (const auto& c : cases) EXPECT_EQ(redact_text(c.in, 100000), c.out) << c.in;
}

TEST(Redaction, CamelCaseCredentialMembers) {
  Json in = {{"apiKey", "k1"},      {"accessToken", {{"x", 1}}}, {"refreshToken", "r"},
             {"clientSecret", "c"}, {"authToken", "a"},          {"secret", "s"},
             {" Password ", "p"},   {"tokenType", "Bearer"},     {"keyword", "kept"},
             {"apiKeys", "kept"}};
  Json logged = redact_log_fields(in, 16384);
  for (const char* name :
       {"apiKey", "accessToken", "refreshToken", "clientSecret", "authToken", "secret", " Password "})
    EXPECT_EQ(logged[name], "[REDACTED]") << name;
  EXPECT_EQ(logged["tokenType"], "Bearer");
  EXPECT_EQ(logged["keyword"], "kept");
  EXPECT_EQ(logged["apiKeys"], "kept");
}

// The registry is process-wide; each case starts from an empty one.
class RedactionRegistry : public ::testing::Test {
 protected:
  void SetUp() override { clear_redaction_registry_for_tests(); }
  void TearDown() override { clear_redaction_registry_for_tests(); }
};

TEST_F(RedactionRegistry, HeldCredentialsAreRemovedFromEveryText) {
  Json session = {{"accessToken", "acc-0123456789"}, {"refreshToken", "ref-0123456789"}, {"user", {{"name", "zoe"}}}};
  Json sources = Json::array(
      {Json{{"id", "a"}, {"apiKey", "plain-key-aaaa1111"}}, Json{{"id", "b"}, {"key", "other-key-bbbb2222"}}});
  Json settings = {{"ai_sources_json", json_compact_text(sources)},
                   {"zarvo_auth_session_json", json_compact_text(session)},
                   {"video_api_key", "video-key-cccc3333"},
                   {"wechat_app_secret", "wx-secret-dddd4444"},
                   {"model_name", "model-name-not-a-secret"},
                   {"short_token", "abc"}};
  register_secrets_in(settings);
  struct Case {
    std::string in, out;
  } cases[] = {
      {"key plain-key-aaaa1111 failed", "key [REDACTED] failed"},
      {"other-key-bbbb2222/video-key-cccc3333", "[REDACTED]/[REDACTED]"},
      {"{\"t\":\"acc-0123456789\",\"r\":\"ref-0123456789\"}", "{\"t\":\"[REDACTED]\",\"r\":\"[REDACTED]\"}"},
      {"wx-secret-dddd4444", "[REDACTED]"},
      {"using model-name-not-a-secret", "using model-name-not-a-secret"},
      {"abc stays", "abc stays"},
      {"zoe stays", "zoe stays"},
  };
  for (const auto& c : cases) EXPECT_EQ(redact_text(c.in, 100000), c.out) << c.in;
  EXPECT_EQ(redact_log_fields(Json{{"note", "plain-key-aaaa1111"}}, 16384)["note"], "[REDACTED]");
}

TEST_F(RedactionRegistry, LongerSecretGoesWholeBeforeOneItHolds) {
  register_secret_value("abcdefgh");
  register_secret_value("  abcdefgh-ijklmnop  ");
  register_secret_value("short");
  EXPECT_EQ(redact_text("abcdefgh-ijklmnop abcdefgh short", 1000), "[REDACTED] [REDACTED] short");
}

TEST_F(RedactionRegistry, RealHomeFolderOutsideHome) {
  register_private_folder("/srv/users/alice/");
  register_private_folder("/");
  register_private_folder("relative/dir");
  struct Case {
    std::string in, out;
  } cases[] = {
      {"at /srv/users/alice/secret.txt", "at ~/<redacted-path>/secret.txt"},
      {"cwd=/srv/users/alice", "cwd=~/<redacted-path>"},
      {"/srv/users/alice:/srv/users/alice/bin", "~/<redacted-path>:~/<redacted-path>/bin"},
      {"/srv/users/alicia/x", "/srv/users/alicia/x"},
      {"/usr/lib relative/dir", "/usr/lib relative/dir"},
  };
  for (const auto& c : cases) EXPECT_EQ(redact_text(c.in, 100000), c.out) << c.in;
}

TEST_F(RedactionRegistry, DeeplyNestedSettingIsWalkedWithinABound) {
  std::string deep(100000, '[');
  deep += std::string(100000, ']');
  Json settings = {{"nested_json", deep}, {"api_key", "kept-walking-5555"}};
  register_secrets_in(settings);  // must neither crash nor stop early
  EXPECT_EQ(redact_text("kept-walking-5555", 100), "[REDACTED]");
}

// A value nested far deeper than any parsed text can be is redacted without
// exhausting the stack: past the budget a container becomes one placeholder,
// so the result is shallow enough to write and copy.
TEST(Redaction, ValuesOfAnyDepthAreRedactedWithinTheBudget) {
  const std::string placeholder = "[nested deeper than 128 levels]";
  Json deep = Json::array({"Bearer abc", "data:image/png;base64,QUJD"});
  for (int i = 0; i < 1000000; ++i) deep = Json{{"k", std::move(deep)}};
  Json in = {{"deep", std::move(deep)}, {"raw", Json::array({Json::array()})}, {"api_key", "sk-zzzzzzzzzzzz"}};
  for (const Json& out : {redact_log_fields(in, 100), redact_json_value(in, 100)}) {
    EXPECT_EQ(json_value_nesting(out), 128u);
    EXPECT_EQ(out["api_key"], "[REDACTED]");
    const Json* inner = &out["deep"];
    for (int level = 2; level < 128; ++level) inner = &(*inner)["k"];
    EXPECT_EQ((*inner)["k"], placeholder);
    EXPECT_FALSE(json_compact_text(out).empty());
  }

  // Members written whole as text keep to the budget where they stand.
  Json raw = Json::array();
  for (int i = 0; i < 200; ++i) raw = Json::array({std::move(raw)});
  Json exported = redact_json_value({{"responseRawBody", raw}, {"b64_json", raw}, {"raw", Json::array({1})}}, 100);
  EXPECT_EQ(exported["responseRawBody"], placeholder);
  EXPECT_EQ(exported["b64_json"], placeholder);
  EXPECT_EQ(exported["raw"], "[1]");

  // The data-URL walk changes texts in place at any depth.
  redact_base64_in_json(in);
  const Json* bottom = &in["deep"];
  while (bottom->is_object()) bottom = &(*bottom)["k"];
  EXPECT_EQ((*bottom)[1], "data:image/png;base64,<redacted encodedChars=4 approxBytes=3>");
}

TEST(Redaction, TrimsAndCutsByCharacters) {
  EXPECT_EQ(redact_text("  abcdefghij  ", 3), "abc...");
  EXPECT_EQ(redact_text("abc", 3), "abc");
  EXPECT_EQ(redact_text("诊断诊断", 2), "诊断...");
}

TEST(Redaction, JsonMembersByName) {
  Json in = {{"Authorization", {{"x", 1}}},
             {"b64_json", 42},
             {"thumbnailDataUrl", "data:image/png;base64," + repeat('Q', 200)},
             {"nested", {{"note", "Bearer abc"}, {"list", {"/home/dan/a"}}}},
             {"responseRawBody", {{"token", "Bearer zzz"}}},
             {"raw", "hi"}};
  Json logged = redact_log_fields(in, 16384);
  EXPECT_EQ(logged["Authorization"], "[REDACTED]");
  EXPECT_EQ(logged["b64_json"], "42");
  EXPECT_EQ(logged["thumbnailDataUrl"], "data:image/png;base64,<redacted encodedChars=200 approxBytes=150>");
  EXPECT_EQ(logged["nested"]["note"], "Bearer [REDACTED]");
  EXPECT_EQ(logged["nested"]["list"][0], "~/<redacted-path>/a");
  EXPECT_TRUE(logged["responseRawBody"].is_object());

  Json exported = redact_json_value(in, 4096);
  EXPECT_EQ(exported["responseRawBody"], R"({"token":"Bearer [REDACTED]"})");
  EXPECT_EQ(exported["raw"], "\"hi\"");
}

TEST(Redaction, TraceHelpers) {
  EXPECT_EQ(redact_auth_headers(" x-key: s3cr3t\nauthorization: Bearer abc def\nk=sk-ab_c ", std::string(" s3cr3t ")),
            "x-key: <REDACTED>\nauthorization: Bearer <REDACTED>\nk=<REDACTED>");
  EXPECT_EQ(redact_auth_headers("a", std::string("  ")), "a");

  Json body = {{"img", " data:image/png;base64,QUJD "}, {"other", "x;base64,abc"}, {"list", {"data:;base64,AA=="}}};
  redact_base64_in_json(body);
  EXPECT_EQ(body["img"], "data:image/png;base64,<redacted encodedChars=4 approxBytes=3>");
  EXPECT_EQ(body["other"], "x;base64,abc");
  EXPECT_EQ(body["list"][0], "data:;base64,<redacted encodedChars=4 approxBytes=1>");

  EXPECT_EQ(base64_decoded_len("QUJD"), 3u);
  EXPECT_EQ(base64_decoded_len("QQ=="), 1u);
  EXPECT_EQ(base64_decoded_len("Q==="), 1u);
  EXPECT_EQ(base64_decoded_len("="), 0u);
}

}  // namespace
}  // namespace zarvo

namespace zarvo {
namespace {

// A reply whose parts were written ahead as their text (a long listing) is
// redacted as every other: the key inside the written part goes too, and
// the rest reads as it did.
TEST(Redaction, CredentialsInsidePrewrittenPartsOfAReply) {
  const std::string key = "sk-proj-Listing0123456789abcdefgh";
  Json items = Json::array({Json{{"jobId", "j-1"}, {"latestText", "Incorrect API key provided: " + key}},
                            Json{{"jobId", "j-2"}, {"latestText", "完成"}}});
  Json reply = {{"success", true}, {"items", prewritten_json_of_text(json_compact_text(items))}};
  redact_credentials_in(reply);
  const std::string text = json_compact_text(reply);
  EXPECT_EQ(text.find(key), std::string::npos) << text;
  EXPECT_FALSE(json_holds_prewritten(reply));
  EXPECT_EQ(reply["items"][1], items[1]);
  EXPECT_EQ(reply["items"][0]["latestText"], "Incorrect API key provided: [REDACTED]");
}

}  // namespace
}  // namespace zarvo

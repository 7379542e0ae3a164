// The API-key records: the full key text and the issued key's record read
// from every reply shape, and the identity rule by which listed and recorded
// keys keep the full text the device learned.
#include <gtest/gtest.h>

#include "app_state/settings_keys.h"
#include "commands/official/api_keys/official_api_keys.h"
#include "official_support/account_caches.h"

namespace zarvo {
namespace {

TEST(ApiKeyFromReply, FindsTheFullTextInEachReplyShape) {
  struct Case {
    const char* reply;
    std::optional<std::string> key;
  };
  const Case cases[] = {
      {R"({"success":true,"data":{"key":" sk-1 "}})", "sk-1"},
      {R"({"code":0,"data":{"api_key":"sk-2"}})", "sk-2"},
      {R"({"api_key":{"key":"  sk-3  "}})", "sk-3"},
      {R"({"apiKey":{"key":"sk-4","id":"k4"}})", "sk-4"},
      {R"({"key":"   ","api_key":"sk-5"})", "sk-5"},
      {R"({"key":"sk-6","api_key":"sk-other"})", "sk-6"},
      // The session's own member is a plain string and never an issued key.
      {R"({"apiKey":"sk-session"})", std::nullopt},
      // "data" without an envelope member is not unwrapped.
      {R"({"data":{"key":"sk-7"}})", std::nullopt},
      {R"({"key":7,"api_key":{"key":""}})", std::nullopt},
      {R"({"success":false,"message":"登录态已失效"})", std::nullopt},
      {R"(["sk-8"])", std::nullopt},
      {R"("sk-9")", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(api_key_from_reply(Json::parse(c.reply)), c.key) << c.reply;
}

TEST(NormalizeApiKeyRecord, ReadsTheIssuedKeyInBothNamings) {
  auto record = normalize_api_key_record(Json::parse(R"({"success":true,"data":{"apiKey":{
      "id":" k1 ","name":" Mine ","keyPrefix":"sk-ab","keyLast4":"wxyz","isActive":false,
      "createdAt":123,"lastUsedAt":"yesterday"}}})"));
  ASSERT_TRUE(record);
  EXPECT_EQ(*record, Json::parse(R"({"id":"k1","name":"Mine","key_prefix":"sk-ab","key_last4":"wxyz",
      "is_active":false,"created_at":123,"last_used_at":"yesterday"})"));

  // snake_case wins over camelCase; a blank snake_case text gives way.
  record = normalize_api_key_record(Json::parse(R"({"api_key":{"id":"k2","key_prefix":" ","keyPrefix":"sk-cd",
      "key_last4":"1234","keyLast4":"9999","is_active":"yes","created_at":null,"last_used_at":5}})"));
  ASSERT_TRUE(record);
  EXPECT_EQ((*record)["key_prefix"], "sk-cd");
  EXPECT_EQ((*record)["key_last4"], "1234");
  EXPECT_EQ((*record)["is_active"], true);
  EXPECT_TRUE((*record)["created_at"].is_null());
  EXPECT_EQ((*record)["last_used_at"], 5);
  EXPECT_EQ((*record)["name"], "Default API Key");

  // "api_key" is the item whatever it holds, even beside an "apiKey" object.
  record = normalize_api_key_record(Json::parse(R"({"api_key":"sk-x","apiKey":{"id":"k3"}})"));
  ASSERT_TRUE(record);
  EXPECT_EQ((*record)["id"], "");
  EXPECT_EQ((*record)["is_active"], true);
  EXPECT_TRUE((*record)["created_at"].is_string());
  EXPECT_TRUE((*record)["last_used_at"].is_null());

  EXPECT_EQ((*normalize_api_key_record(Json::parse(R"({"api_key":{"id":42}})")))["id"], "");
  EXPECT_FALSE(normalize_api_key_record(Json::parse(R"({"key":"sk-1"})")));
  EXPECT_FALSE(normalize_api_key_record(Json::parse(R"({"data":{"api_key":{}}})")));
}

TEST(MergeCachedApiKey, CarriesTheFullTextOverOnlyToTheSameKey) {
  const std::vector<Json> cache = Json::parse(R"([
      {"id":"k1","key_prefix":"sk-aa","key_last4":"1111"},
      {"id":"k9","key_prefix":"sk-aa","key_last4":"1111","apiKey":" sk-aa-full-1111 "},
      {"id":"k2","apiKey":"sk-k2-full"},
      {"id":"k3","keyPrefix":"sk-cc","keyLast4":"3333","apiKey":"sk-cc-full"},
      "sk-not-an-object"])")
                                      .get<std::vector<Json>>();
  struct Case {
    const char* item;
    std::optional<std::string> carried;
  };
  const Case cases[] = {
      // Equal prefix and last four with another id: the same key. The first
      // match holds no text, so the later one gives it.
      {R"({"id":"other","keyPrefix":"sk-aa","keyLast4":"1111"})", "sk-aa-full-1111"},
      {R"({"id":"k2"})", "sk-k2-full"},
      {R"({"id":" k2 ","name":"n"})", "sk-k2-full"},
      // A prefix without the last four is no identity.
      {R"({"key_prefix":"sk-aa"})", std::nullopt},
      // A numeric id is no id.
      {R"({"id":2})", std::nullopt},
      // The cache is read in snake_case only.
      {R"({"key_prefix":"sk-cc","key_last4":"3333"})", std::nullopt},
      {R"({"id":"k-new","apiKey":"sk-item-own"})", "sk-item-own"},
  };
  for (const Case& c : cases) {
    Json merged = merge_cached_api_key(Json::parse(c.item), cache);
    if (c.carried) EXPECT_EQ(merged.value("apiKey", ""), *c.carried) << c.item;
    else EXPECT_FALSE(merged.contains("apiKey")) << c.item;
  }
  EXPECT_EQ(merge_cached_api_key(Json("sk-x"), cache), Json::object());
  Json item = Json::parse(R"({"id":"k2","apiKey":"sk-stale","extra":1})");
  EXPECT_EQ(merge_cached_api_key(item, cache), Json::parse(R"({"id":"k2","apiKey":"sk-k2-full","extra":1})"));
}

TEST(ParseOfficialApiKeys, RecordsAKeyInPlaceOrFirst) {
  Json settings = Json::object();
  put_json_list_text(settings, settings_key::kAuthApiKeys,
                     Json::parse(R"([
      {"id":"a","apiKey":"sk-a"},{"id":"b"},{"id":"c","key_prefix":"sk-c","key_last4":"cccc","apiKey":"sk-c-full"},
      {"id":"d","apiKey":null}])")
                         .get<std::vector<Json>>());

  Json copy = settings;
  parse_official_api_keys(copy, Json::parse(R"({"id":"new","apiKey":"sk-new","isCurrent":true})"));
  auto cache = read_json_list_setting(copy, settings_key::kAuthApiKeys);
  ASSERT_EQ(cache.size(), 5u);
  EXPECT_EQ(cache[0]["id"], "new");

  // The third entry matches by prefix and last four: replaced where it
  // stands, and its full text outlives the new record's.
  copy = settings;
  parse_official_api_keys(copy, Json::parse(R"({"id":"","key_prefix":"sk-c","key_last4":"cccc","name":"C",
      "apiKey":"","isCurrent":true})"));
  cache = read_json_list_setting(copy, settings_key::kAuthApiKeys);
  ASSERT_EQ(cache.size(), 4u);
  EXPECT_EQ(cache[2], Json::parse(R"({"id":"","key_prefix":"sk-c","key_last4":"cccc","name":"C",
      "apiKey":"sk-c-full","isCurrent":true})"));

  // A null full text is no text: the new record keeps its own.
  copy = settings;
  parse_official_api_keys(copy, Json::parse(R"({"id":"d","apiKey":"sk-d"})"));
  EXPECT_EQ(read_json_list_setting(copy, settings_key::kAuthApiKeys)[3]["apiKey"], "sk-d");

  // Nothing to record leaves even a damaged cache text as it was.
  Json damaged = Json{{settings_key::kAuthApiKeys, "  [not json"}};
  parse_official_api_keys(damaged, std::nullopt);
  EXPECT_EQ(damaged[settings_key::kAuthApiKeys], "  [not json");
  parse_official_api_keys(damaged, Json::parse(R"({"id":"x"})"));
  EXPECT_EQ(read_json_list_setting(damaged, settings_key::kAuthApiKeys),
            std::vector<Json>{Json::parse(R"({"id":"x"})")});
}

}  // namespace
}  // namespace zarvo

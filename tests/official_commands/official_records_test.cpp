// The account's records in their one form: usage records found in answers
// of every known shape, normalised, de-duplicated and ordered newest first;
// the points record; and the test that says a reply means an expired login.
#include <gtest/gtest.h>

#include <cmath>

#include "commands/official/official_records.h"
#include "commands/official/official_refresh.h"
#include "helpers/time_ids.h"

namespace zarvo {
namespace {

std::vector<Json> records_of(const Json& answer) {
  std::vector<Json> items;
  extract_call_record_items(answer, items);
  return normalize_call_records(items);
}

std::vector<std::string> ids(const std::vector<Json>& records) {
  std::vector<std::string> out;
  for (const Json& r : records) out.push_back(r["id"]);
  return out;
}

TEST(CallRecords, FoundInEveryShape) {
  Json a = {{"id", "a"}, {"created_at", "2024-01-02T00:00:00Z"}};
  Json b = {{"id", "b"}, {"created_at", "2024-01-01T00:00:00Z"}};
  struct Case {
    const char* name;
    Json answer;
    std::vector<std::string> ids;
  };
  const std::vector<Case> cases = {
      {"envelope with items", {{"code", 0}, {"message", "ok"}, {"data", {{"items", {a, b}}, {"total", 2}}}}, {"a", "b"}},
      {"bare array", Json::array({b, a}), {"a", "b"}},
      {"only data, an array", {{"data", {a}}}, {"a"}},
      {"records and data.items, once each", {{"records", {a}}, {"data", {{"items", {a, b}}}}}, {"a", "b"}},
      {"no list", {{"total", 0}}, {}},
      {"entries that are no objects", {{"items", {1, "x", nullptr}}}, {}},
  };
  for (const Case& c : cases) {
    Json answer = c.answer;
    if (answer.contains("code")) answer = answer["data"];  // the fetch unwraps the envelope first
    EXPECT_EQ(ids(records_of(answer)), c.ids) << c.name;
  }
}

TEST(CallRecords, OneEntryNormalised) {
  Json entry = {{"log_id", "L1"},       {"model_name", "m"}, {"path", "/chat"},
                {"usage_tokens", "42"}, {"cost", 1.5},       {"timestamp", 1700000000}};
  Json record = normalize_call_record(entry, 0);
  EXPECT_EQ(record["id"], "L1");
  EXPECT_EQ(record["model"], "m");
  EXPECT_EQ(record["endpoint"], "/chat");
  EXPECT_TRUE(record["tokens"].is_number_float());
  EXPECT_EQ(record["tokens"].get<double>(), 42.0);
  EXPECT_EQ(record["points"].get<double>(), 1.5);
  EXPECT_EQ(record["status"], "success");
  EXPECT_EQ(record["createdAt"], "2023-11-14T22:13:20+00:00");
  EXPECT_EQ(record["raw"], entry);
  EXPECT_EQ(normalize_call_record({{"timestamp", 1700000000123}}, 0)["createdAt"], "2023-11-14T22:13:20.123+00:00");

  Json defaults = normalize_call_record({{"id", 7}, {"total_tokens", nullptr}, {"tokens", 10}, {"points", "many"}}, 4);
  EXPECT_EQ(defaults["id"], "record_4") << "a numeric id does not count";
  EXPECT_EQ(defaults["model"], "-");
  EXPECT_EQ(defaults["endpoint"], "-");
  EXPECT_EQ(defaults["tokens"].get<double>(), 0.0) << "the first member present decides";
  EXPECT_EQ(defaults["points"].get<double>(), 0.0);
  EXPECT_EQ(normalize_call_record({{"tokens", "inf"}}, 0)["tokens"].get<double>(), 0.0);
  EXPECT_EQ(normalize_call_record({{"created_at", " 2024-05-01 "}}, 0)["createdAt"], "2024-05-01");
}

TEST(CallRecords, NewestFirstThirtyAtMost) {
  std::vector<Json> entries;
  for (int i = 0; i < 45; ++i)
    entries.push_back({{"id", "r" + std::to_string(100 + i)}, {"created_at", 1'700'000'000 + i * 60}});
  entries.push_back({{"id", "r100"}, {"created_at", 1'800'000'000}});  // a duplicate id: the first wins
  std::vector<Json> records = normalize_call_records(entries);
  ASSERT_EQ(records.size(), 30u);
  EXPECT_EQ(records.front()["id"], "r144");
  EXPECT_EQ(records.back()["id"], "r115");

  // No usable time: "now", so it sorts before real times; equal times by id, descending.
  records = normalize_call_records({{{"id", "old"}, {"created_at", 1'600'000'000}},
                                    {{"id", "blank"}, {"created_at", ""}},
                                    {{"id", "x1"}, {"created_at", 1'650'000'000}},
                                    {{"id", "x2"}, {"created_at", 1'650'000'000}}});
  EXPECT_EQ(ids(records), (std::vector<std::string>{"blank", "x2", "x1", "old"}));

  // Normalising records again keeps them (their raw now holds the earlier record).
  std::vector<Json> again = normalize_call_records(records);
  ASSERT_EQ(again.size(), records.size());
  for (size_t i = 0; i < again.size(); ++i)
    for (const char* key : {"id", "model", "endpoint", "tokens", "points", "status", "createdAt"})
      EXPECT_EQ(again[i][key], records[i][key]) << key;
  EXPECT_EQ(again[0]["raw"], records[0]);
}

TEST(PointsRecord, Normalised) {
  const int64_t before = now_millis();
  auto record = normalize_points_record({{"balance", " 250 "}});
  const int64_t after = now_millis();
  ASSERT_TRUE(record);
  for (const char* key : {"points", "balance", "pointsBalance", "currentPoints", "availablePoints"})
    EXPECT_EQ((*record)[key], 250.0) << key;
  for (const char* key : {"totalEarned", "totalSpent", "appId", "userId", "sourceUpdatedAt"})
    EXPECT_TRUE((*record)[key].is_null()) << key;
  EXPECT_EQ((*record)["pricing"], Json({{"unit", "points"},
                                        {"rules", Json::object()},
                                        {"text_chat_cost", nullptr},
                                        {"voice_chat_cost", nullptr},
                                        {"points_per_yuan", 100.0}}));
  int64_t refreshed = (*record)["refreshedAtMs"].get<int64_t>();
  // Stamped with the clock of the call.
  EXPECT_GE(refreshed, before);
  EXPECT_LE(refreshed, after);
  EXPECT_EQ((*record)["refreshedAt"], std::to_string(refreshed));

  struct Case {
    const char* name;
    Json value;
    std::optional<double> balance;  // none: no record
  };
  const std::vector<Case> cases = {
      {"unparsable points, then balance", {{"points", "lots"}, {"balance", 10}}, 10.0},
      {"only total spent", {{"total_spent", 5}}, 0.0},
      {"current_points", {{"current_points", "+7"}}, 7.0},
      {"empty object", Json::object(), std::nullopt},
      {"array", Json::array({1}), std::nullopt},
      {"text", Json("12"), std::nullopt},
      {"expired code", {{"balance", 3}, {"code", "TOKEN_EXPIRED"}}, std::nullopt},
      {"expired message", {{"balance", 3}, {"message", "Token expired, sign in"}}, std::nullopt},
  };
  for (const Case& c : cases) {
    auto r = normalize_points_record(c.value);
    ASSERT_EQ(r.has_value(), c.balance.has_value()) << c.name;
    if (r) {
      EXPECT_EQ((*r)["balance"], *c.balance) << c.name;
    }
  }

  auto spent = normalize_points_record({{"total_spent", 5}});
  EXPECT_EQ((*spent)["totalSpent"], 5.0);
  EXPECT_TRUE((*spent)["totalEarned"].is_null());

  auto nan = normalize_points_record({{"balance", "NaN"}});
  ASSERT_TRUE(nan) << "a balance spelled not-a-number is present";
  EXPECT_TRUE((*nan)["points"].is_null());

  auto priced =
      normalize_points_record({{"points", 1},
                               {"pricing", {{"points_per_yuan", "x"}, {"unit", " credits "}, {"rules", nullptr}}},
                               {"points_per_yuan", 10},
                               {"refreshedAtMs", "1700000000000"},
                               {"refreshedAt", " then "}});
  EXPECT_EQ((*priced)["pricing"]["points_per_yuan"], 10.0);
  EXPECT_EQ((*priced)["pricing"]["unit"], "credits");
  EXPECT_TRUE((*priced)["pricing"]["rules"].is_null()) << "a present rules member is copied, null included";
  EXPECT_EQ((*priced)["refreshedAtMs"], 1700000000000);
  EXPECT_EQ((*priced)["refreshedAt"], "then");
  const int64_t object_before = now_millis();
  auto object_time = normalize_points_record({{"points", 1}, {"refreshedAtMs", Json::object()}});
  const int64_t object_after = now_millis();
  EXPECT_GE((*object_time)["refreshedAtMs"].get<int64_t>(), object_before);
  EXPECT_LE((*object_time)["refreshedAtMs"].get<int64_t>(), object_after);

  // A record read back keeps its numbers and times but not the ids, which
  // are read only as app_id and user_id.
  auto first = normalize_points_record(
      {{"points", 9}, {"total_earned", 20}, {"app_id", "app"}, {"user_id", "u"}, {"updated_at", "yesterday"}});
  auto second = normalize_points_record(*first);
  for (const char* key :
       {"points", "totalEarned", "totalSpent", "sourceUpdatedAt", "refreshedAt", "refreshedAtMs", "pricing"})
    EXPECT_EQ((*second)[key], (*first)[key]) << key;
  EXPECT_EQ((*first)["appId"], "app");
  EXPECT_TRUE((*second)["appId"].is_null());
  EXPECT_TRUE((*second)["userId"].is_null());
}

TEST(OfficialTokenExpired, StatusCodesAndMessages) {
  struct Case {
    int status;
    Json body;
    bool expired;
  };
  const std::vector<Case> cases = {
      {401, Json::object(), true},
      {200, {{"code", "ACCESS_TOKEN_EXPIRED"}}, true},
      {200, {{"errorCode", 40101}}, true},
      {200, {{"code", " invalid_grant "}}, true},
      {200, {{"code", 0}, {"message", "登录过期"}}, true},
      {200, {{"statusCode", 401}}, true},
      {200, {{"code", 401.0}}, false},
      {200, {{"code", true}, {"status", "unauthorized"}}, true},
      {403, {{"code", "FORBIDDEN"}, {"message", "no access"}}, false},
      {400, {{"message", "Refresh token revoked"}}, true},
      {400, {{"data", {{"error", "invalid_grant"}}}}, true},
      {200, Json::array(), false},
      {500, {{"message", "token expiry unknown"}}, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(official_token_expired(c.status, c.body), c.expired) << c.status << c.body.dump();
}

}  // namespace
}  // namespace zarvo

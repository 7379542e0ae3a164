// The account caches in the settings, the points and summary derived from
// the session, the order of usage records, the two account events, and
// integer reading.
#include "official_support/account_caches.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>

#include "official_support/json_integer.h"
#include "support/recording_sink.h"

namespace zarvo {
namespace {

Json with_session(const Json& session) { return {{"zarvo_auth_session_json", session.dump()}}; }

TEST(AccountCaches, ListsReadOnlyExactlyOneArray) {
  struct Case {
    Json text;
    size_t entries;
  } cases[] = {
      {"", 0},      {"   ", 0},  {"  []  ", 0},     {"not json", 0}, {R"([1,"a",{}])", 3},
      {"[1] x", 0}, {"[1]]", 0}, {R"({"a":1})", 0}, {Json(5), 0},    {nullptr, 0},
  };
  for (const auto& c : cases) {
    Json settings = {{"zarvo_official_models_json", c.text}};
    EXPECT_EQ(read_cached_official_models(settings).size(), c.entries) << c.text.dump();
  }
  EXPECT_TRUE(read_json_list_setting(Json::array(), "k").empty());
}

TEST(AccountCaches, ObjectsReadOnlyAsObjects) {
  struct Case {
    const char* text;
    std::optional<Json> value;
  } cases[] = {
      {"null", std::nullopt}, {"[1]", std::nullopt},  {"7", std::nullopt},
      {"{", std::nullopt},    {"{}", Json::object()}, {R"( {"points":3} )", Json{{"points", 3}}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(read_cached_points({{"zarvo_auth_points_json", c.text}}), c.value) << c.text;
    EXPECT_EQ(read_cached_pricing({{"zarvo_official_pricing_json", c.text}}), c.value) << c.text;
  }
  EXPECT_EQ(json_text_member({{"k", "  v  "}}, "k"), "v");
  EXPECT_EQ(json_text_member({{"k", " "}}, "k"), std::nullopt);
  EXPECT_EQ(json_text_member({{"k", 1}}, "k"), std::nullopt);
  EXPECT_EQ(json_text_member(Json::array(), "k"), std::nullopt);
}

TEST(AccountCaches, WritersStoreCompactTextAndSkipSettingsThatAreNoObject) {
  Json settings = {{"zarvo_auth_call_records_json", "old"}};
  put_json_list_text(settings, "zarvo_auth_call_records_json", {Json{{"b", 1}, {"a", 2}}, Json(3)});
  EXPECT_EQ(settings["zarvo_auth_call_records_json"], R"([{"a":2,"b":1},3])");
  put_json_value_text(settings, "zarvo_auth_points_json", Json{{"points", 1.5}});
  EXPECT_EQ(settings["zarvo_auth_points_json"], R"({"points":1.5})");
  put_json_value_text(settings, "zarvo_official_pricing_json", nullptr);
  EXPECT_EQ(settings["zarvo_official_pricing_json"], "null");
  Json array = Json::array();
  put_json_list_text(array, "k", {Json(1)});
  put_json_value_text(array, "k", Json(1));
  EXPECT_EQ(array, Json::array());
}

TEST(AccountCaches, PointsComeFromTheFirstNumericBalanceOfTheUser) {
  struct Case {
    Json settings;
    double balance;
  } cases[] = {
      {Json::object(), 0.0},
      {with_session({{"user", {{"points", "12"}, {"balance", 7}}}}), 7.0},
      {with_session({{"user", {{"pointsBalance", -3}}}}), -3.0},
      {with_session({{"user", {{"current_points", 2.5}, {"currentPoints", true}}}}), 2.5},
      {with_session({{"user", "not an object"}}), 0.0},
  };
  for (const auto& c : cases) {
    Json record = session_points_record(c.settings);
    for (const char* member : {"points", "balance", "currentPoints", "availablePoints"}) {
      ASSERT_TRUE(record[member].is_number_float()) << member;
      EXPECT_EQ(record[member].get<double>(), c.balance) << c.settings.dump();
    }
    EXPECT_EQ(record["pointsPerYuan"], 100);
    EXPECT_EQ(record["pricing"], (Json{{"points_per_yuan", 100}}));
  }
  EXPECT_EQ(json_compact_text(session_points_record(Json::object())["points"]), "0.0");
}

TEST(AccountCaches, TheSummaryIsBuiltFromTheSessionAndTheCachedModels) {
  Json empty = build_official_account_summary({{"zarvo_official_realm", "global"}}, {});
  EXPECT_EQ(empty, (Json{{"loggedIn", false},
                         {"displayName", nullptr},
                         {"email", nullptr},
                         {"apiKeyPresent", false},
                         {"planName", "Zarvo Official"},
                         {"pointsBalance", 0},
                         {"officialBaseUrl", "https://api.zarvo.com/zarvo/v1"},
                         {"modelCount", 0},
                         {"user", Json::object()}}));

  Json user = {{"displayName", nullptr}, {"name", "Ann"}, {"email", "a@example.com"}, {"pointsBalance", 9}};
  Json settings = with_session({{"accessToken", "t"}, {"apiKey", "k"}, {"user", user}});
  Json summary = build_official_account_summary(settings, {Json(1), Json(2)});
  EXPECT_TRUE(summary["loggedIn"].get<bool>());
  EXPECT_TRUE(summary["apiKeyPresent"].get<bool>());
  // The member exists, so its null stands and the name is not used.
  EXPECT_TRUE(summary["displayName"].is_null());
  EXPECT_EQ(summary["email"], "a@example.com");
  EXPECT_EQ(summary["pointsBalance"], 9);
  EXPECT_EQ(summary["modelCount"], 2);
  EXPECT_EQ(summary["user"], user);
  EXPECT_EQ(build_official_account_summary(with_session({{"user", {{"name", "Bo"}}}}), {})["displayName"], "Bo");
}

TEST(AccountCaches, UsageRecordsSortNewestFirstThenByDescendingId) {
  std::vector<Json> records = {
      {{"id", "a9"}, {"createdAt", "2024-01-01T00:00:00Z"}},
      {{"id", "none"}, {"createdAt", "not a time"}},
      {{"id", "b1"}, {"createdAt", "2024-01-01T00:00:00Z"}},
      {{"id", "new"}, {"createdAt", "2024-02-01T00:00:00Z"}},
      {{"id", "zz"}},
  };
  std::stable_sort(records.begin(), records.end(), call_record_newer_first);
  std::vector<std::string> ids;
  for (const Json& r : records) ids.push_back(r["id"]);
  EXPECT_EQ(ids, (std::vector<std::string>{"new", "b1", "a9", "zz", "none"}));
}

TEST(AccountCaches, TheTwoEventsCarryThePayloadAndTheSessionOrNull) {
  testing::ScopedRecordingSink sink;
  emit_zarvo_auth_data_updated(Json{{"points", 1}});
  emit_session_updated(Json{{"accessToken", "t"}});
  emit_session_updated(std::nullopt);
  auto events = sink->events();
  ASSERT_EQ(events.size(), 3u);
  EXPECT_EQ(events[0].name, "zarvo-auth:data-updated");
  EXPECT_EQ(events[0].payload(), (Json{{"points", 1}}));
  EXPECT_EQ(events[1].name, "zarvo-auth:session-updated");
  EXPECT_EQ(events[1].payload(), (Json{{"session", {{"accessToken", "t"}}}}));
  EXPECT_EQ(events[2].payload_text, R"({"session":null})");
}

TEST(JsonInteger, NumbersAndDigitTextsReadAsSigned64BitIntegers) {
  constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
  constexpr int64_t kMin = std::numeric_limits<int64_t>::min();
  struct Case {
    Json value;
    std::optional<int64_t> n;
  } cases[] = {
      {" 42 ", 42},
      {"+7", 7},
      {"-7", -7},
      {"-", std::nullopt},
      {"+", std::nullopt},
      {"", std::nullopt},
      {"1e3", std::nullopt},
      {"1.0", std::nullopt},
      {"9223372036854775807", kMax},
      {"9223372036854775808", std::nullopt},
      {"-9223372036854775808", kMin},
      {3.9, 3},
      {-3.9, -3},
      {1e300, kMax},
      {-1e300, kMin},
      {std::numeric_limits<uint64_t>::max(), kMax},
      {int64_t(-12), -12},
      {true, std::nullopt},
      {nullptr, std::nullopt},
      {Json::array(), std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(json_to_i64(c.value), c.n) << c.value.dump();
  EXPECT_EQ(json_field_i64({{"a", "5"}}, "a"), 5);
  EXPECT_EQ(json_field_i64({{"a", "5"}}, "b"), std::nullopt);
  EXPECT_EQ(json_field_i64(Json(5), "a"), std::nullopt);
}

}  // namespace
}  // namespace zarvo

// Reading memory payloads: list and number fields, and the search query.
#include <gtest/gtest.h>

#include "memory/memory_payload.h"

namespace zarvo {
namespace {

TEST(MemoryPayload, ListFields) {
  struct Case {
    Json value;
    std::vector<std::string> list;
  };
  const std::vector<Case> cases = {
      {Json("a, b,, c"), {"a", "b", "c"}},
      {Json::array({"", " note ", 3, "x"}), {"note", "x"}},
      {Json(nullptr), {}},
      {Json(5), {}},
      {Json(" , "), {}},
  };
  for (const auto& c : cases) EXPECT_EQ(read_string_list(Json{{"tags", c.value}}, "tags"), c.list) << c.value.dump();
  EXPECT_TRUE(read_string_list(Json("a,b"), "tags").empty());
}

TEST(MemoryPayload, NumberFields) {
  struct Case {
    Json value;
    std::optional<double> number;
  };
  const std::vector<Case> cases = {
      {Json(1.5), 1.5},
      {Json(-2), -2.0},
      {Json(3u), 3.0},
      {Json("0.3"), 0.3},
      {Json(" 0.3"), std::nullopt},
      {Json("abc"), std::nullopt},
      {Json(true), std::nullopt},
  };
  for (const auto& c : cases)
    EXPECT_EQ(read_number_field(Json{{"confidence", c.value}}, "confidence"), c.number) << c.value.dump();
}

TEST(MemoryPayload, QueryLimitAndLists) {
  struct Case {
    Json limit;
    size_t expected;
  };
  const std::vector<Case> cases = {
      {Json(0), 1},
      {Json(-5), 1},
      {Json(500), 200},
      {Json(10.5), 50},
      {Json("10"), 50},
      {Json(12), 12},
      {Json(18446744073709551615ull), 50},
      {Json(nullptr), 50},
  };
  for (const auto& c : cases) EXPECT_EQ(read_memory_query(Json{{"limit", c.limit}}, 50).limit, c.expected) << c.limit;
  EXPECT_EQ(read_memory_query(Json::object(), 8).limit, 8u);

  auto q = read_memory_query(Json{{"query", "  露营 "},
                                  {"scope", "user,project"},
                                  {"types", Json::array({"", " note "})},
                                  {"type", "other"},
                                  {"includeArchived", "true"},
                                  {"projectId", " "},
                                  {"sessionId", " s1 "}},
                             50);
  EXPECT_EQ(q.query, "露营");
  EXPECT_EQ(q.scopes, (std::vector<std::string>{"user", "project"}));
  EXPECT_EQ(q.types, (std::vector<std::string>{"note"}));
  EXPECT_FALSE(q.include_archived);
  EXPECT_EQ(q.project_id, std::nullopt);
  EXPECT_EQ(q.session_id, "s1");
  EXPECT_TRUE(
      read_memory_query(Json{{"includeArchived", true}, {"scopes", Json::array()}, {"scope", "a"}}, 8).include_archived);
  EXPECT_EQ(read_memory_query(Json{{"scopes", Json::array()}, {"scope", "a"}}, 8).scopes,
            std::vector<std::string>{"a"});
  EXPECT_EQ(read_memory_query(Json("text"), 8).query, "");
}

}  // namespace
}  // namespace zarvo

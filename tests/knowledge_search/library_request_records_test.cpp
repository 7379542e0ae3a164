// The knowledge library's list-page, item-detail and rebuild requests read
// from JSON values and from body text, with the readers' message forms.
#include <gtest/gtest.h>

#include "subjects/library_requests.h"

namespace zarvo {
namespace {

template <class R>
std::string outcome(const Json& value) {
  auto r = read_record_value<R>(value);
  return r.ok() ? "ok" : r.error();
}

template <class R>
std::string text_outcome(std::string_view text) {
  auto r = read_record_text<R>(text);
  return r.ok() ? "ok" : r.error();
}

TEST(LibraryRequestRecords, ListPageRequest) {
  using R = KnowledgeListPageRequest;
  auto empty = read_record_value<R>(Json::object());
  ASSERT_TRUE(empty.ok());
  EXPECT_FALSE(empty->limit);
  EXPECT_FALSE(empty->ready_for_wander_only);
  auto nulls = read_record_value<R>(Json::array({nullptr, nullptr, nullptr, nullptr, nullptr, nullptr}));
  ASSERT_TRUE(nulls.ok()) << nulls.error();
  EXPECT_FALSE(nulls->cursor);
  // A limit beyond 32 bits is kept whole.
  auto big = read_record_value<R>(Json{{"limit", 5000000000ULL}});
  ASSERT_TRUE(big.ok()) << big.error();
  EXPECT_EQ(*big->limit, 5000000000ULL);
  EXPECT_EQ(*read_record_value<R>(Json{{"limit", 0}})->limit, 0u);
  const std::pair<Json, std::string> failures[] = {
      {Json::array(), "invalid length 0, expected struct KnowledgeListPageRequest with 6 elements"},
      {Json::array({nullptr, nullptr, nullptr, nullptr, nullptr}),
       "invalid length 5, expected struct KnowledgeListPageRequest with 6 elements"},
      {Json::array({nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr}),
       "invalid length 7, expected fewer elements in array"},
      {Json{{"limit", "20"}}, "invalid type: string \"20\", expected u64"},
      {Json{{"limit", 20.5}}, "invalid type: floating point `20.5`, expected u64"},
      {Json{{"limit", -1}}, "invalid value: integer `-1`, expected u64"},
      {Json{{"readyForWanderOnly", "yes"}}, "invalid type: string \"yes\", expected a boolean"},
      {Json{{"cursor", 3}}, "invalid type: integer `3`, expected a string"},
      {Json(nullptr), "invalid type: null, expected struct KnowledgeListPageRequest"},
      {Json("x"), "invalid type: string \"x\", expected struct KnowledgeListPageRequest"},
  };
  for (const auto& [value, message] : failures) EXPECT_EQ(outcome<R>(value), message) << value.dump();
  EXPECT_FALSE(read_record_value<R>(Json{{"ready_for_wander_only", true}})->ready_for_wander_only);
}

TEST(LibraryRequestRecords, DetailAndRebuildRequests) {
  using D = KnowledgeItemDetailRequest;
  EXPECT_EQ(outcome<D>(Json{{"kind", "note"}}), "missing field `itemId`");
  EXPECT_EQ(outcome<D>(Json{{"itemId", "a"}}), "missing field `kind`");
  EXPECT_EQ(outcome<D>(Json::object()), "missing field `itemId`");
  EXPECT_EQ(outcome<D>(Json{{"itemId", nullptr}, {"kind", "note"}}), "invalid type: null, expected a string");
  auto pair = read_record_value<D>(Json::array({"id1", "note"}));
  ASSERT_TRUE(pair.ok());
  EXPECT_EQ(pair->item_id, "id1");
  EXPECT_EQ(pair->kind, "note");

  using B = KnowledgeRebuildCatalogRequest;
  EXPECT_EQ(outcome<B>(Json{{"includeVisualIndex", 1}}), "invalid type: integer `1`, expected a boolean");
  auto array = read_record_value<B>(Json::array({"fts", nullptr, true}));
  ASSERT_TRUE(array.ok());
  EXPECT_EQ(array->mode, "fts");
  EXPECT_FALSE(array->source_id);
  EXPECT_EQ(array->include_visual_index, true);
  EXPECT_EQ(outcome<B>(Json(nullptr)), "invalid type: null, expected struct KnowledgeRebuildCatalogRequest");
}

TEST(LibraryRequestRecords, BodyTextForms) {
  using R = KnowledgeListPageRequest;
  EXPECT_EQ(text_outcome<R>("{\"limit\": 1, \"limit\": 2}"), "duplicate field `limit` at line 1 column 20");
  EXPECT_EQ(text_outcome<R>("[null,null,null,null,null,null,null]").rfind("trailing characters", 0), 0u);
  EXPECT_EQ(
      text_outcome<R>("{\"limit\": \"x\"}").rfind("invalid type: string \"x\", expected u64 at line 1 column ", 0), 0u);
  EXPECT_EQ(text_outcome<R>("{} x").rfind("trailing characters at line 1 column ", 0), 0u);
  EXPECT_EQ(text_outcome<R>("{\"cursor\": null}\n"), "ok");
}

}  // namespace
}  // namespace zarvo

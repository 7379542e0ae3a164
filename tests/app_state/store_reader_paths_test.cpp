// The store reader's quick paths (plain runs of string bytes copied at once,
// keys read in place, members found through their kind's key table) read a
// varied store exactly as the value reader reads the parsed tree, and refuse
// broken texts with the texts and positions they always had.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "app_state/app_store.h"
#include "json/json_parse.h"

namespace zarvo {
namespace {

// A store with something of every kind the quick paths meet: non-ASCII text,
// escapes of every sort (in values and in keys), numbers at the ends of their
// ranges, free JSON nested in records, members the store does not know at
// several depths, a record in its positional form, and white space of every
// JSON kind.
std::string varied_store_text() {
  AppStore store = app_store_default();
  store.settings = Json{{"theme", "dark"}, {"nested", {{"list", {1, 2.5, -3, "四"}}, {"empty", Json::object()}}}};
  store.active_space_id = "默认";
  store.spaces.push_back(SpaceRecord{"default", "默认空间 🌱", "1700000000000", "1700000000001"});
  for (int i = 0; i < 40; ++i) {
    UserMemoryRecord m;
    m.id = "memory-" + std::to_string(i);
    m.content =
        std::string(static_cast<size_t>(i * 7), 'x') + "用户喜欢\"露营\"\\和\t咖啡\n第" + std::to_string(i) + "条";
    m.type = i % 2 ? "fact" : "preference";
    m.tags = {"露营", "tag" + std::to_string(i)};
    m.source = Json{{"kind", "tool"}, {"depth", {{"a", {{"b", {1, {{"c", nullptr}}}}}}}}};
    m.confidence = i == 3 ? 1e-300 : 0.1 * i;
    m.created_at = 1700000000000 + i;
    m.updated_at = i % 3 ? std::optional<int64_t>(1700000000500 + i) : std::nullopt;
    m.status = "active";
    store.memories.push_back(std::move(m));
  }
  std::string text = serialize_app_store(store);
  // Escapes where the writer would have put the characters themselves.
  auto replace_first = [&](const std::string& from, const std::string& to) {
    size_t at = text.find(from);
    if (at != std::string::npos) text.replace(at, from.size(), to);
  };
  replace_first("\"默认空间 🌱\"", R"("\u9ed8\u8ba4\u7a7a\u95f4 \ud83c\udf31")");
  replace_first("\"activeSpaceId\"", R"("\u0061ctiveSpaceId")");
  replace_first("\"tag7\"", R"("t\u0061g\/7\b\f\r")");
  // Members no record declares, nested and escaped, and big numbers.
  replace_first("\"id\": \"memory-5\"",
                R"("future": {"x": [1, {"y": "\u00e9\n", "z": [[[]]]}], "big": 18446744073709551615},
      "id": "memory-5")");
  replace_first("\"settings\": {",
                "\"unknown\" :\t[ -9223372036854775808 , 18446744073709551615, 123456789012345678901234567890,"
                " 1.5E+300, -0.0, 1e-5, true, false, null, {\"k\\u0020\": \"\\\\\"} ],\r\n  \"settings\": {"
                "\"huge\": 18446744073709551615, \"min\": -9223372036854775808, \"past\": 99999999999999999999,");
  // The first space in its positional form.
  replace_first(R"("spaces": [)", R"("spaces": [["positional", "按位置", "1", "2"],)");
  return text;
}

TEST(StoreReaderPaths, VariedStoreReadsAsTheValueReaderReadsIt) {
  const std::string text = varied_store_text();
  auto quick = read_app_store_json(text);
  ASSERT_TRUE(quick.ok()) << quick.error();
  auto tree = parse_bounded_json(text);
  ASSERT_TRUE(tree.ok()) << tree.error();
  auto from_tree = read_record_value<AppStore>(*tree);
  ASSERT_TRUE(from_tree.ok()) << from_tree.error();
  EXPECT_EQ(*quick, *from_tree);
  // The features did reach the records.
  ASSERT_EQ(quick->spaces.size(), 2u);
  EXPECT_EQ(quick->spaces[0].name, "按位置");
  EXPECT_EQ(quick->spaces[1].name, "默认空间 🌱");
  EXPECT_EQ(quick->active_space_id, "默认");
  EXPECT_EQ(quick->settings["huge"].get<uint64_t>(), 18446744073709551615ull);
  EXPECT_EQ(quick->settings["min"].get<int64_t>(), INT64_MIN);
  EXPECT_TRUE(quick->settings["past"].is_number_float());
  ASSERT_EQ(quick->memories.size(), 40u);
  EXPECT_EQ(quick->memories[7].tags[1], "tag/7\b\f\r");
  EXPECT_EQ(quick->memories[3].confidence, 1e-300);
  EXPECT_EQ(quick->memories[39].content.substr(273), "用户喜欢\"露营\"\\和\t咖啡\n第39条");
  // Read again from its own text: the same store.
  auto again = read_app_store_json(serialize_app_store(*quick));
  ASSERT_TRUE(again.ok()) << again.error();
  EXPECT_EQ(*again, *quick);
}

TEST(StoreReaderPaths, BrokenTextsFailWithTheirTextsAndPositions) {
  struct Case {
    std::string text;
    const char* error;
  } cases[] = {
      {"{\"activeSpaceId\":\"a\x01b\"}",
       "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 20"},
      {"{\"activeSpaceId\":\"a\\xb\"}", "invalid escape at line 1 column 21"},
      {"{\"active\\xSpaceId\":\"a\"}", "invalid escape at line 1 column 10"},
      {"{\"activeSpaceId\":\"\\ud800\"}", "lone leading surrogate in hex escape at line 1 column 24"},
      {"{\"activeSpaceId\":\"\\ud800\\u0041\"}", "lone leading surrogate in hex escape at line 1 column 30"},
      {"{\"\\udc00\":1}", "lone leading surrogate in hex escape at line 1 column 8"},
      {"{\"activeSpaceId\":\"abc", "EOF while parsing a string at line 1 column 21"},
      {"{\"activeSpaceId\":\"abc\\", "EOF while parsing a string at line 1 column 22"},
      {"{\"activeSpaceId\":\"abc\\u12", "EOF while parsing a string at line 1 column 25"},
      {"{\"activeSpa", "EOF while parsing a string at line 1 column 11"},
      {"{\"spaces\":[],\"\\u0073paces\":[]}", "duplicate field `spaces` at line 1 column 26"},
      {"{\"spaces\":[{\"id\":\"a\"}]}", "missing field `name` at line 1 column 21"},
      {"{\"spaces\":[{\"id\":\"a\",\"name\":\"n\",\"createdAt\":\"1\",\"updatedAt\":\"2\",\"id\":\"b\"}]}",
       "duplicate field `id` at line 1 column 68"},
      {"{\"spaces\":[{\"id\":5}]}", "invalid type: integer `5`, expected a string at line 1 column 18"},
      {"{\"memories\":[{\"id\":\"m\",\"content\":\"c\",\"type\":\"t\",\"tags\":[1]}]}",
       "invalid type: integer `1`, expected a string at line 1 column 57"},
      {"{\"memories\":[{\"id\":\"m\",\"content\":\"c\",\"type\":\"t\",\"tags\":[],\"createdAt\":1.5}]}",
       "invalid type: floating point `1.5`, expected i64 at line 1 column 73"},
      {"{\"memories\":[{\"id\":\"m\",\"content\":\"c\",\"type\":\"t\",\"tags\":[],\"createdAt\":99999999999999999999}]}",
       "invalid type: floating point `1e+20`, expected i64 at line 1 column 90"},
      {"{\"settings\":1e400}", "number out of range at line 1 column 17"},
      {"{\"settings\":01}", "invalid number at line 1 column 14"},
      {"{\"settings\":-}", "invalid number at line 1 column 14"},
      {"{\"settings\":nul}", "expected ident at line 1 column 16"},
      {"{\"spaces\":[{\"id\":\"a\",}]}", "trailing comma at line 1 column 22"},
      {"{\"unknown\":\"a\x02\"}",
       "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 14"},
      {"{\"unknown\":{\"a\":[1,2,}}", "expected value at line 1 column 22"},
      {"{\n  \"spaces\": [\n    {\n      \"id\": \"a\",\n      \"name\": 7\n    }\n  ]\n}",
       "invalid type: integer `7`, expected a string at line 5 column 15"},
      {"{\n  \"activeSpaceId\": \"a\",\n  \"activeSpaceId\": \"b\"\n}",
       "duplicate field `activeSpaceId` at line 3 column 17"},
      {"{\"activeSpaceId\":\"a\" \"spaces\":[]}", "expected `,` or `}` at line 1 column 22"},
      {"{\"activeSpaceId\" \"a\"}", "expected `:` at line 1 column 18"},
      {"{\"activeSpaceId\":\"" + std::string(300, 'z') + "\x03\"}",
       "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 319"},
  };
  for (const auto& c : cases) {
    auto r = read_app_store_json(c.text);
    ASSERT_FALSE(r.ok()) << c.text;
    EXPECT_EQ(r.error(), c.error) << c.text;
  }
}

// A store whose memories fill more than the reader's pieces (a long list is
// read in pieces on several threads).
AppStore long_memory_store(int count) {
  AppStore store = app_store_default();
  for (int i = 0; i < count; ++i) {
    UserMemoryRecord m;
    m.id = "memory-" + std::to_string(i);
    m.content = "用户第" + std::to_string(i) + "条记录：周末喜欢\"露营\"，偏好 plan item " + std::to_string(i % 37);
    m.type = i % 3 ? "fact" : "preference";
    m.tags = {"露营", "tag" + std::to_string(i % 50)};
    m.source = Json{{"kind", "tool"}, {"n", i}};
    m.confidence = 0.75;
    m.created_at = 1700000000000 + i;
    m.status = "active";
    store.memories.push_back(std::move(m));
  }
  return store;
}

// The line and column a failure names for the value that ends before `end`.
std::string at_line_column(const std::string& text, size_t end) {
  const size_t line_start = text.rfind('\n', end - 1);
  const size_t line = 1 + static_cast<size_t>(std::count(text.begin(), text.begin() + static_cast<long>(end), '\n'));
  const size_t column = line_start == std::string::npos ? end : end - line_start - 1;
  return " at line " + std::to_string(line) + " column " + std::to_string(column);
}

TEST(StoreReaderPaths, LongListsReadInPiecesAsInOne) {
  const AppStore store = long_memory_store(30000);
  std::string text = serialize_app_store(store);
  ASSERT_GT(text.size(), size_t{12} << 20);
  auto read = read_app_store_json(text);
  ASSERT_TRUE(read.ok()) << read.error();
  EXPECT_EQ(*read, store);

  // An element holding a list laid out like the store's own elements: a cut
  // found there is no element's end, and the list is read in one piece.
  const std::string member = "\n      \"source\": {";
  const std::string lookalike = "\n      \"source\": [\n    {\n    },\n    {\n    }\n      ],\n      \"unknown\": {";
  std::string misleading;
  size_t lookalikes = 0;
  for (size_t from = 0;;) {
    const size_t at = text.find(member, from);
    misleading.append(text, from, at == std::string::npos ? std::string::npos : at - from);
    if (at == std::string::npos) break;
    misleading += lookalike;
    ++lookalikes;
    from = at + member.size();
  }
  ASSERT_EQ(lookalikes, 30000u);
  auto read_misleading = read_app_store_json(misleading);
  ASSERT_TRUE(read_misleading.ok()) << read_misleading.error();
  auto tree = parse_bounded_json(misleading);
  ASSERT_TRUE(tree.ok());
  auto from_tree = read_record_value<AppStore>(*tree);
  ASSERT_TRUE(from_tree.ok()) << from_tree.error();
  EXPECT_EQ(*read_misleading, *from_tree);

  // A failure in any piece, early, in the middle or at the end, and a list
  // cut short, are told as a reading in one piece tells them.
  for (int broken : {5, 15000, 29999}) {
    std::string bad = text;
    const std::string id = "\"id\": \"memory-" + std::to_string(broken) + "\"";
    const size_t at = bad.find(id);
    ASSERT_NE(at, std::string::npos);
    bad.replace(at, id.size(), "\"id\": 5");
    auto r = read_app_store_json(bad);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error(), "invalid type: integer `5`, expected a string" + at_line_column(bad, at + 7)) << broken;
  }
  std::string cut = text.substr(0, text.size() / 2);
  auto r = read_app_store_json(cut);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().substr(0, 9), "EOF while") << r.error();
}

}  // namespace
}  // namespace zarvo

#include "records/record.h"

#include <gtest/gtest.h>

#include "records/space_record.h"

namespace zarvo {
namespace {

enum class Flavor { kSweet, kSour, kBitter };
constexpr std::array<std::string_view, 3> variant_names(Flavor) { return {"sweet", "sour", "bitter"}; }

struct Inner {
  std::string key;
  std::string value;
  bool operator==(const Inner&) const = default;
  static constexpr std::string_view record_name = "Inner";
  static constexpr auto record_fields() { return std::tuple{field("key", &Inner::key), field("value", &Inner::value)}; }
};

// One of each member type the layer knows.
struct Sample {
  std::string id;
  std::optional<std::string> note;
  int64_t count = 0;
  std::optional<double> score;
  bool flag = false;
  std::vector<std::string> tags;
  std::vector<Inner> items;
  Json extra;
  std::optional<std::string> brand;
  std::vector<Inner> skus;
  Flavor flavor = Flavor::kSweet;
  std::optional<std::string> secret;
  bool operator==(const Sample&) const = default;
  static constexpr std::string_view record_name = "Sample";
  static constexpr auto record_fields() {
    return std::tuple{
        field("id", &Sample::id),
        field("note", &Sample::note),
        field("count", &Sample::count, kDefault),
        field("score", &Sample::score),
        field("flag", &Sample::flag, kDefault),
        field("tags", &Sample::tags, kDefault),
        field("items", &Sample::items, kDefault),
        field("extra", &Sample::extra),
        field("brand", &Sample::brand, kOmitUnset | kDefault),
        field("skus", &Sample::skus, kOmitEmpty | kDefault),
        field("flavor", &Sample::flavor, kDefault),
        field("secret", &Sample::secret, kSecret | kDefault),
    };
  }
};

struct AllDefault {
  std::string name = "n";
  int64_t size = 7;
  bool operator==(const AllDefault&) const = default;
  static constexpr std::string_view record_name = "AllDefault";
  static constexpr bool record_defaults = true;
  static constexpr auto record_fields() {
    return std::tuple{field("name", &AllDefault::name), field("size", &AllDefault::size, 0, "sizeBytes")};
  }
};

TEST(Record, TextFormKeepsTableOrderAndOmissions) {
  SpaceRecord s{"id1", "名", "1", "2"};
  EXPECT_EQ(record_text(s),
            "{\n  \"id\": \"id1\",\n  \"name\": \"名\",\n  \"createdAt\": \"1\",\n  \"updatedAt\": \"2\"\n}");
  EXPECT_EQ(json_compact_text(record_to_value(s)), R"({"createdAt":"1","id":"id1","name":"名","updatedAt":"2"})");
  EXPECT_EQ(record_entry_text(s, "space"),
            R"({"type":"space","id":"id1","name":"名","createdAt":"1","updatedAt":"2"})");

  Sample a;
  a.id = "x";
  a.score = 1.0;
  a.extra = Json::parse(R"({"z":1,"a":2})");
  std::string text = record_text(a);
  EXPECT_EQ(text.find("brand"), std::string::npos);
  EXPECT_EQ(text.find("skus"), std::string::npos);
  EXPECT_NE(text.find("\"note\": null"), std::string::npos);
  EXPECT_NE(text.find("\"score\": 1.0"), std::string::npos);
  EXPECT_NE(text.find("\"extra\": {\n    \"a\": 2,\n    \"z\": 1\n  }"), std::string::npos);
  a.brand = "";
  EXPECT_NE(record_text(a).find("\"brand\": \"\""), std::string::npos);
}

TEST(Record, RoundTripThroughTextAndValue) {
  Sample a;
  a.id = "x";
  a.note = "n";
  a.count = -5;
  a.tags = {"t1", "t2"};
  a.items = {{"k", "v"}};
  a.extra = Json::parse(R"({"deep":[1,{"b":null}]})");
  a.brand = "b";
  a.skus = {{"s", "1"}};
  a.flavor = Flavor::kBitter;
  auto back = read_record_text<Sample>(record_text(a));
  ASSERT_TRUE(back.ok()) << back.error();
  EXPECT_EQ(*back, a);
  auto from_value = read_record_value<Sample>(record_to_value(a));
  ASSERT_TRUE(from_value.ok()) << from_value.error();
  EXPECT_EQ(*from_value, a);
}

TEST(Record, ReaderErrorTexts) {
  struct Case {
    const char* text;
    const char* error;
  } cases[] = {
      {R"({"name":"a","createdAt":"1","updatedAt":"2"})", "missing field `id`"},
      {R"({"id":"a","id":"b"})", "duplicate field `id` at line 1 column 14"},
      {R"({"id":5})", "invalid type: integer `5`, expected a string at line 1 column 7"},
      {R"({"id":null})", "invalid type: null, expected a string at line 1 column 10"},
      {R"(["a","b"])", "invalid length 2, expected struct SpaceRecord with 5 elements"},
      {R"(["a","b","c","d",[],"f"])", "trailing characters"},
      {R"("x")", "invalid type: string \"x\", expected struct SpaceRecord at line 1 column 3"},
      {R"({"id":"a","name":"b","createdAt":"1","updatedAt":"2"} x)", "trailing characters"},
  };
  for (const auto& c : cases) {
    auto r = read_record_text<SpaceRecord>(c.text);
    ASSERT_FALSE(r.ok()) << c.text;
    EXPECT_EQ(r.error().substr(0, std::string(c.error).size()), c.error) << c.text << " -> " << r.error();
  }
}

TEST(Record, UnknownKeysAreSkippedButMustBeWellFormed) {
  auto ok = read_record_text<SpaceRecord>(
      R"({"id":"a","ID":[[[{"x":1}]]],"active_space_id":1,"name":"b","createdAt":"1","updatedAt":"2"})");
  ASSERT_TRUE(ok.ok()) << ok.error();
  EXPECT_EQ(ok->name, "b");
  EXPECT_FALSE(read_record_text<SpaceRecord>(R"({"id":"a","zz":[1,,2]})").ok());
  // A key with an escape that resolves to a field key is that field.
  auto esc = read_record_text<SpaceRecord>(R"({"\u0069d":"a","name":"b","createdAt":"1","updatedAt":"2"})");
  ASSERT_TRUE(esc.ok());
  EXPECT_EQ(esc->id, "a");
}

TEST(Record, IntegersAreStrict) {
  struct Case {
    const char* text;
    const char* error;
  } cases[] = {
      {R"({"id":"a","extra":1,"count":12.0})", "invalid type: floating point `12.0`, expected i64"},
      {R"({"id":"a","extra":1,"count":9223372036854775808})",
       "invalid value: integer `9223372036854775808`, expected i64"},
      {R"({"id":"a","extra":1,"count":"5"})", "invalid type: string \"5\", expected i64"},
      {R"({"id":"a","extra":1,"flavor":"Sweet"})",
       "unknown variant `Sweet`, expected one of `sweet`, `sour`, `bitter`"},
  };
  for (const auto& c : cases) {
    auto r = read_record_text<Sample>(c.text);
    ASSERT_FALSE(r.ok()) << c.text;
    EXPECT_EQ(r.error().substr(0, std::string(c.error).size()), c.error) << r.error();
  }
}

TEST(Record, DefaultsInObjectAndPositionalForms) {
  auto d = read_record_text<AllDefault>("{}");
  ASSERT_TRUE(d.ok());
  EXPECT_EQ(*d, AllDefault{});
  auto p = read_record_text<AllDefault>(R"(["m"])");
  ASSERT_TRUE(p.ok());
  EXPECT_EQ(p->name, "m");
  EXPECT_EQ(p->size, 7);
  auto alias = read_record_text<AllDefault>(R"({"sizeBytes":3})");
  ASSERT_TRUE(alias.ok());
  EXPECT_EQ(alias->size, 3);
  EXPECT_FALSE(read_record_text<AllDefault>(R"({"size":3,"sizeBytes":4})").ok());

  // Optional without default: unset when absent from an object, but needs its
  // place in the positional form.
  auto s = read_record_text<Sample>(R"({"id":"a"})");
  ASSERT_TRUE(s.ok()) << s.error();
  EXPECT_FALSE(s->note.has_value());
  EXPECT_TRUE(s->extra.is_null());
  auto short_array = read_record_text<Sample>(R"(["a"])");
  ASSERT_FALSE(short_array.ok());
  EXPECT_EQ(short_array.error().substr(0, 57), "invalid length 1, expected struct Sample with 12 elements");

  auto from_value = read_record_value<SpaceRecord>(Json::parse(R"(["a","b","c","d",[],"f"])"));
  ASSERT_FALSE(from_value.ok());
  EXPECT_EQ(from_value.error(), "invalid length 6, expected fewer elements in array");
  // A trailing member with a default may be left out of the positional form
  // (a space stored before it had its kept skills).
  auto older = read_record_text<SpaceRecord>(R"(["a","b","c","d"])");
  ASSERT_TRUE(older.ok()) << older.error();
  EXPECT_TRUE(older->kept_skills.empty());
}

TEST(Record, NestingBudget) {
  auto nested = [](int depth) {
    std::string text = R"({"id":"a","extra":)";
    for (int i = 0; i < depth; ++i) text += "[";
    for (int i = 0; i < depth; ++i) text += "]";
    return text + "}";
  };
  // The record's object takes one level: 126 more arrays fit, 127 do not.
  EXPECT_TRUE(read_record_text<Sample>(nested(126)).ok());
  auto deep = read_record_text<Sample>(nested(127));
  ASSERT_FALSE(deep.ok());
  EXPECT_EQ(deep.error().substr(0, 24), "recursion limit exceeded");
}

TEST(Record, SecretsAreProtectedInTextOnly) {
  Sample a;
  a.id = "x";
  a.secret = "hunter2";
  std::string text = record_text(a);
  EXPECT_EQ(text.find("hunter2"), std::string::npos);
  EXPECT_EQ(record_to_value(a)["secret"], "hunter2");
  auto back = read_record_text<Sample>(text);
  ASSERT_TRUE(back.ok());
  EXPECT_TRUE(is_protected_credential(*back->secret));
  restore_record_credentials(*back);
  EXPECT_EQ(back->secret, "hunter2");
  a.secret = "";
  EXPECT_NE(record_text(a).find("\"secret\": \"\""), std::string::npos);
}

}  // namespace
}  // namespace zarvo

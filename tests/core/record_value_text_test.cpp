// The value form written straight as text equals the text of the value form's
// tree, byte for byte, for every member type the record layer knows and the
// cases where the tree decides: omissions, unset and non-finite values,
// credentials, free JSON with a member order or a pre-written part, maps,
// tagged unions whose tag sorts first, between or last or shadows a field,
// and kinds whose keys repeat or must be escaped.
#include "records/record_value_text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "json/json_prewritten.h"
#include "records/collab_records.h"

namespace zarvo {
namespace {

enum class Tone { kCalm, kLoud };
constexpr std::array<std::string_view, 2> variant_names(Tone) { return {"calm", "loud"}; }

struct Part {
  std::string name;
  std::optional<int32_t> size;
  bool operator==(const Part&) const = default;
  static constexpr std::string_view record_name = "Part";
  static constexpr auto record_fields() { return std::tuple{field("name", &Part::name), field("size", &Part::size)}; }
};

// Declared out of key order, one member of each type.
struct Everything {
  std::string zed;
  std::optional<std::string> alpha;
  int64_t count = 0;
  uint64_t big = 0;
  int32_t small = 0;
  double ratio = 0;
  std::optional<double> maybe_ratio;
  bool flag = false;
  std::vector<std::string> tags;
  std::vector<Part> parts;
  std::optional<Part> part;
  Json extra;
  std::optional<Json> maybe_extra;
  std::optional<std::string> omitted_unset;
  std::vector<Part> omitted_empty;
  std::optional<std::vector<std::string>> omitted_empty_optional;
  Tone tone = Tone::kCalm;
  std::string token;
  Json headers;
  std::map<std::string, Part> named;
  std::map<std::string, Json> free_named;
  std::vector<double> numbers;
  std::vector<std::optional<int64_t>> holes;
  static constexpr std::string_view record_name = "Everything";
  static constexpr auto record_fields() {
    return std::tuple{
        field("zed", &Everything::zed),
        field("alpha", &Everything::alpha),
        field("count", &Everything::count),
        field("big", &Everything::big),
        field("small", &Everything::small),
        field("ratio", &Everything::ratio, kNullAsNan),
        field("maybeRatio", &Everything::maybe_ratio),
        field("flag", &Everything::flag),
        field("tags", &Everything::tags),
        field("parts", &Everything::parts),
        field("part", &Everything::part),
        field("extra", &Everything::extra),
        field("maybeExtra", &Everything::maybe_extra),
        field("omittedUnset", &Everything::omitted_unset, kOmitUnset),
        field("omittedEmpty", &Everything::omitted_empty, kOmitEmpty),
        field("omittedEmptyOptional", &Everything::omitted_empty_optional, kOmitEmpty),
        field("tone", &Everything::tone),
        field("token", &Everything::token, kSecret),
        field("headers", &Everything::headers, 0, {}, "authorization"),
        field("named", &Everything::named),
        field("freeNamed", &Everything::free_named),
        field("numbers", &Everything::numbers),
        field("holes", &Everything::holes),
        // Upper case sorts before lower case, "_" between them.
        field("Zed_", &Everything::zed),
    };
  }
};

struct Repeated {
  std::string first;
  std::string second;
  static constexpr std::string_view record_name = "Repeated";
  static constexpr auto record_fields() {
    return std::tuple{field("key", &Repeated::first), field("key", &Repeated::second)};
  }
};

// Keys that must be escaped where they are written.
struct OddKeys {
  std::string quoted;
  int64_t slashed = 0;
  std::string plain;
  static constexpr std::string_view record_name = "OddKeys";
  static constexpr auto record_fields() {
    return std::tuple{field("say \"hi\"", &OddKeys::quoted), field("back\\slash\n", &OddKeys::slashed),
                      field("plain", &OddKeys::plain)};
  }
};

struct Early {
  std::string zone;
  std::string area;
  static constexpr std::string_view record_name = "Early";
  static constexpr std::string_view record_variant_of = "Shape";
  static constexpr std::string_view variant_tag = "early";
  static constexpr auto record_fields() { return std::tuple{field("zone", &Early::zone), field("area", &Early::area)}; }
};
struct Shadow {
  std::string type;
  std::optional<std::string> note;
  static constexpr std::string_view record_name = "Shadow";
  static constexpr std::string_view record_variant_of = "Shape";
  static constexpr std::string_view variant_tag = "shadow";
  static constexpr auto record_fields() {
    return std::tuple{field("type", &Shadow::type), field("note", &Shadow::note, kOmitUnset)};
  }
};
struct Late {
  int64_t a = 0;
  static constexpr std::string_view record_name = "Late";
  static constexpr std::string_view record_variant_of = "Shape";
  static constexpr std::string_view variant_tag = "late";
  static constexpr auto record_fields() { return std::tuple{field("a", &Late::a)}; }
};
struct Bare {
  static constexpr std::string_view record_name = "Bare";
  static constexpr std::string_view record_variant_of = "Shape";
  static constexpr std::string_view variant_tag = "bare";
  static constexpr auto record_fields() { return std::tuple{}; }
};
struct Shape {
  std::variant<Early, Shadow, Late, Bare> body;
  static constexpr std::string_view union_name = "Shape";
  static constexpr std::string_view union_tag_key = "type";
};

struct Holder {
  std::vector<Shape> shapes;
  std::optional<Shape> shape;
  static constexpr std::string_view record_name = "Holder";
  static constexpr auto record_fields() {
    return std::tuple{field("shapes", &Holder::shapes), field("shape", &Holder::shape)};
  }
};

template <class T>
void expect_as_tree(const T& value) {
  EXPECT_EQ(value_text(value), json_compact_text(to_json_value(value)));
}

TEST(RecordValueText, EqualsTheTreesTextForEveryMemberType) {
  Everything blank;
  expect_as_tree(blank);

  Everything full;
  full.zed = "末尾 \"quoted\" \\ back\nline\ttab\x01\x1f/";
  full.alpha = "";
  full.count = std::numeric_limits<int64_t>::min();
  full.big = std::numeric_limits<uint64_t>::max();
  full.small = -7;
  full.ratio = std::numeric_limits<double>::quiet_NaN();
  full.maybe_ratio = -0.0;
  full.flag = true;
  full.tags = {"b", "a", ""};
  full.parts = {Part{"p", 3}, Part{"q", std::nullopt}};
  full.part = Part{"only", -1};
  full.extra = Json::parse(R"({"z":[1,2.5,-3,1e300,{"y":null,"x":true}],"a":"文"})");
  full.maybe_extra = Json(nullptr);
  full.omitted_unset = "kept";
  full.omitted_empty = {Part{"e", 1}};
  full.omitted_empty_optional = std::vector<std::string>{"x"};
  full.tone = Tone::kLoud;
  full.token = "sk-plain-secret";
  full.headers = Json{{"authorization", "Bearer abc"}, {"accept", "*/*"}};
  full.named = {{"b", Part{"two", 2}}, {"a", Part{"one", 1}}, {"", Part{}}};
  full.free_named = {{"k", Json::array({1, "x"})}, {"j", Json::object()}};
  full.numbers = {1.0, 0.1, 1e16, 2.5e-7, std::numeric_limits<double>::infinity(), 123456789.0};
  full.holes = {std::nullopt, 4, std::nullopt};
  expect_as_tree(full);
  // The value form keeps credentials plain.
  EXPECT_NE(value_text(full).find("sk-plain-secret"), std::string::npos);
  EXPECT_NE(value_text(full).find("Bearer abc"), std::string::npos);

  // Omitted once empty or unset again.
  full.omitted_unset.reset();
  full.omitted_empty.clear();
  full.omitted_empty_optional = std::vector<std::string>{};
  expect_as_tree(full);
  EXPECT_EQ(value_text(full).find("omitted"), std::string::npos);

  // Free JSON that carries a member order, or holds a pre-written part.
  std::array<std::string_view, 2> order{"z", "a"};
  full.extra = with_member_order(Json{{"a", 1}, {"z", 2}}, order);
  full.maybe_extra = Json{{"pre", prewritten_json_of_text(R"({"b":1,"a":[true]})")}};
  expect_as_tree(full);
  EXPECT_NE(value_text(full).find(R"("extra":{"z":2,"a":1})"), std::string::npos);
  EXPECT_NE(value_text(full).find(R"({"pre":{"b":1,"a":[true]}})"), std::string::npos);

  // A map whose keys include the member-order key is written as its tree.
  full.free_named = {{std::string(kMemberOrderKey), Json::binary({'a', 0})}, {"a", 1}, {"b", 2}};
  expect_as_tree(full);

  // Lists and optionals of records.
  expect_as_tree(std::vector<Everything>{blank, full});
  expect_as_tree(std::optional<Everything>{});
  expect_as_tree(std::optional<Everything>{full});
}

TEST(RecordValueText, OddKeysRepeatedKeysAndTaggedUnionsAsTheirTrees) {
  expect_as_tree(Repeated{"one", "two"});
  expect_as_tree(OddKeys{"q", 3, "p"});
  EXPECT_EQ(value_text(OddKeys{"q", 3, "p"}), R"({"back\\slash\n":3,"plain":"p","say \"hi\"":"q"})");

  Holder holder;
  expect_as_tree(holder);
  // The tag sorts after "area" and before "zone"; it shadows a field named
  // like it; it sorts last after "a"; it stands alone.
  holder.shapes = {Shape{Early{"z", "a"}}, Shape{Shadow{"mine", "n"}}, Shape{Shadow{"mine", std::nullopt}},
                   Shape{Late{5}}, Shape{Bare{}}};
  holder.shape = Shape{Early{}};
  expect_as_tree(holder);
  EXPECT_EQ(value_text(holder.shapes[0]), R"({"area":"a","type":"early","zone":"z"})");
  EXPECT_EQ(value_text(holder.shapes[1]), R"({"note":"n","type":"shadow"})");
  EXPECT_EQ(value_text(holder.shapes[4]), R"({"type":"bare"})");
}

TEST(RecordValueText, StoreRecordsAsTheirTrees) {
  CollabTaskRecord task;
  task.id = "t";
  task.metadata = Json{{"b", {1, 2}}, {"a", nullptr}};
  task.artifacts = {Json::object(), Json::array(), Json("x")};
  task.depends_on_task_ids = {"a", "b"};
  task.due_at = 9;
  expect_as_tree(task);
  ReviewDocketRecord docket;
  docket.id = "d";
  docket.options = {Json{{"id", "approve"}}};
  docket.expires_at = 0;
  expect_as_tree(docket);
  expect_as_tree(CollabSessionRecord{});
  expect_as_tree(CollabMemberRecord{.id = "m", .capabilities = {"x"}});
  expect_as_tree(CollabMailboxMessageRecord{.id = "msg", .read_at = 3});
  expect_as_tree(CollabProgressReportRecord{.id = "r", .blockers = {"b"}});
  std::vector<const CollabTaskRecord*> listed{&task, &task};
  std::string out;
  write_value_text_array(out, listed);
  EXPECT_EQ(out, json_compact_text(Json::array({record_to_value(task), record_to_value(task)})));
}

}  // namespace
}  // namespace zarvo

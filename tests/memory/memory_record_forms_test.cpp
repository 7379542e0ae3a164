// The memory and history records as JSON: required and defaulted keys, the
// integer rules of times, positional arrays, and keys written back.
#include <gtest/gtest.h>

#include "records/memory_records.h"

namespace zarvo {
namespace {

Json base_memory() {
  return Json{{"id", "m1"}, {"content", "c"}, {"type", "t"}, {"tags", Json::array()}, {"createdAt", 5}};
}

TEST(MemoryRecordForms, MemoryObjectsAcceptedOrRejected) {
  struct Case {
    const char* name;
    Json patch;  // merged into the base object; null members are set to null
    std::vector<std::string> removed;
    bool ok;
  };
  const std::vector<Case> cases = {
      {"minimal", Json::object(), {}, true},
      {"null entities", Json{{"entities", nullptr}}, {}, false},
      {"null tags", Json{{"tags", nullptr}}, {}, false},
      {"missing entities", Json::object(), {"entities"}, true},
      {"missing tags", Json::object(), {"tags"}, false},
      {"missing createdAt", Json::object(), {"createdAt"}, false},
      {"createdAt text", Json{{"createdAt", "5"}}, {}, false},
      {"createdAt fraction", Json{{"createdAt", 5.0}}, {}, false},
      {"createdAt too large", Json{{"createdAt", 9223372036854775808ull}}, {}, false},
      {"createdAt negative", Json{{"createdAt", -3}}, {}, true},
      {"integer confidence", Json{{"confidence", 1}}, {}, true},
      {"text confidence", Json{{"confidence", "0.5"}}, {}, false},
      {"extra key", Json{{"memory_type", "x"}}, {}, true},
      {"string source", Json{{"source", "here"}}, {}, true},
      {"null status", Json{{"status", nullptr}}, {}, true},
  };
  for (const auto& c : cases) {
    Json value = base_memory();
    for (auto& [k, v] : c.patch.items()) value[k] = v;
    for (const auto& k : c.removed) value.erase(k);
    EXPECT_EQ(read_record_value<UserMemoryRecord>(value).ok(), c.ok) << c.name;
  }
}

TEST(MemoryRecordForms, MinimalMemoryWritesAllKeysAndExtraKeysAreDropped) {
  Json value = base_memory();
  value["snake_key"] = 1;
  value["confidence"] = 1;
  auto read = read_record_value<UserMemoryRecord>(value);
  ASSERT_TRUE(read.ok());
  EXPECT_EQ(read.value().confidence, 1.0);
  Json written = record_to_value(read.value());
  EXPECT_EQ(written.size(), 21u);
  EXPECT_FALSE(written.contains("snake_key"));
  EXPECT_EQ(written["entities"], Json::array());
  size_t nulls = 0;
  for (auto& [k, v] : written.items()) nulls += v.is_null();
  EXPECT_EQ(nulls, 14u);  // the 15 unset optionals less confidence, given here
  auto again = read_record_text<UserMemoryRecord>(record_text(read.value()));
  ASSERT_TRUE(again.ok());
  EXPECT_EQ(again.value(), read.value());
}

TEST(MemoryRecordForms, PositionalMemoriesNeedAllTwentyOneElements) {
  Json full = Json::array({"m1", "c", "t", Json::array(), Json::array()});
  for (int i = 5; i < 21; ++i) full.push_back(nullptr);
  full[11] = 5;
  EXPECT_TRUE(read_record_value<UserMemoryRecord>(full).ok());
  Json shorter = full;
  shorter.erase(20);
  EXPECT_FALSE(read_record_value<UserMemoryRecord>(shorter).ok());
  Json longer = full;
  longer.push_back(nullptr);
  EXPECT_FALSE(read_record_value<UserMemoryRecord>(longer).ok());
}

TEST(MemoryRecordForms, HistoryEntries) {
  const Json base{{"id", "h"}, {"memoryId", "m"}, {"originId", "m"}, {"action", "create"}, {"timestamp", 3}};
  auto read = read_record_value<MemoryHistoryRecord>(base);
  ASSERT_TRUE(read.ok());
  Json written = record_to_value(read.value());
  for (const char* key : {"reason", "before", "after", "archivedMemoryId"}) EXPECT_TRUE(written[key].is_null()) << key;

  for (const Json& timestamp : {Json(nullptr), Json(3.5), Json("3")}) {
    Json bad = base;
    if (timestamp.is_null()) bad.erase("timestamp");
    else bad["timestamp"] = timestamp;
    EXPECT_FALSE(read_record_value<MemoryHistoryRecord>(bad).ok()) << timestamp.dump();
  }
  Json with_null_before = base;
  with_null_before["before"] = nullptr;
  EXPECT_EQ(read_record_value<MemoryHistoryRecord>(with_null_before).value(), read.value());

  Json positional = Json::array({"h", "m", "m", "create", nullptr, 3, nullptr, nullptr, nullptr});
  auto from_array = read_record_value<MemoryHistoryRecord>(positional);
  ASSERT_TRUE(from_array.ok());
  EXPECT_EQ(from_array.value(), read.value());
  positional.erase(8);
  EXPECT_FALSE(read_record_value<MemoryHistoryRecord>(positional).ok());
}

}  // namespace
}  // namespace zarvo

// Archive profiles and samples through their channel bodies on a real state:
// payload reading, replaced and kept fields, the excerpt, the featured mark,
// orders, the cascade of a profile's deletion and the sample-created event.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app_state/app_store.h"
#include "app_state/store_access.h"
#include "commands/workspace_data/workspace_data_channels.h"
#include "support/recording_sink.h"
#include "support/temp_env.h"
#include "support/test_app_state.h"
#include "workspace_data/store_fixture.h"
#include "workspace/archive_samples.h"

namespace zarvo {
namespace {

class Archives : public testing::StoreFixture {
 protected:
  void set_times(const std::string& id, int64_t updated_at) {
    ASSERT_TRUE(edit_store(*state, [&](AppStore& s) {
      for (auto& p : s.archive_profiles)
        if (p.id == id) p.updated_at = updated_at;
      for (auto& x : s.archive_samples)
        if (x.id == id) x.created_at = updated_at;
      return true;
    }));
  }

  testing::ScopedRecordingSink sink;
};

TEST(ArchiveExcerpt, FirstHundredSixtyCharactersTrimmed) {
  std::string two_hundred;
  for (int i = 0; i < 200; ++i) two_hundred += "字";
  std::string hundred_sixty;
  for (int i = 0; i < 160; ++i) hundred_sixty += "字";
  std::string space_at_160 = std::string(159, 'a') + " tail";
  struct Case {
    std::string content;
    std::optional<std::string> excerpt;
  };
  const Case cases[] = {
      {two_hundred, hundred_sixty},           // characters, not bytes
      {space_at_160, std::string(159, 'a')},  // the 160th is a space: one fewer
      {"   ", std::nullopt},
      {"", std::nullopt},
      {"  short \n", "short"},
      {"\u3000x\u3000", "x"},
  };
  for (const Case& c : cases) EXPECT_EQ(archive_excerpt(c.content), c.excerpt) << c.content;
}

TEST_F(Archives, ProfilesCreateUpdateListAndDelete) {
  for (const Json& empty : {Json(), Json("name"), Json::object()}) {
    Json p = ok(archives_create(*state, empty));
    EXPECT_EQ(p["name"], "未命名档案");
    for (const char* key : {"platform", "goal", "domain", "audience"}) EXPECT_TRUE(p[key].is_null()) << key;
    EXPECT_EQ(p["toneTags"], Json::array());
    EXPECT_TRUE(p["createdAt"].is_number_integer());
    EXPECT_EQ(p["createdAt"], p["updatedAt"]);
    EXPECT_EQ(p.size(), 9u);
  }
  Json first = ok(archives_create(
      *state,
      Json{{"name", " Brand "}, {"platform", "x"}, {"goal", "g"}, {"toneTags", {" calm ", "", 3, "bold", "bold"}}}));
  EXPECT_EQ(first["name"], "Brand");
  EXPECT_EQ(first["toneTags"], (Json{"calm", "bold", "bold"}));
  // Profiles made at once never share an id.
  std::vector<std::string> ids;
  for (const Json& p : ok(archives_list(*state, Json()))) ids.push_back(p["id"]);
  std::sort(ids.begin(), ids.end());
  EXPECT_EQ(std::adjacent_find(ids.begin(), ids.end()), ids.end());

  std::string id = first["id"];
  Json named = ok(archives_update(*state, Json{{"id", id}, {"name", "Renamed"}}));
  EXPECT_EQ(named["success"], true);
  EXPECT_EQ(named["profile"]["name"], "Renamed");
  EXPECT_TRUE(named["profile"]["platform"].is_null());  // the update carries the whole profile
  EXPECT_EQ(named["profile"]["toneTags"], Json::array());
  EXPECT_EQ(named["profile"]["createdAt"], first["createdAt"]);
  EXPECT_EQ(ok(archives_update(*state, Json{{"id", id}}))["profile"]["name"], "Renamed");
  for (const Json& missing : {Json{{"id", "  "}}, Json::object(), Json(id)})
    EXPECT_EQ(ok(archives_update(*state, missing)), (Json{{"success", false}, {"error", "档案不存在"}}));

  // The latest update first.
  set_times(id, 1);
  std::string other = ok(archives_list(*state, Json()))[0]["id"];
  set_times(other, 0);
  ok(archives_update(*state, Json{{"id", other}}));
  EXPECT_EQ(ok(archives_list(*state, Json()))[0]["id"], other);
  EXPECT_EQ(ok(archives_list(*state, Json())).back()["id"], id);

  // Deleting a profile takes its samples; an object payload deletes the empty id.
  ok(archives_samples_create(*state, Json{{"profileId", id}}));
  ok(archives_samples_create(*state, Json::object()));
  EXPECT_EQ(ok(archives_delete(*state, Json{{"id", id}})), (Json{{"success", true}}));
  EXPECT_EQ(store().archive_profiles.size(), 4u);
  ASSERT_EQ(store().archive_samples.size(), 1u);
  EXPECT_EQ(store().archive_samples[0].profile_id, id);
  EXPECT_EQ(ok(archives_delete(*state, Json(" " + id + " "))), (Json{{"success", true}}));
  EXPECT_EQ(store().archive_profiles.size(), 3u);
  EXPECT_TRUE(store().archive_samples.empty());
}

TEST_F(Archives, SamplesCreateWithEventFlagsTagsAndExcerpt) {
  Json sample = ok(archives_samples_create(*state, Json{{"profileId", "p1"},
                                                        {"title", " T "},
                                                        {"content", "  body  "},
                                                        {"tags", {" a ", "", "a", "a", 7}},
                                                        {"images", {"x.png"}},
                                                        {"excerpt", "ignored"},
                                                        {"sourceUrl", "https://example.test/1"},
                                                        {"isFeatured", true}}));
  EXPECT_EQ(sample.size(), 12u);
  EXPECT_EQ(sample["title"], "T");
  EXPECT_EQ(sample["content"], "body");
  EXPECT_EQ(sample["excerpt"], "body");
  EXPECT_EQ(sample["tags"], (Json{" a ", "", "a", "a"}));
  EXPECT_EQ(sample["images"], Json::array());
  EXPECT_EQ(sample["isFeatured"], 1);
  EXPECT_TRUE(sample["isFeatured"].is_number_integer());
  auto events = sink->named("archives:sample-created");
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].payload(), (Json{{"profileId", "p1"}}));

  for (const Json& not_true : {Json("true"), Json(1), Json(false)})
    EXPECT_EQ(ok(archives_samples_create(*state, Json{{"profileId", "p1"}, {"isFeatured", not_true}}))["isFeatured"],
              0);
  Json blank = ok(archives_samples_create(*state, Json{{"content", "   "}}));
  EXPECT_EQ(blank["content"], "");
  EXPECT_TRUE(blank["excerpt"].is_null());
  EXPECT_EQ(blank["profileId"], "");
  EXPECT_EQ(sink->named("archives:sample-created").back().payload(), (Json{{"profileId", ""}}));
  // The samples without a profile are listed for a blank or non-string payload.
  for (const Json& payload : {Json(" "), Json(3), Json{{"profileId", "p1"}}})
    EXPECT_EQ(ok(archives_samples_list(*state, payload)).size(), 1u) << payload.dump();

  // No event for a failed create.
  sink->clear();
  state->store->mark_broken();
  auto refused = archives_samples_create(*state, Json{{"profileId", "p1"}});
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error(), "状态锁已损坏");
  EXPECT_TRUE(sink->named("archives:sample-created").empty());
}

TEST_F(Archives, SampleUpdateReplacesMovesAndKeepsTheSource) {
  std::string id = ok(archives_samples_create(*state, Json{{"profileId", "p1"},
                                                           {"content", "text"},
                                                           {"platform", "x"},
                                                           {"sourceUrl", "https://example.test/1"},
                                                           {"isFeatured", true}}))["id"];
  ASSERT_TRUE(edit_store(*state, [&](AppStore& s) {
    s.archive_samples[0].images = {"legacy.png"};
    return true;
  }));
  Json moved =
      ok(archives_samples_update(*state, Json{{"id", id}, {"profileId", "p2"}, {"sourceUrl", "https://other"}}));
  ASSERT_EQ(moved["success"], true);
  EXPECT_EQ(moved["sample"]["profileId"], "p2");
  EXPECT_EQ(moved["sample"]["content"], "");
  EXPECT_TRUE(moved["sample"]["excerpt"].is_null());
  EXPECT_TRUE(moved["sample"]["platform"].is_null());
  EXPECT_EQ(moved["sample"]["isFeatured"], 0);
  EXPECT_EQ(moved["sample"]["sourceUrl"], "https://example.test/1");
  EXPECT_EQ(moved["sample"]["images"], (Json{"legacy.png"}));
  EXPECT_TRUE(ok(archives_samples_list(*state, Json("p1"))).empty());
  EXPECT_EQ(ok(archives_samples_list(*state, Json("p2"))).size(), 1u);
  EXPECT_EQ(ok(archives_samples_update(*state, Json{{"id", id}}))["sample"]["profileId"], "p2");
  EXPECT_EQ(ok(archives_samples_update(*state, Json{{"id", "none"}})),
            (Json{{"success", false}, {"error", "样本不存在"}}));
  EXPECT_TRUE(sink->named("archives:sample-created").size() == 1u);

  // Newest first; equal times keep list order.
  std::string second = ok(archives_samples_create(*state, Json{{"profileId", "p2"}}))["id"];
  std::string third = ok(archives_samples_create(*state, Json{{"profileId", "p2"}}))["id"];
  set_times(id, 5);
  set_times(second, 5);
  set_times(third, 9);
  std::vector<std::string> order;
  for (const Json& s : ok(archives_samples_list(*state, Json("p2")))) order.push_back(s["id"]);
  EXPECT_EQ(order, (std::vector<std::string>{third, id, second}));

  EXPECT_EQ(ok(archives_samples_delete(*state, Json{{"id", id}})), (Json{{"success", true}}));
  EXPECT_EQ(store().archive_samples.size(), 3u);
  EXPECT_EQ(ok(archives_samples_delete(*state, Json(id))), (Json{{"success", true}}));
  EXPECT_EQ(store().archive_samples.size(), 2u);
}

TEST(ArchiveRecords, StoredFormsAreReadStrictly) {
  const std::string sample_prefix = R"({"id":"s","profileId":"p","tags":[],"images":[],"createdAt":1,"isFeatured":)";
  EXPECT_TRUE(read_record_text<ArchiveSampleRecord>(sample_prefix + "1}").ok());
  EXPECT_FALSE(read_record_text<ArchiveSampleRecord>(sample_prefix + "true}").ok());
  EXPECT_FALSE(
      read_record_text<ArchiveProfileRecord>(R"({"id":"p","name":"n","toneTags":[],"createdAt":"1","updatedAt":1})")
          .ok());
  EXPECT_FALSE(read_record_text<ArchiveProfileRecord>(R"({"id":"p","name":"n","createdAt":1,"updatedAt":1})").ok());
  auto profile = read_record_text<ArchiveProfileRecord>(
      R"({"id":"p","name":"n","platform":null,"toneTags":[],"createdAt":1,"updatedAt":1})");
  ASSERT_TRUE(profile.ok());
  EXPECT_FALSE(profile->platform.has_value());
}

}  // namespace
}  // namespace zarvo

// Reading an account's post files into samples: the limit before the sort,
// the field aliases, the counts and the order.
#include "profile_learning/account_post_samples.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "learning_fixture.h"

namespace zarvo {
namespace {

using testing::AccountFolder;
using testing::post_name;

TEST(AccountPostSamples, TakesTheFirst240FilesByNameThenSortsByLikes) {
  AccountFolder account;
  for (int i = 0; i < 300; ++i)
    account.write_post(post_name(i), Json{{"platformPostId", "p" + std::to_string(i)},
                                          {"title", "标题" + std::to_string(i)},
                                          {"stats", {{"likes", i}}}});
  std::vector<AccountPostSample> samples = read_account_post_samples(account.held(), 240);
  ASSERT_EQ(samples.size(), 240u);
  // post-000 … post-239 are taken, whatever order the folder lists them in.
  EXPECT_EQ(samples.front().id, "p239");
  EXPECT_EQ(samples.back().id, "p0");
  // The same files every time.
  EXPECT_EQ(read_account_post_samples(account.held(), 240), samples);
}

TEST(AccountPostSamples, UnusableFilesDoNotCountTowardTheLimit) {
  AccountFolder account;
  for (int i = 0; i < 10; ++i) account.write_text("posts/a-broken-" + std::to_string(i) + ".json", "{not json");
  account.write_text("posts/b-upper.JSON", R"({"id": "upper"})");
  account.write_text("posts/b-notes.txt", R"({"id": "text"})");
  std::filesystem::create_directories(account.path() / "posts" / "b-folder.json");
  for (int i = 0; i < 240; ++i) account.write_post(post_name(i), Json{{"id", "v" + std::to_string(i)}});
  std::vector<AccountPostSample> samples = read_account_post_samples(account.held(), 240);
  ASSERT_EQ(samples.size(), 240u);
  for (const AccountPostSample& sample : samples) EXPECT_EQ(sample.id.substr(0, 1), "v");
}

// A folder read again after its files changed gives what a first read of it
// gives: rewritten in place with the same size (within one time stamp tick),
// replaced, removed, broken, or a new file that sorts first.
TEST(AccountPostSamples, ReadsAgainWhatChangedSinceTheLastRead) {
  AccountFolder account;
  auto post = [](const std::string& id, int likes) {
    return Json{{"platformPostId", id}, {"title", "标题 " + id}, {"stats", {{"likes", likes}}}};
  };
  for (int i = 1; i <= 6; ++i) account.write_post(post_name(i), post("p" + std::to_string(i), i));
  auto ids = [&] {
    std::vector<std::string> out;
    for (const AccountPostSample& sample : read_account_post_samples(account.held(), 3)) out.push_back(sample.id);
    return out;
  };
  EXPECT_EQ(ids(), (std::vector<std::string>{"p3", "p2", "p1"}));
  struct Step {
    const char* change;
    std::function<void()> make;
    std::vector<std::string> expected;
  };
  const std::vector<Step> steps{
      {"rewritten in place, same size", [&] { account.write_post(post_name(2), post("q2", 9)); }, {"q2", "p3", "p1"}},
      {"replaced by a new file",
       [&] {
         account.write_post("tmp.part", post("r3", 0));
         std::filesystem::rename(account.path() / "posts" / "tmp.part", account.path() / "posts" / post_name(3));
       },
       {"q2", "p1", "r3"}},
      {"broken", [&] { account.write_text("posts/" + post_name(1), "{not json"); }, {"q2", "p4", "r3"}},
      {"removed", [&] { std::filesystem::remove(account.path() / "posts" / post_name(2)); }, {"p5", "p4", "r3"}},
      {"a new first name", [&] { account.write_post(post_name(0), post("n0", 7)); }, {"n0", "p4", "r3"}},
      // A link is never read, whatever it leads to.
      {"a link in place of a post, its target rewritten in place",
       [&] {
         account.write_post("../elsewhere.json", post("l1", 8));
         std::filesystem::remove(account.path() / "posts" / post_name(0));
         std::filesystem::create_symlink(account.path() / "elsewhere.json", account.path() / "posts" / post_name(0));
         (void)ids();
         account.write_post("../elsewhere.json", post("l2", 8));
       },
       {"p5", "p4", "r3"}},
  };
  for (const Step& step : steps) {
    step.make();
    EXPECT_EQ(ids(), step.expected) << step.change;
  }
}

// What the agent's commands leave among the posts gives the learner nothing
// of the person's and holds it up nowhere: a link to a file of theirs, a link
// to a folder of theirs, a pipe and a huge sparse file are no samples, read
// first and again once the folder is watched; the plain posts still are.
TEST(AccountPostSamples, ALinkAPipeOrAHugeFileAmongThePostsIsNoSample) {
  AccountFolder account;
  const std::filesystem::path person = account.env().home() / "Private";
  std::filesystem::create_directories(person / "notes");
  std::ofstream(person / "key.json") << R"({"id": "MARK-key", "title": "the person's key"})";
  std::ofstream(person / "notes" / "a.json") << R"({"id": "MARK-notes"})";
  for (int i = 0; i < 3; ++i) account.write_post(post_name(i), Json{{"id", "plain" + std::to_string(i)}});
  const std::filesystem::path posts = account.path() / "posts";
  std::filesystem::create_symlink(person / "key.json", posts / "a-link.json");
  std::filesystem::create_directory_symlink(person / "notes", posts / "a-folder-link.json");
  ASSERT_EQ(::mkfifo((posts / "a-pipe.json").c_str(), 0600), 0);
  std::ofstream(posts / "a-huge.json").close();
  ASSERT_EQ(::truncate((posts / "a-huge.json").c_str(), off_t{128} << 20), 0);
  for (int round = 0; round < 2; ++round) {
    std::vector<std::string> ids;
    for (const AccountPostSample& sample : read_account_post_samples(account.held(), 240)) ids.push_back(sample.id);
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(ids, (std::vector<std::string>{"plain0", "plain1", "plain2"})) << "round " << round;
  }
}

TEST(AccountPostSamples, ManyUnusableFilesBeforeThePostsStillLeaveThemTaken) {
  AccountFolder account;
  for (int i = 0; i < 150; ++i) account.write_text("posts/a-" + post_name(i), "{not json");
  for (int i = 0; i < 5; ++i) account.write_post(post_name(i), Json{{"id", "v" + std::to_string(i)}});
  std::vector<AccountPostSample> samples = read_account_post_samples(account.held(), 3);
  ASSERT_EQ(samples.size(), 3u);
  // Equal counts and titles keep the name order.
  EXPECT_EQ(samples[0].id, "v0");
  EXPECT_EQ(samples[2].id, "v2");
}

TEST(AccountPostSamples, NoPostsFolderGivesNoSamples) {
  AccountFolder account;
  std::filesystem::remove_all(account.path() / "posts");
  EXPECT_TRUE(read_account_post_samples(account.held(), 240).empty());
}

TEST(AccountPostSamples, FieldsFollowTheirAliasesAndFallbacks) {
  struct Case {
    const char* name;
    Json post;
    AccountPostSample expected;
  };
  auto sample = [](auto&& fill) {
    AccountPostSample s;
    s.kind = "post";
    fill(s);
    return s;
  };
  std::vector<Case> cases{
      {"noteId after a blank platformPostId", Json{{"platformPostId", "  "}, {"noteId", " N "}},
       sample([](AccountPostSample& s) { s.id = "N"; })},
      {"url alone is id and url", Json{{"url", "https://x.test/1"}},
       sample([](AccountPostSample& s) { s.id = s.url = "https://x.test/1"; })},
      {"body and transcript", Json{{"content", " A "}, {"transcript", " B "}},
       sample([](AccountPostSample& s) { s.content = "A\n\n视频转录：\nB"; })},
      {"transcript alone", Json{{"transcript", "B"}},
       sample([](AccountPostSample& s) { s.content = "视频转录：\nB"; })},
      {"text after a blank content", Json{{"content", " "}, {"text", "T"}, {"description", "D"}},
       sample([](AccountPostSample& s) { s.content = "T"; })},
      {"media array makes the kind", Json{{"media", Json::array({Json::object(), Json::object()})}},
       sample([](AccountPostSample& s) {
         s.kind = "media";
         s.media_count = 2;
       })},
      {"empty media array", Json{{"media", Json::array()}}, sample([](AccountPostSample&) {})},
      {"type when kind is absent", Json{{"type", "short_video"}, {"publishedAt", " 2024-01-01 "}},
       sample([](AccountPostSample& s) {
         s.kind = "short_video";
         s.published_at = "2024-01-01";
       })},
      {"tags keep non-blank texts", Json{{"tags", Json::array({"a", "  ", 3, " b "})}},
       sample([](AccountPostSample& s) {
         s.tags = {"a", "b"};
       })},
      {"counts from texts and numbers",
       Json{{"stats",
             {{"likes", "1,234"},
              {"collects", 5},
              {"favorites", 9},
              {"comments", 2.0},
              {"shares", "-3"},
              {"views", "1.2万"}}}},
       sample([](AccountPostSample& s) {
         s.stats = {1234, 9, 0, -3, 0};
       })},
      {"counts out of range, signed and odd",
       Json{{"stats",
             {{"likes", 18446744073709551615ull},
              {"collects", -7},
              {"comments", " 5"},
              {"shares", "+4"},
              {"views", true}}}},
       // collects is the larger of "collects" and the absent "favorites" (0).
       sample([](AccountPostSample& s) {
         s.stats = {0, 0, 0, 4, 0};
       })},
      {"top-level counts are not read", Json{{"likes", 5}}, sample([](AccountPostSample&) {})},
      {"a value that is no object", Json::array({1, 2}), sample([](AccountPostSample&) {})},
  };
  for (const Case& c : cases) EXPECT_EQ(account_post_sample_from_value(c.post), c.expected) << c.name;
}

TEST(AccountPostSamples, EqualCountsOrderByTitleBytesThenListing) {
  AccountFolder account;
  account.write_post("a.json", Json{{"id", "1"}, {"title", "b"}, {"stats", {{"likes", 5}, {"collects", 1}}}});
  account.write_post("b.json", Json{{"id", "2"}, {"title", "a"}, {"stats", {{"likes", 5}, {"collects", 1}}}});
  account.write_post("c.json", Json{{"id", "3"}, {"title", "a"}, {"stats", {{"likes", 5}, {"collects", 1}}}});
  account.write_post("d.json", Json{{"id", "4"}, {"title", "z"}, {"stats", {{"likes", 5}, {"collects", 2}}}});
  account.write_post("e.json", Json{{"id", "5"}, {"title", "ab"}, {"stats", {{"likes", 5}, {"collects", 1}}}});
  std::vector<std::string> ids;
  for (const AccountPostSample& s : read_account_post_samples(account.held(), 240)) ids.push_back(s.id);
  EXPECT_EQ(ids, (std::vector<std::string>{"4", "2", "3", "5", "1"}));
}

TEST(AccountPostSamples, CompletenessCountsCharactersNotBytes) {
  AccountPostSample sample;
  sample.title = "标题";
  sample.content = "一二三四五六七八九十";
  EXPECT_TRUE(sample_is_complete(sample));
  sample.content = "一二三四五六七八九";
  EXPECT_FALSE(sample_is_complete(sample));
}

TEST(AccountPostSamples, StatsJsonHasTheFiveCounts) {
  EXPECT_EQ(json_compact_text(write_post_stats_json({1, 2, 3, 4, 5})),
            R"({"collects":2,"comments":3,"likes":1,"shares":4,"views":5})");
}

}  // namespace
}  // namespace zarvo

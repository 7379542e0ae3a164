// Author ids, platforms and the author folder's files of a note import.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "knowledge/knowledge_author_plan.h"

namespace zarvo {
namespace {

std::string repeat(std::string_view text, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += text;
  return out;
}

TEST(KnowledgeAuthorPlan, IdsFromIdentityKeys) {
  // Expected digits from an independent SipHash-1-3 (zero keys) over the
  // key's bytes and 0xFF.
  struct Case {
    std::string key;
    std::string id;
  } cases[] = {
      {"xiaohongshu.com:5f1a", "author-xiaohongshu-com-5f1a-468b8b0ebbcfd78b"},
      {"web:小明", "author-web-小明-2c388581d453ad08"},
      {"https://space.bilibili.com/12345", "author-https-space-bilibili-com-12345-034d6c9fc28ec7fe"},
      // The key part is cut to 48 characters, not bytes.
      {"https://youtu.be/" + repeat("长", 60), "author-https-youtu-be-" + repeat("长", 33) + "-a0d8bf5e3f63aca6"},
  };
  for (const auto& c : cases) EXPECT_EQ(knowledge_author_id_from_key(c.key), c.id) << c.key;
}

TEST(KnowledgeAuthorPlan, PlatformsByDomain) {
  struct Case {
    const char* domain;
    const char* profile_url;
    const char* platform;
  } cases[] = {
      {"xiaohongshu.com", "", "xiaohongshu"},
      {"www.douyin.com", "", "douyin"},
      {"", "https://WWW.Bilibili.COM/video", "bilibili"},
      {"live.kuaishou.com", "", "kuaishou"},
      {"kwaixiaodian.com", "", "kuaishou"},
      {"tiktok.com", "", "tiktok"},
      {"old.reddit.com", "", "reddit"},
      {"twitter.com", "", "x"},
      {"x.com", "", "x"},
      {"dropbox.com", "", "x"},  // a plain substring test
      {"instagram.com", "", "instagram"},
      {"", "https://youtu.be/abc", "youtube"},
      {"m.youtube.com", "", "youtube"},
      {"mp.weixin.qq.com", "", "wechat"},
      {"weixin.qq.com", "", "web"},
      {"www.zhihu.com", "", "zhihu"},
      {"example.org", "https://example.org/u", "web"},
      {"", "", "web"},
      // The earlier row wins, wherever its domain stands.
      {"www.douyin.com", "https://www.xiaohongshu.com/user/1", "xiaohongshu"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(knowledge_author_platform(c.domain, c.profile_url), c.platform) << c.domain << " " << c.profile_url;
}

KnowledgeEntryIngestRequest entry() { return KnowledgeEntryIngestRequest{}; }

TEST(KnowledgeAuthorPlan, ResolvingTheAuthor) {
  for (const char* name : {"", "   ", " 未知 ", "原文链接", "手动导入", "文本摘录"})
    EXPECT_FALSE(resolve_knowledge_author(entry(), "webpage", name, std::nullopt)) << name;
  EXPECT_TRUE(names_knowledge_author(" 未知的人 "));

  // An explicit id is used file-safe and without prefix.
  auto with_id = entry();
  with_id.content.author_id = "  u123 ";
  with_id.content.author_platform_user_id = "p9";
  auto facts = resolve_knowledge_author(with_id, "xhs-note", "A", std::string("xiaohongshu.com"));
  ASSERT_TRUE(facts);
  EXPECT_EQ(facts->id, "u123");
  EXPECT_EQ(facts->platform, "xiaohongshu");
  EXPECT_EQ(facts->platform_user_id, "p9");

  // Platform user id: domain ":" id.
  auto with_user = entry();
  with_user.content.author_platform_user_id = " 5f1a ";
  with_user.content.author_url = "https://www.xiaohongshu.com/user/profile/5f1a";
  facts = resolve_knowledge_author(with_user, "xhs-note", "A", std::string("xiaohongshu.com"));
  EXPECT_EQ(facts->id, "author-xiaohongshu-com-5f1a-468b8b0ebbcfd78b");
  EXPECT_EQ(facts->profile_url, "https://www.xiaohongshu.com/user/profile/5f1a");

  // Nothing known: "web:" and the name; the platform is "web".
  facts = resolve_knowledge_author(entry(), "text-note", "小明", std::nullopt);
  EXPECT_EQ(facts->id, "author-web-小明-2c388581d453ad08");
  EXPECT_EQ(facts->platform, "web");
  EXPECT_FALSE(facts->profile_url);

  // A blogger capture without author addresses takes the source's link as
  // the profile; any other kind ignores it.
  auto blogger = entry();
  blogger.source.source_link = " ";
  blogger.source.source_url = " https://space.bilibili.com/12345 ";
  facts = resolve_knowledge_author(blogger, "xhs-blogger", "小明", std::nullopt);
  EXPECT_EQ(facts->profile_url, "https://space.bilibili.com/12345");
  EXPECT_EQ(facts->id, "author-https-space-bilibili-com-12345-034d6c9fc28ec7fe");
  EXPECT_EQ(facts->platform, "bilibili");
  facts = resolve_knowledge_author(blogger, "xhs-note", "小明", std::nullopt);
  EXPECT_EQ(facts->id, "author-web-小明-2c388581d453ad08");
}

TEST(KnowledgeAuthorPlan, FilesAccumulateAcrossImports) {
  auto first = entry();
  first.content.author_id = "u1";
  first.content.author_avatar_url = " https://img/a.png ";
  first.content.author_description = "写字的人";
  const std::optional<std::string> domain = std::string("www.zhihu.com");
  auto facts = *resolve_knowledge_author(first, "zhihu-answer", "Ann", domain);

  auto one =
      build_knowledge_author_files(facts, first, "zhihu-answer", "n1", "Ann", domain, "100", Json(nullptr), "150");
  std::vector<std::string> keys;
  for (auto it = one.meta.begin(); it != one.meta.end(); ++it) keys.push_back(it.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"avatarUrl", "createdAt", "description", "firstSeenAt", "handle", "id",
                                            "latestNoteAt", "linkedNoteIds", "name", "noteCount", "platform",
                                            "platformUserId", "profileUrl", "sourceDomain", "type", "updatedAt"}));
  EXPECT_EQ(one.meta["type"], "knowledge-author");
  EXPECT_EQ(one.meta["handle"], "Ann");
  EXPECT_EQ(one.meta["platform"], "zhihu");
  EXPECT_EQ(one.meta["avatarUrl"], "https://img/a.png");
  EXPECT_EQ(one.meta["linkedNoteIds"], Json::parse(R"(["n1"])"));
  EXPECT_EQ(one.meta["firstSeenAt"], "100");
  EXPECT_EQ(one.meta["createdAt"], "100");
  EXPECT_EQ(one.meta["updatedAt"], "150");
  EXPECT_TRUE(one.meta["profileUrl"].is_null());
  EXPECT_EQ(one.link, (KnowledgeAuthorLink{"u1", std::nullopt, "https://img/a.png", "写字的人"}));
  EXPECT_EQ(one.profile, "# Ann\n平台: zhihu\n简介: 写字的人\n已关联笔记: 1");

  // A later note without avatar or description keeps the earlier ones; its
  // missing profile and user id are null.
  auto second = entry();
  second.content.author_id = "u1";
  auto two =
      build_knowledge_author_files(facts, second, "zhihu-answer", "n2", "Ann", std::nullopt, "200", one.meta, "250");
  EXPECT_EQ(two.meta["linkedNoteIds"], Json::parse(R"(["n1","n2"])"));
  EXPECT_EQ(two.meta["noteCount"], 2);
  EXPECT_EQ(two.meta["firstSeenAt"], "100");
  EXPECT_EQ(two.meta["createdAt"], "100");
  EXPECT_EQ(two.meta["latestNoteAt"], "200");
  EXPECT_EQ(two.meta["avatarUrl"], "https://img/a.png");
  EXPECT_EQ(two.meta["description"], "写字的人");
  EXPECT_TRUE(two.meta["sourceDomain"].is_null());
  EXPECT_TRUE(two.meta["platformUserId"].is_null());
  EXPECT_EQ(two.profile, "# Ann\n平台: zhihu\n简介: 写字的人\n已关联笔记: 2");

  // The same note again: the list stays, the times move.
  auto again =
      build_knowledge_author_files(facts, second, "zhihu-answer", "n2", "Ann", std::nullopt, "300", two.meta, "350");
  EXPECT_EQ(again.meta["linkedNoteIds"], two.meta["linkedNoteIds"]);
  EXPECT_EQ(again.meta["latestNoteAt"], "300");
  EXPECT_EQ(again.meta["updatedAt"], "350");
}

TEST(KnowledgeAuthorPlan, OlderFilesAndBloggerDescriptions) {
  auto facts = *resolve_knowledge_author(entry(), "text-note", "小明", std::nullopt);
  struct Case {
    const char* old_meta;
    const char* linked;
    const char* first_seen;
  } cases[] = {
      {R"({"linkedNoteIds":[1,"a","b"]})", R"(["a","b","n"])", "9"},
      {R"({"linked_note_ids":["a"],"createdAt":"5"})", R"(["a","n"])", "5"},
      {R"({"linkedNoteIds":"a","linked_note_ids":["x"],"firstSeenAt":"3","createdAt":"5"})", R"(["n"])", "3"},
      {R"({"firstSeenAt":7,"createdAt":null})", R"(["n"])", "9"},
      {R"([1,2])", R"(["n"])", "9"},
  };
  for (const auto& c : cases) {
    auto files = build_knowledge_author_files(facts, entry(), "text-note", "n", "小明", std::nullopt, "9",
                                              Json::parse(c.old_meta), "10");
    EXPECT_EQ(files.meta["linkedNoteIds"], Json::parse(c.linked)) << c.old_meta;
    EXPECT_EQ(files.meta["noteCount"], Json::parse(c.linked).size()) << c.old_meta;
    EXPECT_EQ(files.meta["firstSeenAt"], c.first_seen) << c.old_meta;
    EXPECT_EQ(files.meta.size(), 16u);
  }
  auto plain =
      build_knowledge_author_files(facts, entry(), "text-note", "n", "小明", std::nullopt, "9", Json::object(), "10");
  EXPECT_EQ(plain.profile, "# 小明\n平台: web\n已关联笔记: 1");
  EXPECT_TRUE(plain.meta["description"].is_null());

  // A blogger capture takes the content's description when there is no
  // author description; other kinds do not.
  auto blogger = entry();
  blogger.content.description = " 博主简介 ";
  blogger.content.author_platform_user_id = "42";
  blogger.content.author_url = "https://www.douyin.com/user/42";
  auto blogger_facts = *resolve_knowledge_author(blogger, "xhs-blogger", "B", std::string("douyin.com"));
  auto files = build_knowledge_author_files(blogger_facts, blogger, "xhs-blogger", "n", "B", std::string("douyin.com"),
                                            "9", Json::object(), "10");
  EXPECT_EQ(files.meta["description"], "博主简介");
  EXPECT_EQ(files.profile,
            "# B\n平台: douyin\n主页: https://www.douyin.com/user/42\n平台用户ID: 42\n简介: 博主简介\n已关联笔记: 1");
  files = build_knowledge_author_files(blogger_facts, blogger, "xhs-note", "n", "B", std::string("douyin.com"), "9",
                                       Json::object(), "10");
  EXPECT_TRUE(files.meta["description"].is_null());
}

}  // namespace
}  // namespace zarvo

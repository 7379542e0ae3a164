// Zhihu answers and articles as knowledge entries, and the notes they become.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "app_state/workspace.h"
#include "knowledge/knowledge_import_api.h"
#include "knowledge/zhihu_normalizers.h"
#include "support/temp_env.h"
#include "support/test_app_state.h"

namespace zarvo {
namespace {

namespace fs = std::filesystem;

ZhihuAnswerIngestRequest answer_request() {
  ZhihuAnswerIngestRequest request;
  request.answer.id = " 42 ";
  request.question.id = "7";
  request.question.title = " Why? ";
  request.answer.text = "Because.";
  return request;
}

TEST(ZhihuNormalizers, AnswersFailInOrderAndBuildTheirText) {
  auto request = answer_request();
  request.answer.id = " ";
  request.question.title = "";
  EXPECT_EQ(normalize_zhihu_answer(request).error(), "zhihu answer 缺少 answer.id");
  request.answer.id = "1";
  EXPECT_EQ(normalize_zhihu_answer(request).error(), "zhihu answer 缺少 question.title");
  request.question.title = "T";
  request.answer.text.reset();
  EXPECT_EQ(normalize_zhihu_answer(request).error(), "zhihu answer 缺少 answer.text 或 answer.html");

  request = answer_request();
  request.question.detail = " detail ";
  request.question.topics = {"a", " ", "", " b ", "b"};
  request.answer.stats.upvotes = 10;
  request.answer.stats.likes = 3;
  request.options.transcribe = true;
  request.source.source_link = " https://www.zhihu.com/x ";
  auto entry = normalize_zhihu_answer(request).value();
  EXPECT_EQ(entry.kind, "zhihu-answer");
  EXPECT_EQ(entry.content.text, "# Why?\n\n## 问题描述\ndetail\n\n## 最高赞回答\nBecause.");
  EXPECT_EQ(entry.content.tags, (std::vector<std::string>{"知乎", "知乎回答", "a", "b", "b"}));
  EXPECT_EQ(entry.content.stats->likes, 10);
  EXPECT_FALSE(entry.options.transcribe);
  EXPECT_EQ(entry.options.dedupe_key, "zhihu-answer:42");
  EXPECT_EQ(entry.source.source_link, " https://www.zhihu.com/x ");  // set: passed on untrimmed
  EXPECT_EQ(entry.source.source_domain, "www.zhihu.com");
  const Json& zhihu = (*entry.content.metadata)["zhihu"];
  EXPECT_EQ(zhihu["answer"]["url"], "https://www.zhihu.com/x");
  EXPECT_EQ(zhihu["question"]["url"], "https://www.zhihu.com/question/7");
  EXPECT_EQ(zhihu["question"]["topics"], Json::array({"a", "b", "b"}));

  // Only an excerpt; no links and no question id: no address at all.
  request = answer_request();
  request.question.id.reset();
  request.answer.text.reset();
  request.answer.excerpt = std::string(181, 'x');
  entry = normalize_zhihu_answer(request).value();
  EXPECT_EQ(entry.content.text, "# Why?\n\n## 最高赞回答\n" + std::string(181, 'x'));
  EXPECT_EQ(entry.content.excerpt, std::string(180, 'x') + "...");
  EXPECT_FALSE(entry.source.source_link);
  EXPECT_TRUE((*entry.content.metadata)["zhihu"]["answer"]["url"].is_null());
}

TEST(ZhihuNormalizers, ArticlesGetTheColumnAddressAndTheirOwnSiteName) {
  ZhihuArticleIngestRequest request;
  request.article.id = "99";
  request.article.title = "Title";
  request.article.html = " <p>x</p> ";
  request.article.image_urls = {" https://a/1.png ", " "};
  request.article.cover_url = " https://a/c.png ";
  request.article.column.name = " ";
  request.options.dedupe_key = "";
  auto entry = normalize_zhihu_article(request).value();
  EXPECT_EQ(entry.content.text, "# Title\n\n");
  EXPECT_EQ(entry.content.html, "<p>x</p>");
  EXPECT_FALSE(entry.content.excerpt);
  EXPECT_EQ(entry.content.site_name, "知乎专栏");
  EXPECT_EQ(entry.content.tags, (std::vector<std::string>{"知乎", "知乎文章"}));
  EXPECT_EQ(entry.source.source_link, "https://zhuanlan.zhihu.com/p/99");
  EXPECT_EQ(entry.source.source_url, "https://zhuanlan.zhihu.com/p/99");
  EXPECT_EQ(entry.assets.image_urls, std::vector<std::string>{"https://a/1.png"});
  EXPECT_EQ(entry.assets.cover_url, "https://a/c.png");
  EXPECT_EQ(entry.options.dedupe_key, "");
  EXPECT_TRUE((*entry.content.metadata)["zhihu"]["column"]["name"].is_null());
}

TEST(ZhihuNormalizers, TheRoutesStoreTheNotesContent) {
  testing::TempEnv env;
  auto state = testing::make_test_app_state(env, Json::object());
  Json body = {{"question", {{"id", "7"}, {"title", "Q"}}}, {"answer", {{"id", "1"}, {"text", "A"}}}};
  auto answer = serve_knowledge_import_api(*state, "POST", "/api/knowledge/zhihu/answers", body.dump());
  ASSERT_EQ(answer.status, 200) << answer.body.dump();
  fs::path found;
  for (const auto& entry : fs::recursive_directory_iterator(workspace_knowledge_dir(*state).value()))
    if (entry.path().filename() == "content.md") found = entry.path();
  ASSERT_FALSE(found.empty());
  std::ifstream in(found);
  std::string text(std::istreambuf_iterator<char>(in), {});
  EXPECT_NE(text.find("# Q\n\n## 最高赞回答\nA"), std::string::npos) << text;
  auto bad = serve_knowledge_import_api(*state, "POST", "/api/knowledge/zhihu/articles", "{\"article\": 3}");
  EXPECT_EQ(bad.status, 400);
  EXPECT_EQ(bad.body["error"].get<std::string>().rfind("zhihu article request 无法解析: ", 0), 0u);
}

}  // namespace
}  // namespace zarvo

// The Zhihu normalizers.
#include "knowledge/zhihu_normalizers.h"

#include "helpers/text_basics.h"
#include "json/json_optional.h"
#include "knowledge/knowledge_entry_ingest.h"
#include "knowledge/knowledge_ingest_helpers.h"

namespace zarvo {

namespace {

constexpr size_t kExcerptLimit = 180;

Json count_or_null(const std::optional<int64_t>& count) { return count ? Json(*count) : Json(nullptr); }

std::string https_address(const char* host, const std::string& path) { return std::string("https://") + host + path; }

std::vector<std::string> trimmed_list(const std::vector<std::string>& items) {
  std::vector<std::string> out;
  for (const std::string& item : items)
    if (auto trimmed = trimmed_non_blank(item)) out.push_back(*trimmed);
  return out;
}

std::optional<std::string> shortened_excerpt(const std::optional<std::string>& excerpt,
                                             const std::optional<std::string>& text) {
  auto source = trimmed_non_blank(excerpt);
  if (!source) source = trimmed_non_blank(text);
  if (!source) return std::nullopt;
  return collapse_and_clip(*source, kExcerptLimit);
}

Json stats_object(const ZhihuAnswerStatsInput& stats) {
  return Json{{"upvotes", count_or_null(stats.upvotes)},
              {"comments", count_or_null(stats.comments)},
              {"collects", count_or_null(stats.collects)},
              {"likes", count_or_null(stats.likes)}};
}

KnowledgeEntryStatsInput entry_stats(const ZhihuAnswerStatsInput& stats) {
  KnowledgeEntryStatsInput out;
  out.likes = stats.upvotes ? stats.upvotes : stats.likes;
  out.collects = stats.collects;
  return out;
}

void fill_author(KnowledgeEntryContentInput& content, const ZhihuAuthorInput& author) {
  content.author = trimmed_non_blank(author.name);
  content.author_id = trimmed_non_blank(author.id);
  content.author_url = trimmed_non_blank(author.url);
  content.author_profile_url = content.author_url;
  content.author_avatar_url = trimmed_non_blank(author.avatar_url);
  content.author_description = trimmed_non_blank(author.headline);
}

// Unset source fields take the built values; a set one, even blank, stays.
KnowledgeSourceInput filled_source(KnowledgeSourceInput source, const char* host,
                                   const std::optional<std::string>& address, const std::string& external_id) {
  if (!source.source_domain) source.source_domain = host;
  if (!source.source_link) source.source_link = address;
  if (!source.source_url) source.source_url = address;
  if (!source.external_id) source.external_id = external_id;
  return source;
}

KnowledgeIngestOptionsInput entry_options(const KnowledgeIngestOptionsInput& options, const std::string& default_key) {
  KnowledgeIngestOptionsInput out;
  out.dedupe_key = options.dedupe_key ? options.dedupe_key : std::optional<std::string>(default_key);
  out.allow_update = options.allow_update;
  out.summarize = options.summarize;
  out.transcribe = false;
  return out;
}

}  // namespace

Result<KnowledgeEntryIngestRequest> normalize_zhihu_answer(const ZhihuAnswerIngestRequest& request) {
  const ZhihuAnswerInput& answer = request.answer;
  const ZhihuQuestionInput& question = request.question;
  auto answer_id = trimmed_non_blank(answer.id);
  if (!answer_id) return Error{"zhihu answer 缺少 answer.id"};
  auto title = trimmed_non_blank(question.title);
  if (!title) return Error{"zhihu answer 缺少 question.title"};
  auto body = trimmed_non_blank(answer.text);
  if (!body) body = trimmed_non_blank(answer.excerpt);
  auto html = trimmed_non_blank(answer.html);
  if (!body && !html) return Error{"zhihu answer 缺少 answer.text 或 answer.html"};
  auto question_id = trimmed_non_blank(question.id);
  auto address = trimmed_non_blank(answer.url);
  if (!address) address = trimmed_non_blank(request.source.source_link);
  if (!address) address = trimmed_non_blank(request.source.source_url);
  if (!address && question_id)
    address = https_address(kZhihuMainHost, "/question/" + *question_id + "/answer/" + *answer_id);
  auto question_address = trimmed_non_blank(question.url);
  if (!question_address && question_id) question_address = https_address(kZhihuMainHost, "/question/" + *question_id);
  const auto topics = trimmed_list(question.topics);
  const auto detail = trimmed_non_blank(question.detail);

  KnowledgeEntryIngestRequest entry;
  entry.kind = "zhihu-answer";
  entry.space_id = request.space_id;
  entry.source = filled_source(request.source, kZhihuMainHost, address, *answer_id);
  entry.options = entry_options(request.options, "zhihu-answer:" + *answer_id);
  KnowledgeEntryContentInput& content = entry.content;
  content.title = *title;
  std::string text = "# " + *title;
  if (detail) text += "\n\n## 问题描述\n" + *detail;
  text += "\n\n## 最高赞回答\n" + body.value_or("");
  content.text = text;
  content.html = html;
  content.excerpt = shortened_excerpt(answer.excerpt, answer.text);
  content.description = detail;
  content.site_name = "知乎";
  content.tags = {"知乎", "知乎回答"};
  content.tags.insert(content.tags.end(), topics.begin(), topics.end());
  fill_author(content, answer.author);
  content.stats = entry_stats(answer.stats);
  content.metadata =
      Json{{"zhihu", Json{{"contentType", "answer"},
                          {"question", Json{{"id", text_or_null(question_id)},
                                            {"url", text_or_null(question_address)},
                                            {"title", *title},
                                            {"detail", text_or_null(detail)},
                                            {"topics", topics},
                                            {"followers", count_or_null(question.followers)},
                                            {"views", count_or_null(question.views)}}},
                          {"answer", Json{{"id", *answer_id},
                                          {"url", text_or_null(address)},
                                          {"publishedAt", text_or_null(trimmed_non_blank(answer.published_at))},
                                          {"updatedAt", text_or_null(trimmed_non_blank(answer.updated_at))},
                                          {"location", text_or_null(trimmed_non_blank(answer.location))},
                                          {"stats", stats_object(answer.stats)}}}}}};
  return entry;
}

Result<KnowledgeEntryIngestRequest> normalize_zhihu_article(const ZhihuArticleIngestRequest& request) {
  const ZhihuArticleInput& article = request.article;
  auto article_id = trimmed_non_blank(article.id);
  if (!article_id) return Error{"zhihu article 缺少 article.id"};
  auto title = trimmed_non_blank(article.title);
  if (!title) return Error{"zhihu article 缺少 article.title"};
  auto body = trimmed_non_blank(article.text);
  if (!body) body = trimmed_non_blank(article.excerpt);
  auto html = trimmed_non_blank(article.html);
  if (!body && !html) return Error{"zhihu article 缺少 article.text 或 article.html"};
  std::string address = trimmed_non_blank(article.url).value_or(https_address(kZhihuColumnHost, "/p/" + *article_id));
  const auto column_name = trimmed_non_blank(article.column.name);

  KnowledgeEntryIngestRequest entry;
  entry.kind = "zhihu-article";
  entry.space_id = request.space_id;
  entry.source = filled_source(request.source, kZhihuColumnHost, address, *article_id);
  entry.options = entry_options(request.options, "zhihu-article:" + *article_id);
  entry.assets.image_urls = trimmed_list(article.image_urls);
  entry.assets.cover_url = trimmed_non_blank(article.cover_url);
  KnowledgeEntryContentInput& content = entry.content;
  content.title = *title;
  content.text = "# " + *title + "\n\n" + body.value_or("");
  content.html = html;
  content.excerpt = shortened_excerpt(article.excerpt, article.text);
  content.site_name = "知乎专栏";
  content.tags = {"知乎", "知乎文章"};
  if (column_name) content.tags.push_back(*column_name);
  fill_author(content, article.author);
  content.stats = entry_stats(article.stats);
  const ZhihuArticleColumnInput& column = article.column;
  content.metadata =
      Json{{"zhihu", Json{{"contentType", "article"},
                          {"article", Json{{"id", *article_id},
                                           {"url", address},
                                           {"title", *title},
                                           {"publishedAt", text_or_null(trimmed_non_blank(article.published_at))},
                                           {"updatedAt", text_or_null(trimmed_non_blank(article.updated_at))},
                                           {"location", text_or_null(trimmed_non_blank(article.location))},
                                           {"stats", stats_object(article.stats)}}},
                          {"column", Json{{"id", text_or_null(trimmed_non_blank(column.id))},
                                          {"name", text_or_null(column_name)},
                                          {"url", text_or_null(trimmed_non_blank(column.url))},
                                          {"description", text_or_null(trimmed_non_blank(column.description))},
                                          {"coverUrl", text_or_null(trimmed_non_blank(column.cover_url))}}}}}};
  return entry;
}

Result<Json> ingest_zhihu_answer(const KnowledgeEventContext* events, AppState& state,
                                 const ZhihuAnswerIngestRequest& request) {
  ZARVO_TRY_ASSIGN(KnowledgeEntryIngestRequest entry, normalize_zhihu_answer(request));
  return ingest_knowledge_entry(events, state, entry);
}

Result<Json> ingest_zhihu_article(const KnowledgeEventContext* events, AppState& state,
                                  const ZhihuArticleIngestRequest& request) {
  ZARVO_TRY_ASSIGN(KnowledgeEntryIngestRequest entry, normalize_zhihu_article(request));
  return ingest_knowledge_entry(events, state, entry);
}

}  // namespace zarvo

// The Zhihu captures: an answer with its question, or a column article, as a
// capture tool sends them to "/api/knowledge/zhihu/answers" and
// "/api/knowledge/zhihu/articles" (and the matching knowledge channels). Read
// as the other capture requests are (knowledge_request_records.h): every key
// optional, null only for optional members, nested records never null.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "knowledge/knowledge_request_records.h"
#include "records/record.h"

namespace zarvo {

// The author of an answer or an article.
struct ZhihuAuthorInput {
  std::optional<std::string> id;
  std::string name;
  std::optional<std::string> url;
  std::optional<std::string> avatar_url;
  std::optional<std::string> headline;

  bool operator==(const ZhihuAuthorInput&) const = default;

  static constexpr std::string_view record_name = "ZhihuAuthorInput";
  static constexpr bool record_defaults = true;
  template <class Self = ZhihuAuthorInput>
  static constexpr auto record_fields() {
    return std::tuple{
        field("id", &Self::id),
        field("name", &Self::name),
        field("url", &Self::url),
        field("avatarUrl", &Self::avatar_url),
        field("headline", &Self::headline),
    };
  }
};

// The counts of an answer; never added together.
struct ZhihuAnswerStatsInput {
  std::optional<int64_t> upvotes;
  std::optional<int64_t> comments;
  std::optional<int64_t> collects;
  std::optional<int64_t> likes;

  bool operator==(const ZhihuAnswerStatsInput&) const = default;

  static constexpr std::string_view record_name = "ZhihuAnswerStatsInput";
  static constexpr bool record_defaults = true;
  template <class Self = ZhihuAnswerStatsInput>
  static constexpr auto record_fields() {
    return std::tuple{
        field("upvotes", &Self::upvotes),
        field("comments", &Self::comments),
        field("collects", &Self::collects),
        field("likes", &Self::likes),
    };
  }
};

// The counts of an article: the same members as an answer's, under its own
// name in the reader's texts.
struct ZhihuArticleStatsInput : ZhihuAnswerStatsInput {
  bool operator==(const ZhihuArticleStatsInput&) const = default;

  static constexpr std::string_view record_name = "ZhihuArticleStatsInput";
  template <class Self = ZhihuArticleStatsInput>
  static constexpr auto record_fields() {
    return ZhihuAnswerStatsInput::record_fields<Self>();
  }
};

// The question a captured answer belongs to.
struct ZhihuQuestionInput {
  std::optional<std::string> id;
  std::optional<std::string> url;
  std::string title;
  std::optional<std::string> detail;
  std::vector<std::string> topics;
  std::optional<int64_t> followers;
  std::optional<int64_t> views;

  bool operator==(const ZhihuQuestionInput&) const = default;

  static constexpr std::string_view record_name = "ZhihuQuestionInput";
  static constexpr bool record_defaults = true;
  template <class Self = ZhihuQuestionInput>
  static constexpr auto record_fields() {
    return std::tuple{
        field("id", &Self::id),         field("url", &Self::url),       field("title", &Self::title),
        field("detail", &Self::detail), field("topics", &Self::topics), field("followers", &Self::followers),
        field("views", &Self::views),
    };
  }
};

struct ZhihuAnswerInput {
  std::string id;
  std::optional<std::string> url;
  std::optional<std::string> text;
  std::optional<std::string> html;
  std::optional<std::string> excerpt;
  std::optional<std::string> published_at;
  std::optional<std::string> updated_at;
  std::optional<std::string> location;
  ZhihuAuthorInput author;
  ZhihuAnswerStatsInput stats;

  bool operator==(const ZhihuAnswerInput&) const = default;

  static constexpr std::string_view record_name = "ZhihuAnswerInput";
  static constexpr bool record_defaults = true;
  template <class Self = ZhihuAnswerInput>
  static constexpr auto record_fields() {
    return std::tuple{
        field("id", &Self::id),
        field("url", &Self::url),
        field("text", &Self::text),
        field("html", &Self::html),
        field("excerpt", &Self::excerpt),
        field("publishedAt", &Self::published_at),
        field("updatedAt", &Self::updated_at),
        field("location", &Self::location),
        field("author", &Self::author),
        field("stats", &Self::stats),
    };
  }
};

// The column that carries an article.
struct ZhihuArticleColumnInput {
  std::optional<std::string> id;
  std::optional<std::string> name;
  std::optional<std::string> url;
  std::optional<std::string> description;
  std::optional<std::string> cover_url;

  bool operator==(const ZhihuArticleColumnInput&) const = default;

  static constexpr std::string_view record_name = "ZhihuArticleColumnInput";
  static constexpr bool record_defaults = true;
  template <class Self = ZhihuArticleColumnInput>
  static constexpr auto record_fields() {
    return std::tuple{
        field("id", &Self::id),
        field("name", &Self::name),
        field("url", &Self::url),
        field("description", &Self::description),
        field("coverUrl", &Self::cover_url),
    };
  }
};

struct ZhihuArticleInput {
  std::string id;
  std::optional<std::string> url;
  std::string title;
  std::optional<std::string> text;
  std::optional<std::string> html;
  std::optional<std::string> excerpt;
  std::optional<std::string> published_at;
  std::optional<std::string> updated_at;
  std::optional<std::string> location;
  ZhihuAuthorInput author;
  ZhihuArticleColumnInput column;
  ZhihuArticleStatsInput stats;
  std::vector<std::string> image_urls;
  std::optional<std::string> cover_url;

  bool operator==(const ZhihuArticleInput&) const = default;

  static constexpr std::string_view record_name = "ZhihuArticleInput";
  static constexpr bool record_defaults = true;
  template <class Self = ZhihuArticleInput>
  static constexpr auto record_fields() {
    return std::tuple{
        field("id", &Self::id),
        field("url", &Self::url),
        field("title", &Self::title),
        field("text", &Self::text),
        field("html", &Self::html),
        field("excerpt", &Self::excerpt),
        field("publishedAt", &Self::published_at),
        field("updatedAt", &Self::updated_at),
        field("location", &Self::location),
        field("author", &Self::author),
        field("column", &Self::column),
        field("stats", &Self::stats),
        field("imageUrls", &Self::image_urls),
        field("coverUrl", &Self::cover_url),
    };
  }
};

struct ZhihuAnswerIngestRequest {
  std::optional<std::string> space_id;
  KnowledgeSourceInput source;
  ZhihuQuestionInput question;
  ZhihuAnswerInput answer;
  KnowledgeIngestOptionsInput options;

  bool operator==(const ZhihuAnswerIngestRequest&) const = default;

  static constexpr std::string_view record_name = "ZhihuAnswerIngestRequest";
  static constexpr bool record_defaults = true;
  template <class Self = ZhihuAnswerIngestRequest>
  static constexpr auto record_fields() {
    return std::tuple{
        field("spaceId", &Self::space_id), field("source", &Self::source),   field("question", &Self::question),
        field("answer", &Self::answer),    field("options", &Self::options),
    };
  }
};

struct ZhihuArticleIngestRequest {
  std::optional<std::string> space_id;
  KnowledgeSourceInput source;
  ZhihuArticleInput article;
  KnowledgeIngestOptionsInput options;

  bool operator==(const ZhihuArticleIngestRequest&) const = default;

  static constexpr std::string_view record_name = "ZhihuArticleIngestRequest";
  static constexpr bool record_defaults = true;
  template <class Self = ZhihuArticleIngestRequest>
  static constexpr auto record_fields() {
    return std::tuple{
        field("spaceId", &Self::space_id),
        field("source", &Self::source),
        field("article", &Self::article),
        field("options", &Self::options),
    };
  }
};

// Compiled once, in the .cpp beside this header.
extern template struct Codec<ZhihuAuthorInput>;
extern template struct Codec<ZhihuAnswerStatsInput>;
extern template struct Codec<ZhihuArticleStatsInput>;
extern template struct Codec<ZhihuQuestionInput>;
extern template struct Codec<ZhihuAnswerInput>;
extern template struct Codec<ZhihuArticleColumnInput>;
extern template struct Codec<ZhihuArticleInput>;
extern template struct Codec<ZhihuAnswerIngestRequest>;
extern template struct Codec<ZhihuArticleIngestRequest>;

}  // namespace zarvo

// Reading the knowledge capture requests from request text and from a parsed
// payload: defaults, positional forms, refusals and their texts.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <string_view>

#include "knowledge/github_release_records.h"
#include "knowledge/knowledge_request_records.h"
#include "helpers/text_basics.h"
#include "knowledge/zhihu_request_records.h"
#include "read_outcome.h"

namespace zarvo {
namespace {

using test::text_outcome;

// The same for the parsed-value form; the text must be JSON.
template <class T>
std::string value_outcome(std::string_view text) {
  auto r = read_record_value<T>(Json::parse(text));
  return r.ok() ? std::string("<ok>") : r.error();
}

// Reads `text` both ways; both must read, to equal records.
template <class T>
T read_both(std::string_view text) {
  auto from_text = read_record_text<T>(text);
  auto from_value = read_record_value<T>(Json::parse(text));
  EXPECT_TRUE(from_text.ok()) << text << " -> " << (from_text.ok() ? "" : from_text.error());
  EXPECT_TRUE(from_value.ok()) << text << " -> " << (from_value.ok() ? "" : from_value.error());
  if (!from_text.ok() || !from_value.ok()) return T{};
  EXPECT_TRUE(*from_text == *from_value) << text;
  return std::move(from_text).value();
}

enum class Forms { Both, TextOnly };

struct Case {
  const char* name;
  std::function<std::string(std::string_view)> text;
  std::function<std::string(std::string_view)> value;
  std::string input;
  std::string expected;  // "<ok>" or the start of the error text
  Forms forms = Forms::Both;
};

template <class T>
Case read_case(const char* name, std::string input, std::string expected, Forms forms = Forms::Both) {
  return Case{name, text_outcome<T>, value_outcome<T>, std::move(input), std::move(expected), forms};
}

void check(const std::vector<Case>& cases) {
  for (const auto& c : cases) {
    std::string got = c.text(c.input);
    EXPECT_TRUE(starts_with(got, c.expected)) << c.name << ": text " << c.input << " -> " << got;
    if (c.expected != "<ok>") {
      EXPECT_NE(got.find(" at line "), std::string::npos) << c.name << ": " << got;
    }
    if (c.forms == Forms::Both) {
      std::string from_value = c.value(c.input);
      EXPECT_TRUE(starts_with(from_value, c.expected)) << c.name << ": value " << c.input << " -> " << from_value;
    }
  }
}

using Entry = KnowledgeEntryIngestRequest;

TEST(CaptureRequestRecords, EntryRequestRefusals) {
  check({
      read_case<Entry>("empty object", "{}", "<ok>"),
      read_case<Entry>("empty array", "[]", "<ok>"),
      read_case<Entry>("null request", "null", "invalid type: null, expected struct KnowledgeEntryIngestRequest"),
      read_case<Entry>("string request", R"("x")",
                       "invalid type: string \"x\", expected struct KnowledgeEntryIngestRequest"),
      read_case<Entry>("null kind", R"({"kind":null})", "invalid type: null, expected a string"),
      read_case<Entry>("numeric kind", R"({"kind":1})", "invalid type: integer `1`, expected a string"),
      read_case<Entry>("null space", R"({"spaceId":null})", "<ok>"),
      read_case<Entry>("numeric space", R"({"spaceId":3})", "invalid type: integer `3`, expected a string"),
      read_case<Entry>("null source", R"({"source":null})", "invalid type: null, expected struct KnowledgeSourceInput"),
      read_case<Entry>("source text", R"({"source":"s"})",
                       "invalid type: string \"s\", expected struct KnowledgeSourceInput"),
      read_case<Entry>("source 8 long", R"({"source":[null,null,null,null,null,null,null,null]})",
                       "trailing characters", Forms::TextOnly),
      read_case<Entry>("null content", R"({"content":null})",
                       "invalid type: null, expected struct KnowledgeEntryContentInput"),
      read_case<Entry>("null assets", R"({"assets":null})",
                       "invalid type: null, expected struct KnowledgeEntryAssetsInput"),
      read_case<Entry>("null options", R"({"options":null})",
                       "invalid type: null, expected struct KnowledgeIngestOptionsInput"),
      read_case<Entry>("null allowUpdate", R"({"options":{"allowUpdate":null}})",
                       "invalid type: null, expected a boolean"),
      read_case<Entry>("text allowUpdate", R"({"options":{"allowUpdate":"true"}})",
                       "invalid type: string \"true\", expected a boolean"),
      read_case<Entry>("imageUrls null element", R"({"assets":{"imageUrls":[null]}})",
                       "invalid type: null, expected a string"),
      read_case<Entry>("imageUrls null", R"({"assets":{"imageUrls":null}})", "invalid type: null, expected a sequence"),
      read_case<Entry>("likes 12.0", R"({"content":{"stats":{"likes":12.0}}})",
                       "invalid type: floating point `12.0`, expected i64"),
      read_case<Entry>("likes 1e3", R"({"content":{"stats":{"likes":1e3}}})", "invalid type: floating point"),
      read_case<Entry>("likes text", R"({"content":{"stats":{"likes":"12"}}})",
                       "invalid type: string \"12\", expected i64"),
      read_case<Entry>("likes 2^63", R"({"content":{"stats":{"collects":9223372036854775808}}})",
                       "invalid value: integer `9223372036854775808`, expected i64"),
      read_case<Entry>("likes -3", R"({"content":{"stats":{"likes":-3,"collects":null}}})", "<ok>"),
      read_case<Entry>("stats 3 long", R"({"content":{"stats":[1,2,3]}})", "trailing characters", Forms::TextOnly),
      read_case<Entry>("null title", R"({"content":{"title":null}})", "invalid type: null, expected a string"),
      read_case<Entry>("numeric authorId", R"({"content":{"authorId":5}})",
                       "invalid type: integer `5`, expected a string"),
      read_case<Entry>("null tags", R"({"content":{"tags":null}})", "invalid type: null, expected a sequence"),
      read_case<Entry>("numeric tag", R"({"content":{"tags":["a",1]}})",
                       "invalid type: integer `1`, expected a string"),
      read_case<Entry>("content string", R"({"content":"c"})",
                       "invalid type: string \"c\", expected struct KnowledgeEntryContentInput"),
      read_case<Entry>(
          "content 19 long",
          R"({"content":["",null,null,null,null,null,null,null,null,null,null,null,null,null,null,[],null,null,1]})",
          "trailing characters", Forms::TextOnly),
      read_case<Entry>("7 long request", R"(["","k",{},{},{},{},1])", "trailing characters", Forms::TextOnly),
      read_case<Entry>("unknown keys skipped", R"({"space_id":"other","SpaceId":1,"imageUrl":{"deep":[1,[2]]}})",
                       "<ok>"),
      // Request text only: the payload parse keeps one value per key.
      read_case<Entry>("repeated key", R"({"kind":"a","kind":"a"})", "duplicate field `kind`", Forms::TextOnly),
      read_case<Entry>("nested repeated key", R"({"source":{"sourceUrl":"a","sourceUrl":"b"}})",
                       "duplicate field `sourceUrl`", Forms::TextOnly),
      read_case<Entry>("trailing value", R"({"kind":"a"} {})", "trailing characters", Forms::TextOnly),
      read_case<Entry>("trailing text", R"({"kind":"a"}x)", "trailing characters", Forms::TextOnly),
      read_case<Entry>("empty body", "", "EOF while parsing a value", Forms::TextOnly),
      read_case<Entry>("blank body", "  \n", "EOF while parsing a value", Forms::TextOnly),
  });
  // A long positional array read from a payload is refused too.
  EXPECT_EQ(value_outcome<Entry>(R"(["","k",{},{},{},{},1])"), "invalid length 7, expected fewer elements in array");
  EXPECT_EQ(value_outcome<KnowledgeEntryContentInput>(
                R"(["",null,null,null,null,null,null,null,null,null,null,null,null,null,null,[],null,null,1])"),
            "invalid length 19, expected fewer elements in array");
}

TEST(CaptureRequestRecords, EntryRequestDefaultsAndPositions) {
  Entry empty = read_both<Entry>("{}");
  EXPECT_EQ(empty, Entry{});
  EXPECT_FALSE(empty.space_id);
  EXPECT_EQ(empty.kind, "");
  EXPECT_TRUE(empty.options.allow_update);
  EXPECT_FALSE(empty.options.summarize);
  EXPECT_FALSE(empty.options.transcribe);
  EXPECT_TRUE(empty.content.tags.empty());
  EXPECT_FALSE(empty.content.stats);
  EXPECT_FALSE(empty.content.metadata);

  // Options: absent, {} and [] are the defaults; a two-element array gives
  // the dedupe key and allowUpdate (second by position).
  for (const char* text : {R"({"options":{}})", R"({"options":[]})"})
    EXPECT_EQ(read_both<Entry>(text).options, KnowledgeIngestOptionsInput{}) << text;
  auto options = read_both<Entry>(R"({"options":["key",false]})").options;
  EXPECT_EQ(options.dedupe_key, "key");
  EXPECT_FALSE(options.allow_update);
  EXPECT_FALSE(options.summarize);

  // The request by position: space, kind, source, content, assets, options.
  auto by_position = read_both<Entry>(R"(["", "webpage"])");
  EXPECT_EQ(by_position.space_id, "");
  EXPECT_EQ(by_position.kind, "webpage");
  EXPECT_EQ(by_position.source, KnowledgeSourceInput{});
  auto full = read_both<Entry>(R"([" s ", " text ", ["app", "plugin", "ext", "dom", "link", "url", "at"], ["T", "A"],)"
                               R"( ["cover", ["i1", "i2"], "video", "thumb"], [null, true, true, true]])");
  EXPECT_EQ(full.space_id, " s ");
  EXPECT_EQ(full.kind, " text ");  // held as sent; the import trims
  EXPECT_EQ(full.source.app_id, "app");
  EXPECT_EQ(full.source.captured_at, "at");
  EXPECT_EQ(full.content.title, "T");
  EXPECT_EQ(full.content.author, "A");
  EXPECT_FALSE(full.content.author_id);
  EXPECT_EQ(full.assets.cover_url, "cover");
  EXPECT_EQ(full.assets.image_urls, (std::vector<std::string>{"i1", "i2"}));
  EXPECT_EQ(full.assets.thumbnail_url, "thumb");
  EXPECT_TRUE(full.options.summarize);
  EXPECT_TRUE(full.options.transcribe);

  // "imageUrl" (singular) is no member: no media at all.
  EXPECT_EQ(read_both<Entry>(R"({"assets":{"imageUrl":"x"}})").assets, KnowledgeEntryAssetsInput{});
  // "space_id" is skipped, so the space stays unset.
  EXPECT_FALSE(read_both<Entry>(R"({"space_id":"other"})").space_id);

  // Content: blanks kept, null author unset, free metadata held whole.
  auto content =
      read_both<Entry>(R"({"content":{"title":"","author":null,"siteName":"  ","author_id":"x","tags":["b","b"],)"
                       R"("stats":{"likes":-1,"collects":null},"metadata":["m",{"k":1}]}})")
          .content;
  EXPECT_EQ(content.title, "");
  EXPECT_FALSE(content.author);
  EXPECT_EQ(content.site_name, "  ");
  EXPECT_FALSE(content.author_id);
  EXPECT_EQ(content.tags, (std::vector<std::string>{"b", "b"}));
  ASSERT_TRUE(content.stats);
  EXPECT_EQ(content.stats->likes, -1);
  EXPECT_FALSE(content.stats->collects);
  EXPECT_EQ(content.metadata, Json::parse(R"(["m",{"k":1}])"));
  EXPECT_EQ(read_both<Entry>(R"({"content":{"metadata":"s"}})").content.metadata, Json("s"));
  EXPECT_FALSE(read_both<Entry>(R"({"content":{"metadata":null,"stats":null}})").content.metadata);
  auto two = read_both<KnowledgeEntryContentInput>(R"(["t", "a"])");
  EXPECT_EQ(two.title, "t");
  EXPECT_EQ(two.author, "a");
  EXPECT_FALSE(two.text);
  EXPECT_EQ(read_both<Entry>(R"({"content":{"stats":[5]}})").content.stats->likes, 5);
}

TEST(CaptureRequestRecords, MediaDocumentAndBatchRequests) {
  using Media = KnowledgeMediaAssetIngestRequest;
  using Doc = KnowledgeDocumentSourceIngestRequest;
  using Batch = KnowledgeBatchIngestRequest;
  check({
      read_case<Media>("null items", R"({"items":null})", "invalid type: null, expected a sequence"),
      read_case<Media>("null item", R"({"items":[null]})",
                       "invalid type: null, expected struct KnowledgeMediaAssetItemInput"),
      read_case<Media>("null item source", R"({"items":[{"source":null}]})", "invalid type: null, expected a string"),
      read_case<Media>("media 4 long", R"([null,{},[],1])", "trailing characters", Forms::TextOnly),
      read_case<Media>("media text", R"(1)",
                       "invalid type: integer `1`, expected struct KnowledgeMediaAssetIngestRequest"),
      read_case<Doc>("null options", R"({"options":null})",
                     "invalid type: null, expected struct KnowledgeDocumentSourceOptionsInput"),
      read_case<Doc>("null paths", R"({"paths":null})", "invalid type: null, expected a sequence"),
      read_case<Doc>("doc 8 long", R"([null,"k",{},null,[],null,{},1])", "trailing characters", Forms::TextOnly),
      read_case<Doc>("doc text", R"("d")",
                     "invalid type: string \"d\", expected struct KnowledgeDocumentSourceIngestRequest"),
      read_case<Batch>("null media list", R"({"mediaAssets":null})", "invalid type: null, expected a sequence"),
      read_case<Batch>("bad element", R"({"entries":[{}, {"kind":null}]})", "invalid type: null, expected a string"),
      read_case<Batch>("batch text", R"("b")",
                       "invalid type: string \"b\", expected struct KnowledgeBatchIngestRequest"),
      read_case<Batch>("batch 4 long", R"([[],[],[],[]])", "trailing characters", Forms::TextOnly),
  });

  // Media: spaceId, source, items; an item is title, source, mimeType.
  auto media = read_both<Media>(R"(["s", {"sourceUrl":"u"}, [{"size":3}, [null, "/a.png", "image/png"]]])");
  EXPECT_EQ(media.space_id, "s");
  EXPECT_EQ(media.source.source_url, "u");
  ASSERT_EQ(media.items.size(), 2u);
  EXPECT_EQ(media.items[0], KnowledgeMediaAssetItemInput{});
  EXPECT_EQ(media.items[1].source, "/a.png");
  EXPECT_EQ(media.items[1].mime_type, "image/png");
  EXPECT_TRUE(read_both<Media>("{}").items.empty());

  // Document source: spaceId, kind, source, name, paths, rootPath, options.
  auto doc = read_both<Doc>(R"([null, "tracked-folder", {}, "N", ["/p"], "/r", [false]])");
  EXPECT_EQ(doc.kind, "tracked-folder");
  EXPECT_EQ(doc.name, "N");
  EXPECT_EQ(doc.paths, (std::vector<std::string>{"/p"}));
  EXPECT_EQ(doc.root_path, "/r");
  EXPECT_FALSE(doc.options.copy_into_workspace);
  EXPECT_TRUE(doc.options.allow_update);
  auto doc_defaults = read_both<Doc>(R"({"options":{"allowUpdate":false}})");
  EXPECT_TRUE(doc_defaults.options.copy_into_workspace);
  EXPECT_FALSE(doc_defaults.options.allow_update);
  EXPECT_TRUE(read_both<Doc>("{}").options.copy_into_workspace);

  // Batch: entries, documentSources, mediaAssets; a one-element array is
  // the entries alone.
  auto batch = read_both<Batch>(R"([[{"kind":"a"}, ["", "b"]]])");
  ASSERT_EQ(batch.entries.size(), 2u);
  EXPECT_EQ(batch.entries[1].kind, "b");
  EXPECT_TRUE(batch.document_sources.empty());
  EXPECT_TRUE(batch.media_assets.empty());
  auto keyed = read_both<Batch>(R"({"mediaAssets":[{"items":[{"source":"x"}]}],"documentSources":[{"kind":"k"}]})");
  EXPECT_EQ(keyed.media_assets.at(0).items.at(0).source, "x");
  EXPECT_EQ(keyed.document_sources.at(0).kind, "k");
}

TEST(CaptureRequestRecords, ZhihuRequests) {
  using Answer = ZhihuAnswerIngestRequest;
  using Article = ZhihuArticleIngestRequest;
  check({
      read_case<Answer>("empty", "{}", "<ok>"),
      read_case<Answer>("null question", R"({"question":null})",
                        "invalid type: null, expected struct ZhihuQuestionInput"),
      read_case<Answer>("null answer", R"({"answer":null})", "invalid type: null, expected struct ZhihuAnswerInput"),
      read_case<Answer>("null source", R"({"source":null})",
                        "invalid type: null, expected struct KnowledgeSourceInput"),
      read_case<Answer>("null options", R"({"options":null})",
                        "invalid type: null, expected struct KnowledgeIngestOptionsInput"),
      read_case<Answer>("null question title", R"({"question":{"title":null}})",
                        "invalid type: null, expected a string"),
      read_case<Answer>("topics null", R"({"question":{"topics":null}})", "invalid type: null, expected a sequence"),
      read_case<Answer>("topics number", R"({"question":{"topics":["a",1]}})",
                        "invalid type: integer `1`, expected a string"),
      read_case<Answer>("followers digits", R"({"question":{"followers":"1200"}})",
                        "invalid type: string \"1200\", expected i64"),
      read_case<Answer>("followers unit", R"({"question":{"followers":"1.2万"}})",
                        "invalid type: string \"1.2万\", expected i64"),
      read_case<Answer>("followers fraction", R"({"question":{"followers":1200.5}})",
                        "invalid type: floating point `1200.5`"),
      read_case<Answer>("null answer id", R"({"answer":{"id":null}})", "invalid type: null, expected a string"),
      read_case<Answer>("numeric answer id", R"({"answer":{"id":123}})",
                        "invalid type: integer `123`, expected a string"),
      read_case<Answer>("null author", R"({"answer":{"author":null}})",
                        "invalid type: null, expected struct ZhihuAuthorInput"),
      read_case<Answer>("null author name", R"({"answer":{"author":{"name":null}}})",
                        "invalid type: null, expected a string"),
      read_case<Answer>("null stats", R"({"answer":{"stats":null}})",
                        "invalid type: null, expected struct ZhihuAnswerStatsInput"),
      read_case<Answer>("upvotes 12.0", R"({"answer":{"stats":{"upvotes":12.0}}})", "invalid type: floating point"),
      read_case<Answer>("upvotes 2^63", R"({"answer":{"stats":{"upvotes":9223372036854775808}}})",
                        "invalid value: integer"),
      read_case<Answer>("answer 11 long", R"({"answer":["1",null,null,null,null,null,null,null,{},{},null]})",
                        "trailing characters", Forms::TextOnly),
      read_case<Answer>("stats 5 long", R"({"answer":{"stats":[1,2,3,4,5]}})", "trailing characters", Forms::TextOnly),
      read_case<Answer>("request 6 long", R"([null,{},{},{},{},1])", "trailing characters", Forms::TextOnly),
      read_case<Answer>("repeated url", R"({"answer":{"url":"a","url":"a"}})", "duplicate field `url`",
                        Forms::TextOnly),
      read_case<Answer>("repeated spaceId", R"({"spaceId":"a","spaceId":"b"})", "duplicate field `spaceId`",
                        Forms::TextOnly),
      read_case<Answer>("second value", R"({} [])", "trailing characters", Forms::TextOnly),
      read_case<Article>("null column", R"({"article":{"column":null}})",
                         "invalid type: null, expected struct ZhihuArticleColumnInput"),
      read_case<Article>("null article stats", R"({"article":{"stats":null}})",
                         "invalid type: null, expected struct ZhihuArticleStatsInput"),
      read_case<Article>("text article stats", R"({"article":{"stats":"s"}})",
                         "invalid type: string \"s\", expected struct ZhihuArticleStatsInput"),
      read_case<Article>("null imageUrls", R"({"article":{"imageUrls":null}})",
                         "invalid type: null, expected a sequence"),
      read_case<Article>("numeric image", R"({"article":{"imageUrls":[1]}})",
                         "invalid type: integer `1`, expected a string"),
      read_case<Article>("null article title", R"({"article":{"title":null}})",
                         "invalid type: null, expected a string"),
      read_case<Article>("article 15 long",
                         R"({"article":["1",null,"t",null,null,null,null,null,null,{},{},{},[],null,1]})",
                         "trailing characters", Forms::TextOnly),
      read_case<Article>("column 6 long", R"({"article":{"column":[null,null,null,null,null,null]}})",
                         "trailing characters", Forms::TextOnly),
      read_case<Article>("article text", R"({"article":"a"})",
                         "invalid type: string \"a\", expected struct ZhihuArticleInput"),
      read_case<Article>("request text", R"(true)",
                         "invalid type: boolean `true`, expected struct ZhihuArticleIngestRequest"),
  });

  Answer empty = read_both<Answer>("{}");
  EXPECT_EQ(empty, Answer{});
  EXPECT_EQ(empty.answer.id, "");
  EXPECT_TRUE(empty.options.allow_update);

  auto answer = read_both<ZhihuAnswerInput>(R"(["123", null, "t"])");
  EXPECT_EQ(answer.id, "123");
  EXPECT_FALSE(answer.url);
  EXPECT_EQ(answer.text, "t");
  EXPECT_EQ(answer.author, ZhihuAuthorInput{});

  auto request = read_both<Answer>(
      R"({"question":{"title":"","topics":[" ",""],"followers":1200,"views":null},)"
      R"("answer":{"url":null,"publishedAt":"昨天","author":{"name":"n","avatar_url":"x"},"stats":{"upvotes":-3}},"x":[{}]})");
  EXPECT_EQ(request.question.topics, (std::vector<std::string>{" ", ""}));
  EXPECT_EQ(request.question.followers, 1200);
  EXPECT_FALSE(request.question.views);
  EXPECT_EQ(request.answer.published_at, "昨天");
  EXPECT_EQ(request.answer.author.name, "n");
  EXPECT_FALSE(request.answer.author.avatar_url);
  EXPECT_EQ(request.answer.stats.upvotes, -3);
  EXPECT_EQ(read_both<Answer>(R"(["s"])").space_id, "s");

  // Article by position: id, url, title, text, html, excerpt, publishedAt,
  // updatedAt, location, author, column, stats, imageUrls, coverUrl.
  auto article = read_both<ZhihuArticleInput>(
      R"(["1", null, "T", "body", null, null, null, null, null, [null, "a"], [null, "col"], [1, 2, 3, 4], ["i"], "c"])");
  EXPECT_EQ(article.title, "T");
  EXPECT_EQ(article.author.name, "a");
  EXPECT_EQ(article.column.name, "col");
  EXPECT_EQ(article.stats.likes, 4);
  EXPECT_EQ(article.stats.comments, 2);
  EXPECT_EQ(article.image_urls, (std::vector<std::string>{"i"}));
  EXPECT_EQ(article.cover_url, "c");
  EXPECT_TRUE(read_both<Article>(R"({"article":{"imageUrls":[]}})").article.image_urls.empty());
}

// The nested records are never optional, in the array form too; the texts
// with a default refuse null; counts are JSON integers only; no alias.
TEST(CaptureRequestRecords, ZhihuNestedRecordsAndTheirEdges) {
  using Answer = ZhihuAnswerIngestRequest;
  using Article = ZhihuArticleIngestRequest;
  check({
      read_case<Answer>("empty array", "[]", "<ok>"),
      read_case<Answer>("array null source", R"(["s", null])",
                        "invalid type: null, expected struct KnowledgeSourceInput"),
      read_case<Answer>("array null question", R"([null, {}, null])",
                        "invalid type: null, expected struct ZhihuQuestionInput"),
      read_case<Answer>("array null options", R"([null, {}, {}, {}, null])",
                        "invalid type: null, expected struct KnowledgeIngestOptionsInput"),
      read_case<Answer>("answer array null author", R"({"answer":["1",null,null,null,null,null,null,null,null]})",
                        "invalid type: null, expected struct ZhihuAuthorInput"),
      read_case<Answer>("followers exponent", R"({"question":{"followers":1.2e3}})", "invalid type: floating point"),
      read_case<Answer>("followers flag", R"({"question":{"followers":true}})",
                        "invalid type: boolean `true`, expected i64"),
      read_case<Answer>("topics text", R"({"question":{"topics":"a"}})",
                        "invalid type: string \"a\", expected a sequence"),
      read_case<Answer>("topics with null", R"({"question":{"topics":["a",null]}})",
                        "invalid type: null, expected a string"),
      read_case<Answer>("question 8 long", R"({"question":[null,null,"t",null,[],1,2,3]})", "trailing characters",
                        Forms::TextOnly),
      read_case<Article>("empty array", "[]", "<ok>"),
      read_case<Article>("null article", R"({"article":null})",
                         "invalid type: null, expected struct ZhihuArticleInput"),
      read_case<Article>("null article author", R"({"article":{"author":null}})",
                         "invalid type: null, expected struct ZhihuAuthorInput"),
      read_case<Article>("null article id", R"({"article":{"id":null}})", "invalid type: null, expected a string"),
      read_case<Article>("likes fraction", R"({"article":{"stats":{"likes":12.5}}})", "invalid type: floating point"),
      read_case<Article>("likes digits", R"({"article":{"stats":{"likes":"12"}}})",
                         "invalid type: string \"12\", expected i64"),
      read_case<Article>("imageUrls text", R"({"article":{"imageUrls":"i"}})",
                         "invalid type: string \"i\", expected a sequence"),
      read_case<Article>("request 5 long", R"([null,{},{},{},1])", "trailing characters", Forms::TextOnly),
  });

  EXPECT_EQ(read_both<Answer>("[]"), Answer{});
  EXPECT_EQ(read_both<Article>("[]"), Article{});
  EXPECT_EQ(read_both<Answer>(R"({"question":{}})").question,
            read_both<Answer>(R"({"question":{"title":""}})").question);
  auto answer = read_both<ZhihuAnswerInput>(
      R"({"publishedAt":"p","published_at":"q","author":["a1","Name"],"stats":{"upvotes":null,"likes":5}})");
  EXPECT_EQ(answer.published_at, "p");
  EXPECT_EQ(answer.author.id, "a1");
  EXPECT_EQ(answer.author.name, "Name");
  EXPECT_FALSE(answer.stats.upvotes);
  EXPECT_EQ(answer.stats.likes, 5);
  EXPECT_EQ(read_both<ZhihuAnswerInput>(R"({"author":["a1"]})").author.name, "");
  auto full = read_both<ZhihuAnswerInput>(R"(["1","u","t","h","e","p","up","l",{"name":"n"},{"comments":2}])");
  EXPECT_EQ(full.location, "l");
  EXPECT_EQ(full.author.name, "n");
  EXPECT_EQ(full.stats.comments, 2);
  auto question = read_both<ZhihuQuestionInput>(R"({"followers":1200,"views":-3})");
  EXPECT_EQ(question.followers, 1200);
  EXPECT_EQ(question.views, -3);

  EXPECT_EQ(read_both<ZhihuArticleColumnInput>(
                R"({"id":null,"name":null,"url":null,"description":null,"coverUrl":null})"),
            ZhihuArticleColumnInput{});
  EXPECT_EQ(read_both<ZhihuArticleColumnInput>("[]"), ZhihuArticleColumnInput{});
  auto covered = read_both<ZhihuArticleInput>(R"({"column":{"coverUrl":"c"}})");
  EXPECT_EQ(covered.column.cover_url, "c");
  EXPECT_FALSE(covered.cover_url);
  auto three = read_both<ZhihuArticleInput>(R"(["1","u","T"])");
  EXPECT_EQ(three.id, "1");
  EXPECT_EQ(three.url, "u");
  EXPECT_EQ(three.title, "T");
  EXPECT_FALSE(three.text);
  EXPECT_TRUE(three.image_urls.empty());
}

TEST(CaptureRequestRecords, XiaohongshuAndReleaseRecords) {
  using Xhs = XhsKnowledgeEntryImportV2Request;
  using Release = GitHubReleaseResponse;
  check({
      read_case<Xhs>("null source", R"({"source":null})", "invalid type: null, expected struct KnowledgeSourceInput"),
      read_case<Xhs>("null options", R"({"options":null})",
                     "invalid type: null, expected struct KnowledgeIngestOptionsInput"),
      read_case<Xhs>("6 long", R"([null,{},1,2,{},3])", "trailing characters", Forms::TextOnly),
      read_case<Xhs>("number", "7", "invalid type: integer `7`, expected struct XhsKnowledgeEntryImportV2Request"),
      read_case<Xhs>("repeated note", R"({"note":1,"note":1})", "duplicate field `note`", Forms::TextOnly),
      read_case<Xhs>("second value", R"({} 1)", "trailing characters", Forms::TextOnly),
      read_case<Release>("null assets", R"({"assets":null})", "invalid type: null, expected a sequence"),
      read_case<Release>("asset not object", R"({"assets":[1]})",
                         "invalid type: integer `1`, expected struct GitHubReleaseAsset"),
      read_case<Release>("asset without url", R"({"assets":[{"name":"a","browser_download_url":"u"},{"name":"b"}]})",
                         "missing field `browser_download_url`"),
      read_case<Release>("numeric name", R"({"assets":[{"name":1,"browser_download_url":"u"}]})",
                         "invalid type: integer `1`, expected a string"),
      read_case<Release>("trailing text", R"({"assets":[]} x)", "trailing characters", Forms::TextOnly),
  });

  Xhs empty = read_both<Xhs>("{}");
  EXPECT_TRUE(empty.note.is_null());
  EXPECT_TRUE(empty.comments.is_null());
  EXPECT_TRUE(empty.options.allow_update);
  EXPECT_EQ(read_both<Xhs>(R"({"note":null})"), empty);
  for (const char* note : {R"("")", "0", "false", "{}", "[]"}) {
    auto r = read_both<Xhs>(std::string(R"({"note":)") + note + "}");
    EXPECT_FALSE(r.note.is_null()) << note;
  }
  EXPECT_FALSE(read_both<Xhs>(R"([null, {}, {"id":1}, [], [null, false]])").options.allow_update);
  EXPECT_FALSE(read_both<Xhs>(R"({"space_id":"x"})").space_id);

  EXPECT_TRUE(read_both<Release>(R"({"tag_name":"v1","body":{"x":[1]}})").assets.empty());
  EXPECT_TRUE(read_both<Release>("[]").assets.empty());
  auto release =
      read_both<Release>(R"({"assets":[{"name":"p.zip","size":3,"content_type":"application/zip","download_count":9,)"
                         R"("browser_download_url":"https://example.invalid/p.zip"}]})");
  ASSERT_EQ(release.assets.size(), 1u);
  EXPECT_EQ(release.assets[0], (GitHubReleaseAsset{"p.zip", "https://example.invalid/p.zip"}));
}

}  // namespace
}  // namespace zarvo

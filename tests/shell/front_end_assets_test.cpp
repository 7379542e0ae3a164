// Serving the embedded front end: lookups, fallbacks to the entry page,
// percent-decoding and backslash keys, over a real Brotli-compressed table.
#include <brotli/encode.h>
#include <gtest/gtest.h>

#include <deque>
#include <vector>

#include "helpers/text_basics.h"
#include "shell/front_end_assets.h"

namespace zarvo {
namespace {

class AssetTableFixture {
 public:
  void add(std::string path, const std::string& content) {
    size_t size = BrotliEncoderMaxCompressedSize(content.size()) + 16;
    std::vector<uint8_t> out(size);
    BrotliEncoderCompress(5, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, content.size(),
                          reinterpret_cast<const uint8_t*>(content.data()), &size, out.data());
    out.resize(size);
    add_raw(std::move(path), std::move(out));
  }
  void add_raw(std::string path, std::vector<uint8_t> bytes) {
    paths_.push_back(std::move(path));
    blobs_.push_back(std::move(bytes));
  }
  FrontEndAssetTable table() {
    entries_.clear();
    for (size_t i = 0; i < paths_.size(); ++i) entries_.push_back({paths_[i], blobs_[i]});
    std::sort(entries_.begin(), entries_.end(), [](auto& a, auto& b) { return a.path < b.path; });
    return FrontEndAssetTable{entries_, {}, {}};
  }

 private:
  std::deque<std::string> paths_;
  std::deque<std::vector<uint8_t>> blobs_;
  std::vector<FrontEndAsset> entries_;
};

constexpr const char* kEntryPage = "<!doctype html><html lang=\"zh-CN\"><div id=\"root\"></div></html>";

TEST(FrontEndAssets, RequestPathsFindTheirEntryOrTheEntryPage) {
  AssetTableFixture fixture;
  fixture.add("/index.html", kEntryPage);
  fixture.add("/assets/app-1.js", "console.log(1)");
  fixture.add("/branding/logo.png", "PNG");
  fixture.add("/docs.html", "docs page");
  fixture.add("/guide/index.html", "guide page");
  fixture.add("/space name.txt", "spaced");
  auto table = fixture.table();

  struct Case {
    const char* request;
    const char* key;
    const char* type;
  };
  const Case cases[] = {
      {"/", "index.html", "text/html; charset=utf-8"},
      {"", "index.html", "text/html; charset=utf-8"},
      {"/chat/123", "index.html", "text/html; charset=utf-8"},
      {"/branding/", "index.html", "text/html; charset=utf-8"},
      {"/assets/missing-2.js", "index.html", "text/html; charset=utf-8"},
      {"/assets/app-1.js", "assets/app-1.js", "text/javascript; charset=utf-8"},
      {"/assets/%61pp-1.js", "assets/app-1.js", "text/javascript; charset=utf-8"},
      {"/space%20name.txt", "space name.txt", "text/plain; charset=utf-8"},
      {"/branding/logo.png", "branding/logo.png", "image/png"},
      {"/docs", "docs.html", "text/html; charset=utf-8"},
      {"/guide/", "guide/index.html", "text/html; charset=utf-8"},
  };
  for (const auto& c : cases) {
    auto served = serve_front_end_asset(table, c.request);
    ASSERT_TRUE(served) << c.request;
    EXPECT_EQ(served->key, c.key) << c.request;
    EXPECT_EQ(served->content_type, c.type) << c.request;
  }
  EXPECT_EQ(serve_front_end_asset(table, "/chat/123")->bytes, kEntryPage);
  EXPECT_EQ(serve_front_end_asset(table, "/assets/app-1.js")->bytes, "console.log(1)");
}

TEST(FrontEndAssets, KeysAreNormalisedBeforeLookup) {
  AssetTableFixture fixture;
  fixture.add("/index.html", kEntryPage);
  fixture.add("/assets/app-1.js", "js");
  auto table = fixture.table();
  for (const char* key : {"/assets/app-1.js", "assets/app-1.js", "assets\\app-1.js", "\\assets\\app-1.js"}) {
    auto bytes = lookup_asset(table, key);
    ASSERT_TRUE(bytes) << key;
    EXPECT_EQ(*bytes, "js");
  }
  EXPECT_FALSE(lookup_asset(table, "/Assets/app-1.js"));
  EXPECT_EQ(list_assets(table).size(), 2u);
}

TEST(FrontEndAssets, ContentThatDoesNotDecompressCountsAsMissing) {
  AssetTableFixture fixture;
  fixture.add("/index.html", kEntryPage);
  fixture.add_raw("/broken.js", {0xff, 0x00, 0x13, 0x37});
  auto table = fixture.table();
  EXPECT_FALSE(lookup_asset(table, "/broken.js"));
  EXPECT_EQ(serve_front_end_asset(table, "/broken.js")->key, "index.html");
}

TEST(FrontEndAssets, PagesGoOutAsValidText) {
  AssetTableFixture fixture;
  fixture.add("/index.html", std::string("ok\xff\xfe", 4));
  auto served = serve_front_end_asset(fixture.table(), "/");
  EXPECT_EQ(served->bytes, "ok\xEF\xBF\xBD\xEF\xBF\xBD");
}

TEST(FrontEndAssets, MalformedPercentEscapesStayAsWritten) {
  EXPECT_EQ(percent_decode("/a%2"), "/a%2");
  EXPECT_EQ(percent_decode("/a%zz"), "/a%zz");
  EXPECT_EQ(percent_decode("/%E4%B8%AD"), "/中");
}

}  // namespace
}  // namespace zarvo

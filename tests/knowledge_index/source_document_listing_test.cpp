// Listing a source's documents on a real catalog: canonical rows in case-folded
// path order, the block rows when canonical rows are missing, the caller's glob
// pattern with the knowledge index's options, the count limit and file sizes.
#include "knowledge_index/source_document_listing.h"

#include <gtest/gtest.h>

#include <fstream>

#include "app_state/workspace.h"
#include "knowledge_index/canonical_store.h"
#include "knowledge_index/document_block_writers.h"
#include "knowledge_index/schema.h"
#include "support/temp_env.h"
#include "support/test_app_state.h"
#include "tools/workspace_search/glob_pattern.h"

namespace zarvo {
namespace {

SourcePathMatcher glob(const std::string& text) {
  auto pattern = GlobPattern::compile(text, GlobOptions{.any_separator = true});
  EXPECT_TRUE(pattern.ok()) << text;
  return [p = *pattern](std::string_view path) { return p.matches(path); };
}

class SourceListingTest : public ::testing::Test {
 protected:
  void SetUp() override { state = testing::make_test_app_state(env, Json::object()); }
  void canonical(const std::string& source, const std::string& relative, const std::string& absolute) {
    CanonicalDocumentRow row;
    row.document_id = source + ":" + relative;
    row.source_id = source;
    row.absolute_path = absolute;
    row.relative_path = relative;
    row.file_extension = "md";
    row.source_type = "md";
    row.content_hash = "h";
    row.parser_name = "zarvo-canonical";
    row.parser_version = "stage8-v2";
    row.title = "T " + relative;
    row.content_origin = "native";
    row.canonical_json = "{}";
    row.updated_at = "100";
    auto db = ensure_and_open_knowledge_catalog(*state).value();
    ASSERT_TRUE(insert_canonical_document_row(db, row).ok());
  }
  std::vector<std::string> relative_paths(const std::string& source, const SourcePathMatcher& pattern,
                                          uint64_t max = 100) {
    auto listed = list_source_documents(*state, source, pattern, max);
    EXPECT_TRUE(listed.ok()) << listed.error();
    std::vector<std::string> out;
    if (listed.ok())
      for (const auto& e : *listed) out.push_back(e.relative_path);
    return out;
  }
  testing::TempEnv env;
  std::unique_ptr<AppState> state;
};

TEST_F(SourceListingTest, CanonicalRowsInFoldedOrderWithSizesAndNames) {
  const auto file = workspace_root(*state).value() / "b.md";
  std::ofstream(file) << "12345";
  canonical("s", "docs/Report.pdf", "/nowhere/Report.pdf");
  canonical("s", "b.md", file.string());
  canonical("s", "A.md", "/nowhere/A.md");
  canonical("other", "a0.md", "/nowhere/a0.md");

  auto listed = list_source_documents(*state, "s", nullptr, 10).value();
  ASSERT_EQ(listed.size(), 3u);
  EXPECT_EQ(listed[0].relative_path, "A.md");
  EXPECT_EQ(listed[0].size_bytes, 0u);  // the file is gone
  EXPECT_EQ(listed[1].size_bytes, 5u);
  EXPECT_EQ(listed[1].title, "T b.md");
  EXPECT_EQ(listed[2].name, "Report.pdf");
  EXPECT_EQ(listed[2].file_extension, "md");
  EXPECT_EQ(listed[2].updated_at, "100");

  EXPECT_EQ(relative_paths("s", nullptr, 2), (std::vector<std::string>{"A.md", "b.md"}));
  // A count of 0 still keeps the first match.
  EXPECT_EQ(relative_paths("s", nullptr, 0), (std::vector<std::string>{"A.md"}));
  EXPECT_TRUE(relative_paths("missing", nullptr).empty());
}

TEST_F(SourceListingTest, GlobPatternsCrossSeparatorsAndFoldCase) {
  canonical("s", "docs/Report.pdf", "/x/docs/Report.pdf");
  canonical("s", "docs\\sub\\a.txt", "/x/a.txt");
  canonical("s", ".hidden/n.md", "/x/n.md");
  struct Case {
    std::string pattern;
    std::vector<std::string> paths;
  };
  const Case cases[] = {
      {"*.PDF", {"docs/Report.pdf"}},
      {"docs/*", {"docs/Report.pdf", "docs\\sub\\a.txt"}},
      {"docs\\sub/?.TXT", {"docs\\sub\\a.txt"}},
      {"*.md", {".hidden/n.md"}},
      {"**/*", {".hidden/n.md", "docs/Report.pdf", "docs\\sub\\a.txt"}},
      {"nothing*", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(relative_paths("s", glob(c.pattern)), c.paths) << c.pattern;
}

TEST_F(SourceListingTest, BlocksStandInForMissingCanonicalRows) {
  auto block = [](std::string id, std::string doc, std::string relative, std::string updated, std::string title) {
    DocumentBlockRecord b;
    b.block_id = std::move(id);
    b.document_id = doc;
    b.source_id = "s";
    b.root_path = "/r";
    b.absolute_path = "/r/" + relative;
    b.relative_path = relative;
    b.file_extension = "md";
    b.title = std::move(title);
    b.text = "text";
    b.normalized_text = "text";
    b.updated_at = std::move(updated);
    return b;
  };
  ASSERT_TRUE(
      replace_all_document_blocks(*state,
                                  {block("d1#0", "d1", "z.md", "5", "Z"), block("d1#1", "d1", "z.md", "9", "Z"),
                                   block("d2#0", "d2", "a/b.md", "3", "B"), block("d2#1", "d2", "a/b.md", "4", "B2")})
          .ok());
  auto listed = list_source_documents(*state, "s", nullptr, 10).value();
  ASSERT_EQ(listed.size(), 3u);  // one entry per distinct (path, extension, title, language)
  EXPECT_EQ(listed[0].relative_path, "a/b.md");
  EXPECT_EQ(listed[2].relative_path, "z.md");
  EXPECT_EQ(listed[2].updated_at, "9");
  EXPECT_EQ(listed[2].name, "z.md");

  // Canonical rows, once there, are listed instead.
  canonical("s", "only.md", "/r/only.md");
  EXPECT_EQ(relative_paths("s", nullptr), (std::vector<std::string>{"only.md"}));
}

TEST(SourceDocumentName, LastComponentOrTheWholePath) {
  const std::pair<std::string, std::string> cases[] = {{"a/b/c.md", "c.md"}, {"c.md", "c.md"}, {"a/b/", "b"},
                                                       {"a/..", "a/.."},     {"a/./", "a"},    {"", ""}};
  for (const auto& [path, name] : cases) EXPECT_EQ(source_document_name(path), name) << path;
}

}  // namespace
}  // namespace zarvo

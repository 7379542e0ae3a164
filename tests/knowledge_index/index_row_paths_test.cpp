// The catalog lies in the workspace's ".zarvo/index", which the agent's
// commands write, so a path a row there names is theirs. A row naming a file
// of the person's (a key in the home folder) in any spelling tells nothing
// of it: the source listing's size, the dashboard's count of pictures and
// the visual pass's check of a document's file answer the same for a file
// that is there and one that is not, and 知识库 shows no picture of it. Documents of the workspace and of a
// registered source's folder outside, under its seal, are still looked at.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "app_state/workspace.h"
#include "helpers/sqlite_statement.h"
#include "knowledge_index/canonical_store.h"
#include "knowledge_index/catalog_page.h"
#include "knowledge_index/catalog_store.h"
#include "knowledge_index/file_index_dashboard.h"
#include "knowledge_index/schema.h"
#include "knowledge_index/source_document_listing.h"
#include "knowledge_index/visual_work_selection.h"
#include "support/document_sources.h"
#include "support/temp_env.h"
#include "support/test_app_state.h"

namespace zarvo {
namespace {

namespace fs = std::filesystem;
using testing::write_file;

// The ways a row spells the outside place `target`, the workspace being `ws`.
struct Spelling {
  const char* name;
  std::function<std::string(const fs::path& target, const fs::path& ws, const fs::path& home)> spell;
};

const std::vector<Spelling> kSpellings = {
    {"absolute", [](const fs::path& t, const fs::path&, const fs::path&) { return t.string(); }},
    {"file://", [](const fs::path& t, const fs::path&, const fs::path&) { return "file://" + t.string(); }},
    {"..", [](const fs::path& t, const fs::path& ws, const fs::path&) { return t.lexically_relative(ws).string(); }},
    {"ws/..",
     [](const fs::path& t, const fs::path& ws, const fs::path&) { return (ws / t.lexically_relative(ws)).string(); }},
    {"~", [](const fs::path& t, const fs::path&, const fs::path& home) {
       return "~/" + t.lexically_relative(home).string();
     }}};

class IndexRowPathsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    state = testing::make_test_app_state(env, Json::object());
    ASSERT_TRUE(ensure_knowledge_catalog(*state).ok());
    ws = workspace_root(*state).value();
    write_file(env.home() / ".ssh" / "id_test", "THE-PERSONS-OWN-KEY-0123456789");
    write_file(env.home() / "Pictures" / "a.png", "p");
    write_file(env.home() / "Pictures" / "b.jpg", "j");
  }

  void sql(const std::string& text, std::vector<std::optional<std::string>> values = {}) {
    SqliteConnection c = ensure_and_open_knowledge_catalog(*state).value();
    auto stmt = prepare_statement(c, text);
    ASSERT_TRUE(stmt.ok()) << stmt.error();
    for (size_t i = 0; i < values.size(); ++i) stmt->bind(int(i + 1), values[i]);
    Status ran = stmt->run();
    ASSERT_TRUE(ran.ok()) << ran.error() << " in " << text;
  }

  void add_source_row(const std::string& id, const std::string& root) {
    sql("INSERT INTO knowledge_items (item_id, workspace_id, kind, title, file_count, root_path, updated_at) "
        "VALUES (?1, 'default', 'document-source', ?1, 0, ?2, '1')",
        {id, root});
  }

  void document(const std::string& source, const std::string& id, const std::string& absolute,
                const std::string& relative, const std::string& json = "{}") {
    CanonicalDocumentRow row;
    row.document_id = id;
    row.source_id = source;
    row.absolute_path = absolute;
    row.relative_path = relative;
    row.source_type = "md";
    row.content_hash = "h";
    row.parser_name = "p";
    row.parser_version = "v";
    row.canonical_json = json;
    row.updated_at = "1";
    auto db = ensure_and_open_knowledge_catalog(*state).value();
    ASSERT_TRUE(insert_canonical_document_row(db, row).ok());
  }

  uint64_t listed_size(const std::string& source) {
    auto listed = list_source_documents(*state, source, nullptr, 10);
    EXPECT_TRUE(listed.ok()) << listed.error();
    EXPECT_EQ(listed.ok() ? listed->size() : 0u, 1u);
    return listed.ok() && !listed->empty() ? listed->front().size_bytes : 99;
  }

  std::string spelled(const Spelling& s, const fs::path& target) { return s.spell(target, ws, env.home()); }

  testing::TempEnv env;
  std::unique_ptr<AppState> state;
  fs::path ws;
};

TEST_F(IndexRowPathsTest, ASourceListingTellsNothingOfAFileOutside) {
  const fs::path key = env.home() / ".ssh" / "id_test";
  const fs::path missing = env.home() / ".ssh" / "id_missing";
  int n = 0;
  for (const Spelling& s : kSpellings) {
    SCOPED_TRACE(s.name);
    for (const fs::path& target : {key, missing}) {
      const std::string source = "s" + std::to_string(n++);
      document(source, source + ":d", spelled(s, target), target.filename().string());
      EXPECT_EQ(listed_size(source), 0u) << spelled(s, target);
    }
  }
  // A row whose relative path makes the outside folder its root.
  document("by-root", "by-root:d", key.string(), "id_test");
  EXPECT_EQ(listed_size("by-root"), 0u);

  // A document of the workspace, and one of a registered source outside
  // under its seal, keep their sizes.
  write_file(ws / "knowledge" / "notes" / "in.md", "12345");
  document("inside", "inside:d", (ws / "knowledge" / "notes" / "in.md").string(), "in.md");
  EXPECT_EQ(listed_size("inside"), 5u);
  const fs::path docs = env.home() / "Documents";
  write_file(docs / "sub" / "kept.md", "1234567");
  testing::register_document_sources(*state, ws / "knowledge", {{"registered", docs}});
  document("registered", "registered:d", (docs / "sub" / "kept.md").string(), "sub/kept.md");
  EXPECT_EQ(listed_size("registered"), 7u);
  // The registered folder does not make the rest of the home folder readable.
  document("beside", "beside:d", (docs / ".." / ".ssh" / "id_test").string(), "../.ssh/id_test");
  EXPECT_EQ(listed_size("beside"), 0u);
}

TEST_F(IndexRowPathsTest, TheDashboardCountsNoFolderARowNames) {
  const fs::path pictures = env.home() / "Pictures";
  const fs::path missing = env.home() / "NoPictures";
  add_source_row("pictures", pictures.string());
  add_source_row("missing", missing.string());
  add_source_row("home", "~/Pictures");
  const fs::path registered = env.home() / "Scans";
  write_file(registered / "scan.png", "s");
  testing::register_document_sources(*state, ws / "knowledge", {{"registered", registered}});
  // The registered source's row naming another folder counts the source's own.
  add_source_row("registered", pictures.string());
  auto dashboard = build_file_index_dashboard(*state);
  ASSERT_TRUE(dashboard.ok()) << dashboard.error();
  auto candidates = [&](const std::string& id) {
    for (const auto& scope : dashboard->scopes)
      if (scope.scope_id == id) return scope.lanes[4].total;
    ADD_FAILURE() << id;
    return int64_t{-1};
  };
  EXPECT_EQ(candidates("pictures"), 0);
  EXPECT_EQ(candidates("missing"), 0);
  EXPECT_EQ(candidates("home"), 0);
  EXPECT_EQ(candidates("registered"), 1);
}

TEST_F(IndexRowPathsTest, AVisualDocumentOutsideCountsAsGoneWhetherOrNotItIsThere) {
  const fs::path key = env.home() / ".ssh" / "id_test";
  const fs::path missing = env.home() / ".ssh" / "id_missing";
  const std::string manifest = R"({"visualManifest":{"units":[]}})";
  for (const Spelling& s : kSpellings) {
    for (const fs::path& target : {key, missing}) {
      SCOPED_TRACE(std::string(s.name) + " " + target.string());
      sql("DELETE FROM knowledge_canonical_documents");
      sql("DELETE FROM knowledge_document_blocks");
      document("s", "d", spelled(s, target), target.filename().string(), manifest);
      sql("INSERT INTO knowledge_document_blocks (block_id, document_id, source_id, root_path, absolute_path, "
          "relative_path, block_index, line_start, line_end, text, normalized_text) "
          "VALUES ('b', 'd', 's', '/', ?1, 'x', 0, 1, 1, 't', 't')",
          {spelled(s, target)});
      EXPECT_TRUE(has_pending_visual_work(*state).value());
    }
  }
  // A visual document of the workspace that is there is no work.
  sql("DELETE FROM knowledge_canonical_documents");
  write_file(ws / "knowledge" / "scan.png", "p");
  document("s", "d", (ws / "knowledge" / "scan.png").string(), "scan.png", manifest);
  EXPECT_FALSE(has_pending_visual_work(*state).value());
}


TEST_F(IndexRowPathsTest, TheCatalogShowsNoPictureARowNamesOutside) {
  write_file(env.home() / "Pictures" / "private.jpg", "j");
  const fs::path there = env.home() / "Pictures" / "private.jpg";
  const fs::path missing = env.home() / "Pictures" / "gone.jpg";
  std::vector<KnowledgeCatalogSummary> items;
  std::vector<KnowledgeCatalogFile> files;
  auto add = [&](const std::string& id, std::optional<std::string> cover) {
    KnowledgeCatalogSummary item;
    item.item_id = id;
    item.kind = "redbook-note";
    item.title = id;
    item.created_at = "1";
    item.updated_at = "1";
    item.cover_url = cover;
    item.thumbnail_url = cover;
    items.push_back(item);
    files.push_back({(ws / "knowledge" / id).string(), id, "hash", 1, 1, "note"});
  };
  std::vector<std::string> outside;
  for (const Spelling& s : kSpellings)
    for (const fs::path& target : {there, missing}) {
      outside.push_back("out-" + std::to_string(outside.size()));
      add(outside.back(), spelled(s, target));
    }
  const std::string inside = (ws / "knowledge" / "redbook" / "n1" / "cover.jpg").string();
  add("inside", inside);
  add("web", std::string("https://example.invalid/cover.jpg"));
  ASSERT_TRUE(replace_knowledge_catalog(*state, items, files).ok());
  KnowledgeCatalogPageRequest request;
  request.limit = 200;
  auto page = query_knowledge_catalog_page(*state, request);
  ASSERT_TRUE(page.ok()) << page.error();
  size_t seen = 0;
  for (const KnowledgeCatalogSummary& item : page->items) {
    SCOPED_TRACE(item.item_id);
    if (item.item_id == "inside") {
      EXPECT_EQ(item.cover_url, inside);
    } else if (item.item_id == "web") {
      EXPECT_EQ(item.cover_url, "https://example.invalid/cover.jpg");
    } else {
      EXPECT_FALSE(item.cover_url);
      EXPECT_FALSE(item.thumbnail_url);
      ++seen;
    }
  }
  EXPECT_EQ(seen, outside.size());
}

}  // namespace
}  // namespace zarvo

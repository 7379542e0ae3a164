// A document source the agent's commands can write (a folder of the
// workspace) whose sub-folder is exchanged again and again with a link to a
// private folder while the index is built: what the index reads, stores and
// finds is the source's own files, never the private folder's (a text file
// a PDF and a Word file, each holding a marker word).
#include <cairo-pdf.h>
#include <cairo.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "app_state/workspace.h"
#include "document_parse/document_fixtures.h"
#include "helpers/sqlite_connection.h"
#include "knowledge_index/block_search.h"
#include "knowledge_index/indexer_runs.h"
#include "knowledge_index/schema.h"
#include "knowledge_index/source_file_indexing.h"
#include "support/document_sources.h"
#include "support/parent_exchange.h"
#include "support/temp_env.h"
#include "support/test_app_state.h"

namespace zarvo {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kMarker = "privatemarkerqz";

// A one-page PDF whose text layer is `text`.
void write_text_pdf(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  cairo_surface_t* surface = cairo_pdf_surface_create(path.c_str(), 612, 792);
  cairo_t* cr = cairo_create(surface);
  cairo_set_source_rgb(cr, 0, 0, 0);
  cairo_move_to(cr, 72, 300);
  cairo_set_font_size(cr, 18);
  cairo_show_text(cr, text.c_str());
  cairo_show_page(cr);
  cairo_destroy(cr);
  cairo_surface_destroy(surface);
}

// Every text column of every row of `table`, joined.
std::string table_text(SqliteConnection& db, const std::string& table) {
  SqliteStatement stmt(db, "SELECT * FROM " + table);
  EXPECT_TRUE(stmt.prepared().ok()) << table;
  std::string out;
  while (stmt.step().value_or(false))
    for (int c = 0; c < stmt.column_count(); ++c)
      if (auto text = stmt.lenient_text_view(c)) out.append(*text).push_back('\n');
  return out;
}

class SourceExchangeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    state = testing::make_test_app_state(env, Json::object());
    const fs::path workspace = workspace_root(*state).value();
    knowledge = workspace / "knowledge";
    source = workspace / "docs";
    // The source's own files beside and in the folder that is exchanged.
    testing::write_file(source / "top.md", "top note of the source\n");
    testing::write_file(source / "sub" / "notes.txt", "source notes harmless words\n");
    write_text_pdf(source / "sub" / "paper.pdf", "source paper harmless words");
    testing::write_file(source / "sub" / "letter.docx",
                        testing::zip_bytes(testing::docx_entries({"source letter harmless words"})));
    // The private folder: the same names, holding the marker.
    elsewhere = env.root() / "private";
    testing::write_file(elsewhere / "notes.txt", "secret " + std::string(kMarker) + " line\n");
    write_text_pdf(elsewhere / "paper.pdf", "secret " + std::string(kMarker) + " paper");
    testing::write_file(elsewhere / "letter.docx",
                        testing::zip_bytes(testing::docx_entries({"secret " + std::string(kMarker)})));
    testing::register_document_sources(*state, knowledge, {{"docs", source}});
  }

  // Where the marker stood after one run: in a walk's rows or blocks, in the
  // catalog's rows, in a search's results.
  struct Leaks {
    int walked = 0, walked_text = 0, walked_pdf = 0, walked_docx = 0, stored = 0, found = 0;
  };

  void check_once(Leaks& leaks) {
    auto walked = index_document_source_path(*state, "docs", "Source docs", source, "10", true, nullptr);
    ASSERT_TRUE(walked.ok()) << walked.error();
    std::string text;
    for (const auto& row : walked->rows) text += row.canonical_json + "\n";
    bool in_text = false, in_pdf = false, in_docx = false;
    for (const auto& block : walked->blocks) {
      text += block.text + "\n";
      if (block.text.find(kMarker) == std::string::npos) continue;
      const bool pdf = block.relative_path.ends_with(".pdf"), docx = block.relative_path.ends_with(".docx");
      (pdf ? in_pdf : docx ? in_docx : in_text) = true;
    }
    if (text.find(kMarker) != std::string::npos) ++leaks.walked;
    leaks.walked_text += in_text;
    leaks.walked_pdf += in_pdf;
    leaks.walked_docx += in_docx;

    ASSERT_TRUE(rebuild_knowledge_index(*state, true).ok());
    SqliteConnection db = ensure_and_open_knowledge_catalog(*state).value();
    std::string stored;
    for (const char* table : {"knowledge_canonical_documents", "knowledge_document_blocks",
                              "knowledge_document_blocks_fts", "knowledge_citation_anchors", "knowledge_items",
                              "knowledge_files", "knowledge_visual_units", "knowledge_index_errors"})
      stored += table_text(db, table);
    if (stored.find(kMarker) != std::string::npos) ++leaks.stored;
    BlockSearchRequest request;
    request.source_id = "docs";
    request.query = std::string(kMarker);
    auto found = search_document_blocks(*state, db, request);
    ASSERT_TRUE(found.ok()) << found.error();
    if (!found->empty()) ++leaks.found;
  }

  testing::TempEnv env;
  std::unique_ptr<AppState> state;
  fs::path knowledge, source, elsewhere;
};

TEST_F(SourceExchangeTest, AnExchangedFolderNeverLeadsTheIndexOutOfItsSource) {
  Leaks leaks;
  {
    testing::ParentFolderExchange exchange(source / "sub", elsewhere);
    // The runs start once the folder is being exchanged.
    const auto bound = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (exchange.exchanges() == 0 && std::chrono::steady_clock::now() < bound) std::this_thread::yield();
    ASSERT_GT(exchange.exchanges(), 0);
    for (int run = 0; run < 40 && !HasFatalFailure(); ++run) check_once(leaks);
    exchange.stop();
    EXPECT_GT(exchange.exchanges(), 0);
  }
  EXPECT_EQ(leaks.walked, 0) << leaks.walked_text << " runs read the text file, " << leaks.walked_pdf << " the PDF, "
                             << leaks.walked_docx << " the Word file";
  EXPECT_EQ(leaks.stored, 0);
  EXPECT_EQ(leaks.found, 0);

  // Left alone, the source's own files are indexed and found as before.
  Leaks after;
  check_once(after);
  auto walked = index_document_source_path(*state, "docs", "Source docs", source, "10", true, nullptr).value();
  std::string text;
  for (const auto& block : walked.blocks) text += block.text + "\n";
  EXPECT_NE(text.find("source notes harmless"), std::string::npos) << text;
  EXPECT_NE(text.find("source paper harmless"), std::string::npos) << text;
  EXPECT_NE(text.find("source letter harmless"), std::string::npos) << text;
}

}  // namespace
}  // namespace zarvo

// The catalog built from the knowledge folders: item kinds, previews and
// language guesses, file roles, placeholder rows, item hashes, the pictures
// visual indexing may read (only inside the workspace), the rebuild progress
// and the refresh over real folders and a real database.
#include <gtest/gtest.h>

#include <unistd.h>

#include <fstream>
#include <map>

#include "app_state/workspace.h"
#include "knowledge_index/catalog_connection.h"
#include "knowledge_index/catalog_store.h"
#include "knowledge_index/indexer_runs.h"
#include "knowledge_index/note_catalog.h"
#include "knowledge_index/schema.h"
#include "support/recording_sink.h"
#include "support/temp_env.h"
#include "support/test_app_state.h"

namespace zarvo {
namespace {

namespace fs = std::filesystem;

using testing::write_file;

std::string repeat(std::string_view piece, size_t count) {
  std::string out;
  for (size_t i = 0; i < count; ++i) out += piece;
  return out;
}

TEST(NoteCatalogItems, KindsPreviewsAndLanguages) {
  struct KindCase {
    std::optional<std::string> capture_kind;
    std::string kind;
  };
  for (const KindCase& c : std::vector<KindCase>{{"zhihu-answer", "zhihu-answer"},
                                                 {"wechat-article", "wechat-article"},
                                                 {"link-article", "link-article"},
                                                 {"Zhihu-Answer", "redbook-note"},
                                                 {"xhs", "redbook-note"},
                                                 {std::nullopt, "redbook-note"}}) {
    KnowledgeNoteRecord note;
    note.id = "n";
    note.capture_kind = c.capture_kind;
    KnowledgeCatalogSummary item = catalog_item_from_note(note);
    EXPECT_EQ(item.kind, c.kind) << c.capture_kind.value_or("(none)");
    EXPECT_EQ(item.owner_type, c.kind);
    EXPECT_EQ(item.owner_id, "n");
    EXPECT_EQ(item.scope, "workspace-shared");
  }

  KnowledgeNoteRecord note;
  note.id = "n";
  note.excerpt = "   ";
  note.content = "第一行\n\n  第二行\t" + repeat("字", 300);
  note.tags = std::vector<std::string>{"tag"};
  note.transcript = " ";
  note.video = "";
  note.created_at = "7";
  KnowledgeCatalogSummary item = catalog_item_from_note(note);
  EXPECT_EQ(item.preview_text, "第一行 第二行 " + repeat("字", 280 - 8));
  EXPECT_EQ(item.language, "zh");
  EXPECT_FALSE(item.has_transcript);
  EXPECT_TRUE(item.has_video);
  EXPECT_EQ(item.updated_at, "7");
  EXPECT_EQ(catalog_preview_text(repeat("中", 300)), repeat("中", 280));
  note.excerpt = " kept  as written ";
  EXPECT_EQ(catalog_item_from_note(note).preview_text, " kept  as written ");

  EXPECT_EQ(guess_catalog_language("中文字abc"), "zh");
  EXPECT_EQ(guess_catalog_language("中文abc"), "en");
  EXPECT_EQ(guess_catalog_language("12345 !"), std::nullopt);
  EXPECT_EQ(guess_catalog_language(""), std::nullopt);

  YoutubeVideoRecord video;
  video.id = "v";
  video.status = "failed";
  video.subtitle_error = "no subtitles";
  video.summary = "a summary";
  video.description = "the description";
  EXPECT_EQ(catalog_item_from_video(video).preview_text, "no subtitles");
  video.status = "Failed";
  EXPECT_EQ(catalog_item_from_video(video).preview_text, "a summary");
  video.summary = "  ";
  KnowledgeCatalogSummary video_item = catalog_item_from_video(video);
  EXPECT_EQ(video_item.preview_text, "the description");
  EXPECT_EQ(video_item.kind, "youtube-video");
  EXPECT_EQ(video_item.author, "YouTube");
  EXPECT_TRUE(video_item.has_video);

  DocumentKnowledgeSourceRecord source;
  source.id = "s";
  source.name = "Laws";
  source.root_path = "/nowhere/laws";
  source.indexing = true;
  source.index_error = "old error";
  KnowledgeCatalogSummary source_item = catalog_item_from_document_source(source);
  EXPECT_EQ(source_item.preview_text, "/nowhere/laws");
  EXPECT_EQ(source_item.status, "indexing");
  EXPECT_EQ(source_item.author, "");
  source.indexing = false;
  source.sample_files = {"a b.md", "c.md"};
  source_item = catalog_item_from_document_source(source);
  EXPECT_EQ(source_item.preview_text, "a b.md c.md");
  EXPECT_EQ(source_item.status, "old error");
  EXPECT_EQ(source_item.language, "en");
}

class NoteCatalogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    state = testing::make_test_app_state(env, Json::object());
    root = workspace_root(*state).value();
    knowledge = root / "knowledge";
  }
  std::vector<KnowledgeCatalogFile> files_of(Result<std::vector<KnowledgeCatalogFile>> files) {
    EXPECT_TRUE(files.ok()) << files.error();
    return files.ok() ? *files : std::vector<KnowledgeCatalogFile>{};
  }
  // item_id -> item_hash of the stored catalog.
  std::map<std::string, std::string> stored_hashes() {
    SqliteConnection db = open_knowledge_catalog(*state).value();
    auto stmt = prepare_statement(db, "SELECT item_id, item_hash FROM knowledge_items ORDER BY item_id").value();
    std::map<std::string, std::string> out;
    while (stmt.step().value()) out[stmt.text(0).value()] = stmt.text(1).value();
    return out;
  }
  testing::TempEnv env;
  std::unique_ptr<AppState> state;
  fs::path root;
  fs::path knowledge;
};

TEST_F(NoteCatalogTest, FileRowsAndPlaceholders) {
  const fs::path note_dir = knowledge / "redbook" / "n1";
  write_file(note_dir / "meta.json", "{}");
  write_file(note_dir / "content.md", "body");
  fs::create_directories(note_dir / "content.html");  // a folder: left out
  KnowledgeCatalogSummary note;
  note.item_id = "n1";
  note.folder_path = note_dir.string();
  auto files = files_of(note_item_files(note));
  ASSERT_EQ(files.size(), 2u);
  EXPECT_EQ(files[0].role, "meta");
  EXPECT_EQ(files[1].role, "content");
  EXPECT_EQ(files[1].size_bytes, 4);
  EXPECT_EQ(files[1].file_path, (note_dir / "content.md").string());
  EXPECT_EQ(files[1].content_hash.size(), 16u);
  note.folder_path.reset();
  EXPECT_TRUE(files_of(note_item_files(note)).empty());

  const fs::path video_dir = knowledge / "youtube" / "v1";
  write_file(video_dir / "thumbnail.jpg", "jpg");
  write_file(video_dir / "subtitle.vtt", "WEBVTT");
  KnowledgeCatalogSummary video;
  video.item_id = "v1";
  video.folder_path = video_dir.string();
  files = files_of(video_item_files(video));
  ASSERT_EQ(files.size(), 2u);
  EXPECT_EQ(files[0].role, "thumb");
  EXPECT_EQ(files[1].role, "subtitle");

  // Eight sample files present: the first six count.
  const fs::path source_root = root / "docs-source";
  DocumentKnowledgeSourceRecord source;
  source.id = "s1";
  source.root_path = source_root.string();
  source.file_count = 8;
  source.updated_at = "99";
  for (int i = 0; i < 8; ++i) {
    source.sample_files.push_back("f" + std::to_string(i) + ".md");
    write_file(source_root / source.sample_files.back(), "x");
  }
  files = files_of(document_source_item_files(catalog_item_from_document_source(source)));
  ASSERT_EQ(files.size(), 6u);
  EXPECT_EQ(files[5].file_path, (source_root / "f5.md").string());
  EXPECT_EQ(files[5].role, "asset");

  // A single-file root is its own row.
  DocumentKnowledgeSourceRecord single = source;
  single.root_path = (source_root / "f7.md").string();
  files = files_of(document_source_item_files(catalog_item_from_document_source(single)));
  ASSERT_EQ(files.size(), 1u);
  EXPECT_EQ(files[0].file_path, single.root_path);

  // The root is gone: one placeholder row.
  fs::remove_all(source_root);
  KnowledgeCatalogSummary gone = catalog_item_from_document_source(source);
  files = files_of(document_source_item_files(gone));
  ASSERT_EQ(files.size(), 1u);
  EXPECT_EQ(files[0].file_path, source_root.string());
  EXPECT_EQ(files[0].size_bytes, 8);
  EXPECT_EQ(files[0].mtime_ms, 0);
  EXPECT_EQ(files[0].role, "asset");
  std::vector<KnowledgeCatalogSummary> items{gone};
  compute_catalog_item_hashes(items, {});  // no files: the preview's hash
  KnowledgeCatalogSummary with_preview;
  with_preview.preview_text = source_root.string() + ":8:99";
  std::vector<KnowledgeCatalogSummary> same{with_preview};
  compute_catalog_item_hashes(same, {});
  EXPECT_EQ(files[0].content_hash, same[0].item_hash);
  EXPECT_EQ(files[0].content_hash.size(), 16u);

  // Without a root the placeholder names the item.
  source.root_path.clear();
  files = files_of(document_source_item_files(catalog_item_from_document_source(source)));
  ASSERT_EQ(files.size(), 1u);
  EXPECT_EQ(files[0].file_path, "s1");
}

TEST_F(NoteCatalogTest, ItemHashesFollowRolesAndContents) {
  std::vector<KnowledgeCatalogSummary> items(3);
  items[0].item_id = "a";
  items[1].item_id = "b";
  items[2].item_id = "c";
  items[2].preview_text = "preview";
  std::vector<KnowledgeCatalogFile> files{{"/1", "a", "h1", 1, 1, "meta"},
                                          {"/2", "b", "h1", 1, 1, "content"},
                                          {"/3", "a", "h2", 1, 1, "content"}};
  compute_catalog_item_hashes(items, files);
  EXPECT_NE(items[0].item_hash, items[1].item_hash);  // the role counts
  std::vector<KnowledgeCatalogSummary> again = items;
  std::vector<KnowledgeCatalogFile> swapped{files[2], files[1], files[0]};
  compute_catalog_item_hashes(again, swapped);
  EXPECT_NE(again[0].item_hash, items[0].item_hash);  // so does the order
  EXPECT_EQ(again[1].item_hash, items[1].item_hash);
  // SipHash-1-3, zero keys, over "metah1contenth2".
  std::vector<KnowledgeCatalogSummary> text_only(1);
  text_only[0].preview_text = "metah1contenth2";
  compute_catalog_item_hashes(text_only, {});
  EXPECT_EQ(text_only[0].item_hash, items[0].item_hash);
  EXPECT_EQ(items[2].item_hash.size(), 16u);
}

TEST_F(NoteCatalogTest, PicturesCountOnlyInsideTheWorkspace) {
  const fs::path note_dir = knowledge / "redbook" / "n1";
  write_file(note_dir / "images" / "a.png", "png");
  write_file(note_dir / "images" / "b.JPG", "jpg");
  write_file(note_dir / "images" / "c.gif", "gif");
  write_file(env.root() / "outside" / "secret.png", "png");
  fs::create_symlink(env.root() / "outside" / "secret.png", note_dir / "images" / "link.png");
  fs::create_directories(note_dir / "images" / "folder.png");
  KnowledgeNoteRecord note;
  note.images = {"file://" + (note_dir / "images" / "a.png").string(),
                 (note_dir / "images" / "b.JPG").string(),
                 (note_dir / "images" / "c.gif").string(),
                 (env.root() / "outside" / "secret.png").string(),
                 (note_dir / "images" / "link.png").string(),
                 (note_dir / "images" / "folder.png").string(),
                 (note_dir / "images" / "missing.png").string(),
                 (note_dir / "images" / "a.png").string()};
  note.cover = (note_dir / "images" / "b.JPG").string();
  std::vector<fs::path> paths = note_visual_image_paths(note, root);
  EXPECT_EQ(paths, (std::vector<fs::path>{note_dir / "images" / "a.png", note_dir / "images" / "b.JPG"}));

  YoutubeVideoRecord video;
  const fs::path video_dir = knowledge / "youtube" / "v1";
  write_file(video_dir / "thumbnail.jpg", "jpg");
  video.folder_path = video_dir.string();
  video.thumbnail_url = (env.root() / "outside" / "secret.png").string();
  EXPECT_EQ(video_visual_image_paths(video, root), std::vector<fs::path>{video_dir / "thumbnail.jpg"});
  fs::remove(video_dir / "thumbnail.jpg");
  fs::create_symlink(env.root() / "outside" / "secret.png", video_dir / "thumbnail.jpg");
  EXPECT_TRUE(video_visual_image_paths(video, root).empty());
  video.thumbnail_url = "file://" + (note_dir / "images" / "a.png").string();
  EXPECT_EQ(video_visual_image_paths(video, root), std::vector<fs::path>{note_dir / "images" / "a.png"});
}

TEST_F(NoteCatalogTest, RebuildProgress) {
  auto progress = [&] {
    return state->knowledge_index_jobs.with([](KnowledgeIndexJobFlags& f) { return f.rebuild_progress; }).value();
  };
  struct Case {
    uint64_t done, total;
    double expected;
  };
  for (const Case& c : std::vector<Case>{{0, 10, 0.05}, {5, 10, 0.5}, {12, 10, 0.95}, {1, 4, 0.275}, {3, 4, 0.725}}) {
    ASSERT_TRUE(set_index_rebuild_progress(*state, c.done, c.total).ok());
    EXPECT_DOUBLE_EQ(progress().value_or(-1), c.expected) << c.done << "/" << c.total;
  }
  ASSERT_TRUE(set_index_rebuild_progress(*state, 3, 0).ok());
  EXPECT_DOUBLE_EQ(progress().value_or(-1), 0.725);
  state->knowledge_index_jobs.mark_broken();
  EXPECT_EQ(set_index_rebuild_progress(*state, 1, 2).error(), "knowledge index state lock 已损坏");
}

TEST_F(NoteCatalogTest, RefreshWritesTheCatalogAndAnnouncesIt) {
  testing::ScopedRecordingSink sink;
  const fs::path note_dir = knowledge / "redbook" / "n1";
  write_file(note_dir / "meta.json", R"({"id":"n1","title":"Note","captureKind":"zhihu-answer","createdAt":"5"})");
  write_file(note_dir / "content.md", "正文");
  const fs::path bare_dir = knowledge / "wechat" / "n2";  // no files of its list besides meta
  write_file(bare_dir / "meta.json", R"({"id":"n2","title":"Bare","createdAt":"4"})");
  write_file(knowledge / "docs" / "sources.json", R"({"sources":[{"id":"s1","name":"Gone","rootPath":")" +
                                                      (root / "gone").string() +
                                                      R"(","fileCount":3,"updatedAt":"9","createdAt":"1"}]})");
  ASSERT_TRUE(refresh_knowledge_catalog(*state).ok());
  std::map<std::string, std::string> first = stored_hashes();
  EXPECT_EQ(first.size(), 3u);  // n1, n2 (meta.json) and the source with its placeholder
  EXPECT_TRUE(first.contains("n1"));
  EXPECT_TRUE(first.contains("s1"));
  ASSERT_EQ(sink->named("knowledge:catalog-updated").size(), 1u);
  EXPECT_TRUE(sink->named("knowledge:catalog-updated")[0].payload().is_string());
  auto last = state->knowledge_index_jobs.with([](KnowledgeIndexJobFlags& f) { return f.last_indexed_at; }).value();
  EXPECT_TRUE(last.has_value());
  {
    SqliteConnection db = open_knowledge_catalog(*state).value();
    auto kind = prepare_statement(db, "SELECT kind FROM knowledge_items WHERE item_id = 'n1'").value();
    ASSERT_TRUE(kind.step().value());
    EXPECT_EQ(kind.text(0).value(), "zhihu-answer");
  }

  ASSERT_TRUE(refresh_knowledge_catalog(*state).ok());
  EXPECT_EQ(stored_hashes(), first);
  write_file(note_dir / "meta.json", R"({"id":"n1","title":"Note","captureKind":"zhihu-answer","createdAt":"6"})");
  ASSERT_TRUE(refresh_knowledge_catalog(*state).ok());
  std::map<std::string, std::string> changed = stored_hashes();
  EXPECT_NE(changed["n1"], first["n1"]);
  EXPECT_EQ(changed["n2"], first["n2"]);

  // A file that exists but cannot be read ends the refresh; nothing is sent.
  if (::geteuid() != 0) {
    sink->clear();
    fs::permissions(note_dir / "content.md", fs::perms::none);
    Status failed = refresh_knowledge_catalog(*state);
    fs::permissions(note_dir / "content.md", fs::perms::owner_all);
    EXPECT_FALSE(failed.ok());
    EXPECT_TRUE(sink->events().empty());
    EXPECT_EQ(stored_hashes(), changed);
  }
}

}  // namespace
}  // namespace zarvo

// Indexing document sources on real files and a real catalog: the walk (hidden
// files, links, cycles, the folders it never enters), size limits, skipped
// files recorded in knowledge_index_errors, duplicate visual candidates, the
// parse cache and the immediate storage of visual documents.
#include "knowledge_index/source_file_indexing.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "app_state/app_store.h"
#include "app_state/workspace.h"
#include "core/paths.h"
#include "document_parse/document_fixtures.h"
#include "agent_host/fake_program.h"
#include "knowledge_index/files_prepared_ahead.h"
#include "knowledge_index/migration.h"
#include "knowledge_index/schema.h"
#include "knowledge_index/source_fingerprint.h"
#include "knowledge_index/visual_candidate_path.h"
#include "support/file_modes_honoured.h"
#include "support/temp_env.h"
#include "support/test_app_state.h"

namespace zarvo {
namespace {

namespace fs = std::filesystem;

void write(const fs::path& path, const std::string& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

// A file of `size` bytes that reads as zeros without taking the space.
void sparse(const fs::path& path, uint64_t size) {
  write(path, "");
  fs::resize_file(path, size);
}

// Text lines up to exactly `size` bytes.
std::string text_of_size(size_t size) {
  std::string out;
  out.reserve(size);
  while (out.size() < size) out += "knowledge index line of plain words\n";
  out.resize(size);
  return out;
}

// A valid 1×1 PNG.
std::string tiny_png() {
  const unsigned char bytes[] = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A, 0x00, 0x00, 0x00, 0x0D, 0x49, 0x48,
                                 0x44, 0x52, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x08, 0x06, 0x00, 0x00,
                                 0x00, 0x1F, 0x15, 0xC4, 0x89, 0x00, 0x00, 0x00, 0x0A, 0x49, 0x44, 0x41, 0x54, 0x78,
                                 0x9C, 0x63, 0x00, 0x01, 0x00, 0x00, 0x05, 0x00, 0x01, 0x0D, 0x0A, 0x2D, 0xB4, 0x00,
                                 0x00, 0x00, 0x00, 0x49, 0x45, 0x4E, 0x44, 0xAE, 0x42, 0x60, 0x82};
  return std::string(reinterpret_cast<const char*>(bytes), sizeof bytes);
}

std::vector<std::string> relative_paths(const SourceIndexResult& result) {
  std::vector<std::string> out;
  for (const auto& row : result.rows) out.push_back(row.relative_path);
  std::sort(out.begin(), out.end());
  return out;
}

using testing::FileModesHonoured;

class SourceIndexingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    state = testing::make_test_app_state(env, Json::object());
    source = env.root() / "source";
    fs::create_directories(source);
  }
  Result<SourceIndexResult> index(const fs::path& root, VisualCandidateSet* candidates = nullptr, bool strict = true,
                                  const std::string& id = "src") {
    return index_document_source_path(*state, id, "Source", root, "500", strict, candidates);
  }
  std::string single_text(const std::string& sql) {
    auto db = ensure_and_open_knowledge_catalog(*state).value();
    auto stmt = prepare_statement(db, sql);
    if (!stmt.ok() || !stmt->step().value()) return "";
    return stmt->optional_text(0).value().value_or("");
  }
  testing::TempEnv env;
  std::unique_ptr<AppState> state;
  fs::path source;
};

TEST(VisualCandidatePath, ExtensionsAndSizeLimits) {
  struct Case {
    std::string name;
    bool candidate;
    uint64_t limit;
  };
  const Case cases[] = {
      {"Scan.PDF", true, kPdfSizeLimit},
      {"photo.gif", false, kOtherFileSizeLimit},
      {"a.JpEg", true, kImageSizeLimit},
      {"b.heic", true, kImageSizeLimit},
      {"c.tiff", true, kImageSizeLimit},
      {"notes.md", false, kOtherFileSizeLimit},
      {"noext", false, kOtherFileSizeLimit},
      {".pdf", false, kOtherFileSizeLimit},
      {"x.", false, kOtherFileSizeLimit},
      {"bad.p\xff"
       "df",
       false, kOtherFileSizeLimit},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(is_visual_candidate_path(c.name), c.candidate) << c.name;
    EXPECT_EQ(source_file_size_limit("dir/" + c.name), c.limit) << c.name;
  }
  EXPECT_EQ(kPdfSizeLimit, 134217728u);
  EXPECT_EQ(kImageSizeLimit, 67108864u);
  EXPECT_EQ(kOtherFileSizeLimit, 4194304u);
}

TEST_F(SourceIndexingTest, WalksEverythingOnceAndSkipsWhatFails) {
  write(source / "a.md", "# A\n\nhello world\n");
  write(source / "sub" / "b.txt", "plain text in a folder\n");
  write(source / ".hidden" / "c.md", "hidden files are indexed too\n");
  write(source / "exact.txt", text_of_size(4194304));
  write(source / "over.txt", text_of_size(4194305));
  sparse(source / "huge.png", kImageSizeLimit + 1);
  write(source / "damaged.docx", "this is no zip archive");
  fs::create_symlink(source / "gone", source / "broken-link");
  fs::create_directory_symlink(source, source / "sub" / "loop");  // a cycle back to the root
  ASSERT_EQ(::mkfifo((source / "pipe.md").c_str(), 0600), 0);     // would hold any reader

  ::testing::internal::CaptureStderr();
  auto result = index(source);
  const std::string err = ::testing::internal::GetCapturedStderr();
  ASSERT_TRUE(result.ok()) << result.error();
  EXPECT_EQ(relative_paths(*result), (std::vector<std::string>{".hidden/c.md", "a.md", "exact.txt", "sub/b.txt"}));
  EXPECT_NE(err.find("[Zarvo knowledge index] skipped " + (source / "damaged.docx").string() + ": "), std::string::npos)
      << err;
  EXPECT_EQ(err.find("over.txt"), std::string::npos) << err;
  EXPECT_EQ(err.find("huge.png"), std::string::npos) << err;
  EXPECT_NE(single_text("SELECT message FROM knowledge_index_errors WHERE path = '" +
                        (source / "damaged.docx").string() + "'"),
            "");

  // Blocks follow their rows, ids counted per document, root as given.
  ASSERT_FALSE(result->blocks.empty());
  for (const auto& block : result->blocks) {
    EXPECT_EQ(block.root_path, source.string());
    EXPECT_EQ(block.block_id.rfind(block.document_id + "#", 0), 0u) << block.block_id;
    EXPECT_EQ(block.source_name, "Source");
    EXPECT_EQ(block.updated_at, "500");
  }
  const auto& row = result->rows.front();
  EXPECT_EQ(row.content_hash, file_fingerprint(row.absolute_path).value().content_hash);
  EXPECT_EQ(row.updated_at, "500");

  // Mended, the file is indexed and its recorded error goes.
  write(source / "damaged.docx", testing::zip_bytes(testing::docx_entries({"mended document"})));
  auto again = index(source);
  ASSERT_TRUE(again.ok()) << again.error();
  EXPECT_EQ(again->rows.size(), 5u);
  EXPECT_EQ(single_text("SELECT CAST(COUNT(*) AS TEXT) FROM knowledge_index_errors"), "0");
}

// The walk reads each file through its opened descriptor, whose name has no
// extension: what the name tells comes from the name the file is shown by.
// A delimited text file's strategy, every block's type and its citation
// anchors keep its extension as written.
TEST_F(SourceIndexingTest, ADelimitedTextFileKeepsItsExtensionAsWritten) {
  struct Case {
    std::string name, kind;
  };
  const Case cases[] = {{"Data.TSV", "TSV"}, {"Data.CSV", "CSV"}, {"lower.tsv", "tsv"}, {"plain.csv", "csv"}};
  for (const Case& c : cases) write(source / c.name, "name\tcount\nalpha\t1\nbeta\t2\n");
  auto result = index(source);
  ASSERT_TRUE(result.ok()) << result.error();
  ASSERT_EQ(result->rows.size(), std::size(cases));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string document_id = "src:" + c.name;
    auto row = std::find_if(result->rows.begin(), result->rows.end(),
                            [&](const CanonicalDocumentRow& r) { return r.relative_path == c.name; });
    ASSERT_NE(row, result->rows.end());
    auto document = parse_canonical_document(row->canonical_json);
    ASSERT_TRUE(document.ok()) << document.error();
    EXPECT_EQ(document->parser_info.strategy, c.kind);
    std::vector<DocumentBlockRecord> blocks;
    for (const auto& block : result->blocks)
      if (block.document_id == document_id) blocks.push_back(block);
    ASSERT_FALSE(blocks.empty());
    for (const auto& block : blocks) {
      EXPECT_EQ(block.block_type, c.kind);
      EXPECT_EQ(block.section_path_json, R"(["sheet","Sheet1"])");
    }
    const auto anchors = build_citation_anchors(blocks);
    ASSERT_FALSE(anchors.empty());
    for (const auto& anchor : anchors) EXPECT_EQ(anchor.block_type, c.kind) << anchor.anchor_id;
  }
}

TEST_F(SourceIndexingTest, AFolderThatCannotBeListedIsSkippedButAnUnlistableRootFails) {
  write(source / "a.md", "readable\n");
  write(source / "closed" / "b.md", "behind a closed folder\n");
  fs::permissions(source / "closed", fs::perms::none);
  Result<SourceIndexResult> walked = make_error("not run");
  Result<SourceIndexResult> closed_root = make_error("not run");
  ::testing::internal::CaptureStderr();
  {
    FileModesHonoured modes;
    walked = index(source);
    closed_root = index(source / "closed");
  }
  const std::string err = ::testing::internal::GetCapturedStderr();
  fs::permissions(source / "closed", fs::perms::owner_all);
  ASSERT_TRUE(walked.ok()) << walked.error();
  EXPECT_EQ(relative_paths(*walked), std::vector<std::string>{"a.md"});
  EXPECT_NE(err.find("[Zarvo knowledge index] skipped " + (source / "closed").string() + ": Permission denied"),
            std::string::npos)
      << err;
  EXPECT_NE(single_text("SELECT message FROM knowledge_index_errors WHERE path = '" + (source / "closed").string() +
                        "'"),
            "");
  ASSERT_FALSE(closed_root.ok());
  EXPECT_NE(closed_root.error().find("Permission denied"), std::string::npos) << closed_root.error();

  // Open again, the folder is walked and its recorded error goes.
  auto reopened = index(source);
  ASSERT_TRUE(reopened.ok()) << reopened.error();
  EXPECT_EQ(relative_paths(*reopened), (std::vector<std::string>{"a.md", "closed/b.md"}));
  EXPECT_EQ(single_text("SELECT CAST(COUNT(*) AS TEXT) FROM knowledge_index_errors"), "0");
}

TEST_F(SourceIndexingTest, RootsSingleFilesAndMissingFolders) {
  write(source / "sub" / "one.md", "single file source\n");
  auto single = index(source / "sub" / "one.md");
  ASSERT_TRUE(single.ok()) << single.error();
  ASSERT_EQ(single->rows.size(), 1u);
  EXPECT_EQ(single->rows[0].relative_path, "one.md");
  EXPECT_EQ(single->blocks[0].root_path, (source / "sub").string());

  ASSERT_EQ(::mkfifo((source / "pipe.md").c_str(), 0600), 0);
  EXPECT_TRUE(index(source / "pipe.md").value().rows.empty());
  auto missing = index(source / "missing");
  ASSERT_FALSE(missing.ok());
  EXPECT_NE(missing.error().find("No such file or directory"), std::string::npos) << missing.error();

  // A failing single file is skipped and recorded like any other.
  write(source / "bad.docx", "no zip");
  ::testing::internal::CaptureStderr();
  auto bad = index(source / "bad.docx");
  ::testing::internal::GetCapturedStderr();
  ASSERT_TRUE(bad.ok());
  EXPECT_TRUE(bad->rows.empty());
  std::vector<DocumentBlockRecord> blocks;
  std::vector<CanonicalDocumentRow> rows;
  EXPECT_FALSE(
      index_knowledge_file(*state, "src", "Source", source, source / "bad.docx", "1", true, blocks, rows, nullptr).ok());
  EXPECT_TRUE(rows.empty());
}

TEST_F(SourceIndexingTest, AFaultOfTheIndexItselfFailsTheSourceInsteadOfSkippingEveryFile) {
  write(source / "a.md", "text\n");
  ASSERT_TRUE(ensure_knowledge_catalog(*state).ok());
  state->store->mark_broken();  // the settings cannot be read
  auto result = index(source);
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error(), "状态锁已损坏");
}

TEST_F(SourceIndexingTest, NeverEntersTheIndexFolderOrTheApplicationData) {
  const fs::path workspace = workspace_root(*state).value();
  write(workspace / "notes" / "n.md", "a workspace note\n");
  // Other spaces live inside the default space's folder: their index folders
  // are passed over like the active one's, also through a link.
  write(knowledge_index_root_of(workspace / "spaces" / "other") / "stale.md", "another space's index\n");
  fs::create_directory_symlink(knowledge_index_root_of(workspace / "spaces" / "other"),
                               workspace / "notes" / "index-link");
  write(app_data_dir() / "secrets.md", "credentials live here\n");
  fs::create_directory_symlink(app_data_dir(), workspace / "notes" / "data-link");
  fs::create_symlink(app_data_dir() / "secrets.md", workspace / "notes" / "secret-link.md");
  ASSERT_TRUE(ensure_knowledge_catalog(*state).ok());

  // Twice, the second time with the root written with a trailing separator.
  for (const std::string& root : {workspace.string(), workspace.string() + "/"}) {
    auto result = index(root);
    ASSERT_TRUE(result.ok()) << result.error();
    for (const auto& row : result->rows) {
      EXPECT_EQ(row.relative_path.find(".zarvo/index"), std::string::npos) << row.relative_path;
      EXPECT_EQ(row.relative_path.find("secret"), std::string::npos) << row.relative_path;
      EXPECT_EQ(row.relative_path.find("data-link"), std::string::npos) << row.relative_path;
      EXPECT_EQ(row.relative_path.find("stale"), std::string::npos) << row.relative_path;
    }
    auto paths = relative_paths(*result);
    EXPECT_NE(std::find(paths.begin(), paths.end(), "notes/n.md"), paths.end());
  }
  EXPECT_TRUE(index(app_data_dir())->rows.empty());
  EXPECT_TRUE(index(app_data_dir() / "secrets.md")->rows.empty());
}

// A space's own ".zarvo" is passed over whole: its lock (the program's pid
// and data folder), attachments and caches are no one's documents, whether
// the root holds the space, the default base above every space or lies in
// that folder itself, and through a link too.
TEST_F(SourceIndexingTest, NeverIndexesASpacesOwnFolder) {
  const fs::path workspace = workspace_root(*state).value();
  const fs::path own = workspace / ".zarvo";
  write(workspace / "notes" / "n.md", "a workspace note\n");
  write(own / "zarvo.lock", "{\"pid\": 4242, \"dataDir\": \"/secret/data\"}\n");
  write(own / "chat-attachments" / "attached.md", "an attachment copy\n");
  write(workspace / "spaces" / "other" / ".zarvo" / "memo.md", "another space's own\n");
  fs::create_directory_symlink(own, workspace / "notes" / "own-link");
  fs::create_symlink(own / "zarvo.lock", workspace / "notes" / "lock-link.md");
  ASSERT_TRUE(ensure_knowledge_catalog(*state).ok());
  // The workspace itself, and the home folder holding it.
  for (const fs::path& root : {workspace, env.home()}) {
    SCOPED_TRACE(root.string());
    auto result = index(root);
    ASSERT_TRUE(result.ok()) << result.error();
    auto paths = relative_paths(*result);
    for (const auto& path : paths) {
      EXPECT_FALSE((root / path).string().starts_with(own.string() + "/")) << path;
      for (const char* mark : {"zarvo.lock", "attached", "memo", "-link"})
        EXPECT_EQ(path.find(mark), std::string::npos) << path;
    }
    EXPECT_EQ(std::count_if(paths.begin(), paths.end(), [](const auto& p) { return p.ends_with("notes/n.md"); }), 1);
  }
  for (const fs::path& root : {own, own / "chat-attachments", own / "zarvo.lock"}) {
    SCOPED_TRACE(root.string());
    auto result = index(root);
    ASSERT_TRUE(result.ok()) << result.error();
    EXPECT_TRUE(result->rows.empty()) << relative_paths(*result).front();
  }
}

// A link is followed only while its real path stays inside the root: links
// to a file, a folder and the process's environment elsewhere are passed by
// (nothing indexed, nothing recorded), links that stay inside are followed.
TEST_F(SourceIndexingTest, LinksAreFollowedOnlyWhileTheyStayInsideTheRoot) {
  const fs::path elsewhere = env.root() / "elsewhere";
  write(elsewhere / "secret.md", "outside secret words\n");
  write(elsewhere / "folder" / "inner.md", "outside folder words\n");
  write(source / "real" / "kept.md", "inside words\n");
  fs::create_symlink(elsewhere / "secret.md", source / "file-link.md");
  fs::create_directory_symlink(elsewhere / "folder", source / "folder-link");
  fs::create_symlink("/proc/self/environ", source / "environ.txt");
  fs::create_directory_symlink("/sys/kernel", source / "kernel");
  fs::create_symlink(source / "real" / "kept.md", source / "inside-link.md");
  fs::create_symlink("kept.md", source / "real" / "relative-link.md");

  auto result = index(source);
  ASSERT_TRUE(result.ok()) << result.error();
  const std::vector<std::string> inside = {"inside-link.md", "real/kept.md", "real/relative-link.md"};
  EXPECT_EQ(relative_paths(*result), inside);
  for (const auto& block : result->blocks) EXPECT_EQ(block.text.find("outside"), std::string::npos) << block.text;
  EXPECT_EQ(single_text("SELECT CAST(COUNT(*) AS TEXT) FROM knowledge_index_errors"), "0");

  // A root registered through a link: links are judged against its real path.
  const fs::path linked_root = env.root() / "linked-root";
  fs::create_directory_symlink(source, linked_root);
  auto through_link = index(linked_root);
  ASSERT_TRUE(through_link.ok()) << through_link.error();
  EXPECT_EQ(relative_paths(*through_link), inside);
  // The kernel's views are never a root either.
  EXPECT_TRUE(index("/proc/self/fdinfo").value().rows.empty());
}

// A walk holds one path and one list of names per level: a chain of 1,900
// folders is walked to its end, every level's file indexed.
TEST_F(SourceIndexingTest, ADeepChainOfFoldersIsWalkedToItsEnd) {
  fs::path folder = source;
  std::string expected_last;
  for (int depth = 1; depth <= 1900; ++depth) {
    folder /= "d";
    fs::create_directory(folder);  // one level at a time: the whole chain is too long for one call
    expected_last += "d/";
  }
  std::ofstream(folder / "deep.md") << "the deepest words\n";
  write(source / "d" / "top.md", "near the top\n");
  auto result = index(source);
  ASSERT_TRUE(result.ok()) << result.error();
  EXPECT_EQ(relative_paths(*result), (std::vector<std::string>{expected_last + "deep.md", "d/top.md"}));
}

// A PDF whose text takes pdftotext past its time limit is skipped with its
// error recorded, like every other file that fails.
TEST_F(SourceIndexingTest, APdfWhoseTextRunsPastTheLimitIsRecordedAsSkipped) {
  testing::FakeProgram slow(env, "pdftotext", "exec sleep 30\n");
  testing::ScopedVariables vars;
  vars.set("ZARVO_PDF_TEXT_LIMIT_MS", "200");
  write(source / "slow.pdf", "%PDF-1.4\n% a file pdftotext never finishes\n");
  write(source / "a.md", "# A\n\nreadable\n");
  ::testing::internal::CaptureStderr();
  auto result = index(source);
  const std::string err = ::testing::internal::GetCapturedStderr();
  ASSERT_TRUE(result.ok()) << result.error();
  EXPECT_EQ(relative_paths(*result), std::vector<std::string>{"a.md"});
  const std::string message =
      single_text("SELECT message FROM knowledge_index_errors WHERE path = '" + (source / "slow.pdf").string() + "'");
  EXPECT_EQ(message, "pdftotext did not finish within 200 ms");
  EXPECT_NE(err.find("skipped " + (source / "slow.pdf").string() + ": pdftotext did not finish"), std::string::npos)
      << err;
}

// The text of each document, by its path below the root.
std::map<std::string, std::string> texts_by_path(const SourceIndexResult& result) {
  std::map<std::string, std::string> out;
  for (const auto& block : result.blocks) out[block.relative_path] += block.text + "\n";
  return out;
}

// The small PDFs of a folder are read in one confined run: each is handed
// its own opened file and gives its own text, and the run sees no home, no
// variable of the program and no descriptor but the batch's files and
// outputs. (Read one run each, the twelve files gave twelve sandboxes.)
TEST_F(SourceIndexingTest, TheSmallPdfsOfAFolderAreReadInOneConfinedRun) {
  ScopedPreparedAheadLimits ahead({2, kPreparedAheadBytes, kPreparedAheadFiles});
  const fs::path mark = env.home() / "home-mark.txt";
  write(mark, "private");
  testing::ScopedVariables vars;
  vars.set("ZARVO_TEST_PDF_SECRET", "private-variable");
  // The tool prints its input's second line, its sandbox (the process
  // namespace it runs in), what it sees of the home and the variables, and
  // where each of its descriptors leads.
  testing::FakeProgram tool(env, "pdftotext",
                            "sed -n 2p \"$4\"\n"
                            "echo \"sandbox $(readlink /proc/self/ns/pid)\"\n"
                            "[ -e '" +
                                mark.string() +
                                "' ] && echo 'home seen'\n"
                                "echo \"variable ${ZARVO_TEST_PDF_SECRET:-unset}\"\n"
                                "for fd in /proc/$$/fd/*; do echo \"fd $(readlink \"$fd\")\"; done\n");
  const int count = 12;
  for (int i = 0; i < count; ++i)
    write(source / ("doc-" + std::to_string(i) + ".pdf"), "%PDF-1.4\nthe text of file " + std::to_string(i) + "\n");
  write(source / "notes.md", "# Notes\n\nbeside the PDFs\n");

  auto result = index(source);
  ASSERT_TRUE(result.ok()) << result.error();
  ASSERT_EQ(result->rows.size(), static_cast<size_t>(count + 1));
  const auto texts = texts_by_path(*result);
  std::set<std::string> sandboxes;
  for (int i = 0; i < count; ++i) {
    const std::string name = "doc-" + std::to_string(i) + ".pdf";
    ASSERT_TRUE(texts.count(name)) << name;
    const std::string& text = texts.at(name);
    EXPECT_NE(text.find("the text of file " + std::to_string(i) + "\n"), std::string::npos) << name << ": " << text;
    for (int other = 0; other < count; ++other)
      if (other != i) {
        EXPECT_EQ(text.find("the text of file " + std::to_string(other) + "\n"), std::string::npos) << name;
      }
    EXPECT_EQ(text.find("home seen"), std::string::npos) << text;
    EXPECT_NE(text.find("variable unset"), std::string::npos) << text;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
      if (line.rfind("sandbox ", 0) == 0) sandboxes.insert(line);
      if (line.rfind("fd ", 0) != 0) continue;
      const std::string target = line.substr(3);
      const bool batch_file = target.rfind((source / "doc-").string(), 0) == 0 || target.rfind("/memfd:", 0) == 0;
      // Beside them: the script itself, and the pipe its listing reads.
      const bool own = target == (env.root() / "bin" / "pdftotext").string() || target.rfind("pipe:", 0) == 0;
      EXPECT_TRUE(batch_file || own || target == "/dev/null") << name << ": " << target;
    }
  }
  EXPECT_EQ(sandboxes.size(), 1u) << ::testing::PrintToString(sandboxes);
}

// A file of a batch that runs past the time, or whose text passes what a
// batch holds of one file, is read alone: the one is skipped with the time
// recorded, the other indexed whole, and the files around them as always.
TEST_F(SourceIndexingTest, APdfOfABatchPastItsTimeOrItsBoundIsReadAlone) {
  ScopedPreparedAheadLimits ahead({2, kPreparedAheadBytes, kPreparedAheadFiles});
  testing::ScopedVariables vars;
  vars.set("ZARVO_PDF_TEXT_LIMIT_MS", "4000");
  testing::FakeProgram tool(env, "pdftotext",
                            "case \"$(sed -n 2p \"$4\")\" in\n"
                            "  slow) exec sleep 30 ;;\n"
                            "  big) yes 'a long line of the large text layer' | head -c 3000000; echo ;;\n"
                            "  *) sed -n 2p \"$4\" ;;\n"
                            "esac\n");
  for (const char* name : {"a", "b", "c", "d"}) {
    const std::string second = std::string(name) == "b"   ? "slow"
                               : std::string(name) == "c" ? "big"
                                                          : "plain " + std::string(name);
    write(source / (std::string(name) + ".pdf"), "%PDF-1.4\n" + second + "\n");
  }
  ::testing::internal::CaptureStderr();
  auto result = index(source);
  (void)::testing::internal::GetCapturedStderr();
  ASSERT_TRUE(result.ok()) << result.error();
  EXPECT_EQ(relative_paths(*result), (std::vector<std::string>{"a.pdf", "c.pdf", "d.pdf"}));
  const auto texts = texts_by_path(*result);
  EXPECT_NE(texts.at("a.pdf").find("plain a"), std::string::npos);
  EXPECT_NE(texts.at("d.pdf").find("plain d"), std::string::npos);
  size_t big = 0;
  for (char c : texts.at("c.pdf")) big += c != '\n';
  EXPECT_GT(big, 2900000u);  // nearly 3 MB without the line ends: whole, not cut at the batch's 2 MB
  EXPECT_EQ(single_text("SELECT message FROM knowledge_index_errors WHERE path = '" + (source / "b.pdf").string() +
                        "'"),
            "pdftotext did not finish within 4000 ms");
}

TEST_F(SourceIndexingTest, ADuplicateVisualCandidateIsIndexedOnceAndStoredAtOnce) {
  write(source / "image.png", tiny_png());
  // A second root reaching the same folder through a link.
  const fs::path other = env.root() / "other";
  fs::create_directory_symlink(source, other);

  VisualCandidateSet seen;
  ::testing::internal::CaptureStderr();
  auto first = index(source, &seen, true, "a");
  auto second = index(other, &seen, true, "b");
  const std::string err = ::testing::internal::GetCapturedStderr();
  ASSERT_TRUE(first.ok()) << first.error();
  ASSERT_TRUE(second.ok()) << second.error();
  ASSERT_EQ(first->rows.size(), 1u);
  EXPECT_TRUE(second->rows.empty());
  const std::string canonical = fs::canonical(source / "image.png").string();
  EXPECT_NE(err.find("[visual-index] skipped_duplicate_candidate path=" + canonical), std::string::npos) << err;
  EXPECT_NE(err.find("[visual-index] persisted_progress source=a path=image.png blocks="), std::string::npos) << err;

  // Stored before the run ends: the row and its blocks are in the catalog.
  ASSERT_TRUE(first->rows[0].canonical_json.find("\"visualManifest\"") != std::string::npos);
  EXPECT_EQ(single_text("SELECT document_id FROM knowledge_canonical_documents"), first->rows[0].document_id);
  EXPECT_EQ(single_text("SELECT CAST(COUNT(*) AS TEXT) FROM knowledge_document_blocks"),
            std::to_string(first->blocks.size()));

  // Without a candidate set both roots index the image.
  EXPECT_EQ(index(other, nullptr, true, "b")->rows.size(), 1u);
}

TEST_F(SourceIndexingTest, TheParseCacheTakesOverAnOlderParsersDocument) {
  const fs::path file = source / "law.md";
  write(file, "text as the file now holds it\n");
  const std::string hash = file_fingerprint(file).value().content_hash;
  CanonicalDocument cached;
  cached.document_id = "src:law.md";
  cached.source_id = "src";
  cached.absolute_path = file.string();
  cached.relative_path = "law.md";
  cached.source_type = "md";
  cached.content_origin = "native";
  cached.parser_info = {"zarvo-canonical", "stage7", "markdown", false};
  CanonicalBlock block;
  block.block_type = "paragraph";
  block.text = "text of the cached parse";
  block.content_origin = "native";
  cached.blocks = {block};
  {
    auto db = ensure_and_open_knowledge_catalog(*state).value();
    ASSERT_TRUE(insert_canonical_document_row(db, canonical_document_row(cached, hash, "1").value()).ok());
    ASSERT_TRUE(stamp_current_index_versions(db).ok());
  }

  auto reused = index(source, nullptr, false);
  ASSERT_TRUE(reused.ok()) << reused.error();
  ASSERT_EQ(reused->rows.size(), 1u);
  const auto& row = reused->rows[0];
  EXPECT_EQ(row.parser_name, "zarvo-canonical");
  EXPECT_EQ(row.parser_version, "stage8-v2");
  auto info = parse_canonical_document(row.canonical_json).value().parser_info;
  EXPECT_EQ(info.strategy, "markdown:fingerprint-cache");
  EXPECT_TRUE(info.fallback_used);
  EXPECT_EQ(reused->blocks[0].text, "text of the cached parse");

  // The strict lookup wants the current parser: the file is parsed anew.
  auto strict = index(source, nullptr, true);
  ASSERT_TRUE(strict.ok()) << strict.error();
  EXPECT_NE(strict->blocks[0].text.find("as the file now holds it"), std::string::npos);
}

TEST_F(SourceIndexingTest, AStrictHitWithStaleVisualResultsIsParsedAgain) {
  const fs::path image = source / "photo.png";
  write(image, tiny_png());
  const std::string hash = file_fingerprint(image).value().content_hash;
  // A stored image document of the current parser that never went through
  // visual indexing.
  CanonicalDocument cached;
  cached.document_id = "src:photo.png";
  cached.source_id = "src";
  cached.absolute_path = image.string();
  cached.relative_path = "photo.png";
  cached.source_type = "png";
  cached.content_origin = "native";
  cached.parser_info = {"zarvo-canonical", "stage8-v2", "image", false};
  {
    auto db = ensure_and_open_knowledge_catalog(*state).value();
    ASSERT_TRUE(insert_canonical_document_row(db, canonical_document_row(cached, hash, "1").value()).ok());
    ASSERT_TRUE(stamp_current_index_versions(db).ok());
  }
  ::testing::internal::CaptureStderr();
  auto strict = index(source, nullptr, true);
  auto lenient = index(source, nullptr, false);
  ::testing::internal::GetCapturedStderr();
  ASSERT_TRUE(strict.ok()) << strict.error();
  ASSERT_EQ(strict->rows.size(), 1u);
  EXPECT_NE(strict->rows[0].canonical_json.find("\"visualManifest\""), std::string::npos);
  // The lenient lookup takes the latest stored document as it is (the
  // strict run stored the parsed one at once).
  ASSERT_TRUE(lenient.ok()) << lenient.error();
  EXPECT_EQ(lenient->rows[0].canonical_json, strict->rows[0].canonical_json);
}

}  // namespace
}  // namespace zarvo

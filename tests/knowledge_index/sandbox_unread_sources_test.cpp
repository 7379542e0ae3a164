// The document sources some of whose files the content tools' sandbox kept
// unread: which recorded errors count for which source, and a real walk
// without a working bubblewrap, then with one.
#include "knowledge_index/sandbox_unread_sources.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <set>
#include <string_view>
#include <string>
#include <vector>

#include "agent_host/fake_program.h"
#include "helpers/content_tools.h"
#include "helpers/program_places.h"
#include "helpers/sandboxed_child.h"
#include "helpers/sidecar_programs.h"
#include "helpers/sqlite_statement.h"
#include "knowledge_index/schema.h"
#include "knowledge_index/source_file_indexing.h"
#include "support/temp_env.h"
#include "support/test_app_state.h"

namespace zarvo {
namespace {

namespace fs = std::filesystem;

void add_source(SqliteConnection& db, const std::string& id, const std::string& root) {
  auto stmt = prepare_statement(db,
                                "INSERT INTO knowledge_items (item_id, workspace_id, kind, title, root_path) "
                                "VALUES (?1, 'default', 'document-source', ?1, ?2)");
  ASSERT_TRUE(stmt.ok()) << stmt.error();
  ASSERT_TRUE(stmt->bind(1, id).bind(2, root).run().ok());
}

void add_error(SqliteConnection& db, const std::string& path, const std::string& message) {
  auto stmt =
      prepare_statement(db, "INSERT INTO knowledge_index_errors (path, message, updated_at) VALUES (?1, ?2, '1')");
  ASSERT_TRUE(stmt.ok()) << stmt.error();
  ASSERT_TRUE(stmt->bind(1, path).bind(2, message).run().ok());
}

TEST(SandboxUnreadSources, OnlyTheSandboxsErrorsWithinASourceCount) {
  testing::TempEnv env;
  auto state = testing::make_test_app_state(env, Json::object());
  auto db = ensure_and_open_knowledge_catalog(*state);
  ASSERT_TRUE(db.ok()) << db.error();
  const std::string sandbox = std::string(kContentSandboxUnavailable) + "bwrap: Creating new namespace failed";
  struct Case {
    const char* id;
    const char* root;
    const char* failed_path;
    std::string message;
    bool noted;
  };
  const Case cases[] = {
      {"below", "/data/papers", "/data/papers/sub/a.pdf", sandbox, true},
      {"slash", "/data/slash/", "/data/slash/b.pdf", sandbox, true},
      {"file", "/data/one.pdf", "/data/one.pdf", sandbox, true},
      // A sibling whose name begins with the root's is another folder.
      {"sibling", "/data/pap", "/data/pap-other/c.pdf", sandbox, false},
      {"other-error", "/data/slow", "/data/slow/d.pdf", "pdftotext did not finish within 200 ms", false},
      // The sandbox's words inside another error are not its failure.
      {"quoted", "/data/quoted", "/data/quoted/e.pdf", "cannot open: " + sandbox, false},
      {"clean", "/data/clean", "", "", false},
  };
  std::set<std::string> expected;
  for (const Case& c : cases) {
    add_source(*db, c.id, c.root);
    if (*c.failed_path) add_error(*db, c.failed_path, c.message);
    if (c.noted) expected.insert(c.id);
  }
  ASSERT_FALSE(HasFatalFailure());
  auto noted = sources_unread_for_sandbox(*db);
  ASSERT_TRUE(noted.ok()) << noted.error();
  EXPECT_EQ(*noted, expected);
}

// The system's bwrap, or none.
std::optional<fs::path> real_bwrap() {
  auto found = bwrap_program();
  return found.ok() ? std::optional<fs::path>(*found) : std::nullopt;
}

// A sandbox program the person set, written at `path`.
void write_sandbox_program(const fs::path& path, const std::string& body) {
  testing::write_file(path, "#!/bin/sh\n" + body);
  fs::permissions(path, fs::perms::owner_all);
}

// Without a working bubblewrap the folder's PDF fails with the sandbox's
// error and the source is noted; read again once bubblewrap works, the
// error and the note go. (The person's sandbox program first fails, then
// one that runs the real one is set.)
TEST(SandboxUnreadSources, TheNoteGoesOnceThePdfIsReadAgain) {
  const std::optional<fs::path> bwrap_found = real_bwrap();
  if (!bwrap_found) GTEST_SKIP() << "bubblewrap is not installed";
  testing::TempEnv env;
  auto state = testing::make_test_app_state(env, Json::object());
  const fs::path source = env.root() / "papers";
  testing::write_file(source / "report.pdf", "%PDF-1.4\nthe launch is in May\n");
  testing::write_file(source / "notes.md", "# Notes\n\nbeside the PDF\n");
  {
    auto db = ensure_and_open_knowledge_catalog(*state);
    ASSERT_TRUE(db.ok()) << db.error();
    add_source(*db, "papers", source.string());
    ASSERT_FALSE(HasFatalFailure());
  }
  auto noted = [&] {
    auto db = ensure_and_open_knowledge_catalog(*state);
    EXPECT_TRUE(db.ok()) << db.error();
    auto ids = db.ok() ? sources_unread_for_sandbox(*db) : Result<std::set<std::string>>(std::set<std::string>{});
    EXPECT_TRUE(ids.ok()) << ids.error();
    return ids.ok() ? *ids : std::set<std::string>{};
  };
  testing::ScopedVariables sandbox;
  {
    write_sandbox_program(env.root() / "failing" / "bwrap",
                          "echo 'bwrap: Creating new namespace failed: Operation not permitted' >&2\nexit 1\n");
    sandbox.set(kSandboxProgramVariable, (env.root() / "failing" / "bwrap").string());
    ::testing::internal::CaptureStderr();
    auto result = index_document_source_path(*state, "papers", "papers", source, "500", true, nullptr);
    (void)::testing::internal::GetCapturedStderr();
    ASSERT_TRUE(result.ok()) << result.error();
  }
  EXPECT_EQ(noted(), std::set<std::string>{"papers"});
  write_sandbox_program(env.root() / "working" / "bwrap", "exec '" + bwrap_found->string() + "' \"$@\"\n");
  sandbox.set(kSandboxProgramVariable, (env.root() / "working" / "bwrap").string());
  testing::FakeProgram tool(env, "pdftotext", "sed -n 2p \"$4\"\n");
  auto again = index_document_source_path(*state, "papers", "papers", source, "501", true, nullptr);
  ASSERT_TRUE(again.ok()) << again.error();
  EXPECT_EQ(again->rows.size(), 2u);
  EXPECT_EQ(noted(), std::set<std::string>{});
}

}  // namespace
}  // namespace zarvo

// The workspace search on real temporary trees: the query and pattern
// refusals, path and content hits in order, CRLF and invalid UTF-8, the
// limits, links that loop or lead out of the root, a FIFO, an unreadable
// folder, and the search through a session's real workspace paths.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <thread>

#include "app_state/workspace.h"
#include "helpers/unicode_lower.h"
#include "support/temp_env.h"
#include "support/test_app_state.h"
#include "tools/workspace_search/workspace_search.h"

namespace zarvo {
namespace {

namespace fs = std::filesystem;
using testing::TempEnv;
using testing::write_file;

class WorkspaceSearch : public ::testing::Test {
 protected:
  void SetUp() override {
    root = fs::canonical(env.root()) / "space";
    fs::create_directories(root);
  }

  // Resolves as the workspace tools do for the root itself, without
  // confinement, so the search's own checks are what a test sees.
  Result<Json> search(const Json& payload) {
    return search_workspace_with(
        [&](const std::string& text) -> Result<fs::path> {
          if (text == ".") return root;
          return (root / text).lexically_normal();
        },
        payload);
  }

  std::string error_of(const Json& payload) {
    auto r = search(payload);
    return r.ok() ? "ok: " + r->dump() : r.error();
  }

  std::vector<std::string> hit_keys(const Json& payload) {
    auto r = search(payload);
    EXPECT_TRUE(r.ok()) << r.error();
    std::vector<std::string> out;
    if (!r.ok()) return out;
    for (const auto& hit : (*r)["hits"]) {
      std::string key = hit["path"].get<std::string>() + ":" + hit["matchType"].get<std::string>();
      if (hit["lineNumber"].is_number()) key += ":" + std::to_string(hit["lineNumber"].get<int>());
      out.push_back(key);
    }
    return out;
  }

  TempEnv env;
  fs::path root;
};

TEST_F(WorkspaceSearch, RefusesMissingQueriesAndUnsafePatterns) {
  const std::string requires_query = R"(Search(path="workspace://", query="...") requires query)";
  const struct {
    Json payload;
    std::string expected;
  } cases[] = {
      {Json::object(), requires_query},
      {{{"query", 5}}, requires_query},
      {{{"query", "   "}}, requires_query},
      {{{"query", "x"}, {"pattern", "../x"}}, "parent directory traversal is not allowed"},
      {{{"query", "x"}, {"pattern", "a\\..\\b"}}, "parent directory traversal is not allowed"},
      {{{"query", "x"}, {"pattern", "/etc/*"}}, "absolute patterns are not allowed"},
      {{{"query", "x"}, {"pattern", "\\etc\\*"}}, "absolute patterns are not allowed"},
      {{{"query", "x"}, {"pattern", "C:/x/*"}}, "absolute patterns are not allowed"},
      {{{"query", "x"}, {"pattern", "\\\\server\\share\\*"}}, "absolute patterns are not allowed"},
      {{{"query", "x"}, {"pattern", "src/**a"}},
       "invalid glob pattern: Pattern syntax error near position 6: recursive wildcards must form a single path "
       "component"},
      {{{"query", "x"}, {"pattern", "[ab"}},
       "invalid glob pattern: Pattern syntax error near position 0: invalid range pattern"},
      {{{"query", "x"}, {"pattern", "***"}},
       "invalid glob pattern: Pattern syntax error near position 2: wildcards are either regular `*` or recursive "
       "`**`"},
      {{{"query", "x"}, {"path", "../elsewhere"}},
       "path is outside currentSpaceRoot: " + (root.parent_path() / "elsewhere").string()},
  };
  for (const auto& c : cases) EXPECT_EQ(error_of(c.payload), c.expected) << c.payload.dump();
}

TEST_F(WorkspaceSearch, PathHitComesBeforeContentHitsInByteOrder) {
  write_file(root / "notes" / "query.md", "Query here\n\nline QUERY\r\nno\n  query end  ");
  write_file(root / "B.txt", "query\n");
  write_file(root / "a" / "z.txt", "query\n");
  write_file(root / "plain.log", "query in a log\n");
  write_file(root / "LOUD.MD", "query loud\n");
  write_file(root / "archive.md.bak", "query\n");

  auto r = search({{"query", "  QUERY "}});
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ((*r)["query"], "QUERY");
  EXPECT_EQ((*r)["scopeKind"], "workspace");
  EXPECT_EQ((*r)["pattern"], "**/*");
  EXPECT_EQ((*r)["rootPath"], root.string());
  EXPECT_EQ((*r)["totalMatches"], 7);
  // Byte order puts capitals first; the log and the ".bak" file are not
  // searched by content, the capital ".MD" is.
  const std::vector<std::string> expected = {
      "B.txt:content:1",          "LOUD.MD:content:1",        "a/z.txt:content:1",        "notes/query.md:path",
      "notes/query.md:content:1", "notes/query.md:content:3", "notes/query.md:content:5",
  };
  EXPECT_EQ(hit_keys({{"query", "query"}}), expected);

  // CRLF is cut before the snippet, and snippets are trimmed lines.
  const Json& hits = (*r)["hits"];
  EXPECT_EQ(hits[5]["snippet"], "line QUERY");
  EXPECT_EQ(hits[6]["snippet"], "query end");
  EXPECT_EQ(hits[3]["snippet"], "notes/query.md");
  EXPECT_EQ(hits[3]["name"], "query.md");
  EXPECT_TRUE(hits[3]["lineNumber"].is_null());
}

TEST_F(WorkspaceSearch, LimitsAndSnippetLengths) {
  write_file(root / "long.txt", "zz" + std::string(998, 'y') + "\nzz\nzz\n");
  EXPECT_TRUE(hit_keys({{"query", "zz"}, {"limit", 0}}).empty());
  EXPECT_EQ(hit_keys({{"query", "zz"}, {"limit", "2"}}).size(), 2u);
  EXPECT_EQ(hit_keys({{"query", "zz"}, {"limit", "-7"}}).size(), 3u);

  auto by_default = search({{"query", "zz"}});
  ASSERT_TRUE(by_default.ok());
  EXPECT_EQ((*by_default)["hits"][0]["snippet"].get<std::string>().size(), 220u);
  auto widest = search({{"query", "zz"}, {"snippetChars", 5000}});
  EXPECT_EQ((*widest)["hits"][0]["snippet"].get<std::string>().size(), 800u);
  auto none = search({{"query", "zz"}, {"snippetChars", 0}});
  EXPECT_EQ((*none)["hits"][0]["snippet"], "");
}

TEST_F(WorkspaceSearch, InvalidUtf8TextGivesNoContentHitsAndNoError) {
  write_file(root / "bad-query.txt", "query \xFF\xFE\n");
  EXPECT_EQ(hit_keys({{"query", "query"}}), std::vector<std::string>{"bad-query.txt:path"});
}

TEST_F(WorkspaceSearch, MatchesNeverSpanLines) {
  write_file(root / "ascii.txt", "one two\r\nthree\nTWO two\n");
  write_file(root / "wide.txt", "\xC3\xA9 one two\r\nthree\n");
  EXPECT_TRUE(hit_keys({{"query", "two\nthree"}}).empty());
  EXPECT_TRUE(hit_keys({{"query", "two\r\nthree"}}).empty());
  EXPECT_EQ(hit_keys({{"query", "Two"}}),
            (std::vector<std::string>{"ascii.txt:content:1", "ascii.txt:content:3", "wide.txt:content:1"}));
}

TEST_F(WorkspaceSearch, UnicodeQueriesFoldCase) {
  write_file(root / "greek.txt", "ΟΔΥΣΣΕΥΣ\n\xC4\xB0stanbul\n");
  EXPECT_EQ(unicode_lower("ΟΔΥΣΣΕΥΣ"), "οδυσσευς");
  EXPECT_EQ(hit_keys({{"query", "οδυσσευς"}}), std::vector<std::string>{"greek.txt:content:1"});
  EXPECT_EQ(hit_keys({{"query", "\xC4\xB0stanbul"}}), std::vector<std::string>{"greek.txt:content:2"});
}

TEST_F(WorkspaceSearch, PatternOrPathChooseTheFiles) {
  write_file(root / "docs" / "a.md", "needle\n");
  write_file(root / "docs" / "deep" / "b.md", "needle\n");
  write_file(root / "other.md", "needle\n");
  const struct {
    Json payload;
    std::string pattern;
    size_t hits;
  } cases[] = {
      {{{"query", "needle"}, {"path", "docs"}}, "docs/**/*", 2},
      {{{"query", "needle"}, {"path", "docs/"}}, "docs/**/*", 2},
      {{{"query", "needle"}, {"path", "docs/a.md"}}, "docs/a.md", 1},
      {{{"query", "needle"}, {"path", "."}}, "**/*", 3},
      {{{"query", "needle"}, {"pattern", "*.MD"}}, "*.MD", 3},
      {{{"query", "needle"}, {"pattern", "docs\\*.md"}}, "docs/*.md", 2},
      // A given pattern wins; the path is not even resolved.
      {{{"query", "needle"}, {"pattern", "other.md"}, {"path", "../outside"}}, "other.md", 1},
      {{{"query", "needle"}, {"pattern", "   "}, {"path", 7}}, "**/*", 3},
  };
  for (const auto& c : cases) {
    auto r = search(c.payload);
    ASSERT_TRUE(r.ok()) << c.payload.dump() << ": " << r.error();
    EXPECT_EQ((*r)["pattern"], c.pattern) << c.payload.dump();
    EXPECT_EQ((*r)["hits"].size(), c.hits) << c.payload.dump();
  }
}

TEST_F(WorkspaceSearch, LinksAreFollowedOnlyInsideTheRootAndCyclesEnd) {
  write_file(root / "real" / "inner.txt", "needle\n");
  fs::create_directory_symlink(root / "real", root / "alias");
  fs::create_directory_symlink(root, root / "real" / "loop");  // leads back up: a cycle
  const fs::path outside = env.root() / "outside";
  write_file(outside / "secret.txt", "needle\n");
  fs::create_directory_symlink(outside, root / "escape");
  fs::create_symlink(outside / "secret.txt", root / "secret-link.txt");
  fs::create_symlink(root / "missing", root / "dangling.txt");

  auto keys = hit_keys({{"query", "needle"}});
  // The folder is walked once, under whichever name reached it first; no
  // file outside the root shows, and the walk ends.
  ASSERT_EQ(keys.size(), 1u);
  EXPECT_TRUE(keys[0] == "real/inner.txt:content:1" || keys[0] == "alias/inner.txt:content:1") << keys[0];
}

TEST_F(WorkspaceSearch, FileLinkInsideTheRootIsSearched) {
  write_file(root / "data" / "target.txt", "needle\n");
  fs::create_symlink(root / "data" / "target.txt", root / "link.txt");
  EXPECT_EQ(hit_keys({{"query", "needle"}}),
            (std::vector<std::string>{"data/target.txt:content:1", "link.txt:content:1"}));
}

TEST_F(WorkspaceSearch, AFifoIsNeverOpened) {
  // Opening a FIFO for reading would wait for a writer forever; the walk
  // must not even list it as a file.
  ASSERT_EQ(::mkfifo((root / "needle.txt").c_str(), 0600), 0);
  write_file(root / "plain.txt", "needle\n");
  EXPECT_EQ(hit_keys({{"query", "needle"}}), std::vector<std::string>{"plain.txt:content:1"});
}

TEST_F(WorkspaceSearch, LargeFilesGivePathHitsOnly) {
  std::string big(16 * 1024 * 1024, 'a');
  big += "\nneedle\n";
  write_file(root / "needle-big.txt", big);
  EXPECT_EQ(hit_keys({{"query", "needle"}}), std::vector<std::string>{"needle-big.txt:path"});
}

TEST_F(WorkspaceSearch, AnUnreadableFolderFailsTheWholeSearch) {
  if (::geteuid() == 0) GTEST_SKIP() << "permissions do not bind the super-user";
  write_file(root / "ok.txt", "needle\n");
  fs::create_directories(root / "locked");
  fs::permissions(root / "locked", fs::perms::none);
  EXPECT_EQ(error_of({{"query", "needle"}}), "Permission denied");
  fs::permissions(root / "locked", fs::perms::owner_all);
}

TEST_F(WorkspaceSearch, AnEntryThatCannotBeReadFailsTheWholeSearch) {
  // Folders nested past the longest path the system takes: the deepest
  // entry cannot be looked at by its path, for the super-user too.
  write_file(root / "ok.txt", "needle\n");
  int dir = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(dir, 0);
  const std::string name(200, 'd');
  for (size_t depth = 0; depth < 24; ++depth) {
    ASSERT_EQ(::mkdirat(dir, name.c_str(), 0700), 0);
    const int next = ::openat(dir, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ::close(dir);
    ASSERT_GE(next, 0);
    dir = next;
  }
  ::close(dir);
  EXPECT_EQ(error_of({{"query", "needle"}}), "File name too long");
}

TEST(WorkspaceSearchInSpace, SearchesTheActiveSpaceThroughTheToolPaths) {
  TempEnv env;
  auto state = testing::make_test_app_state(env, Json::object());
  auto space = workspace_root(*state);
  ASSERT_TRUE(space.ok()) << space.error();
  write_file(space.value() / "notes.md", "the needle\n");
  auto r = search_workspace(*state, std::nullopt, {{"query", "needle"}});
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ((*r)["rootPath"], fs::canonical(space.value()).string());
  EXPECT_EQ((*r)["hits"].size(), 1u);
  auto outside = search_workspace(*state, std::nullopt, {{"query", "needle"}, {"path", "/etc"}});
  ASSERT_FALSE(outside.ok());
  EXPECT_EQ(outside.error(), "path is outside currentSpaceRoot");
}

// The agent's commands can put a link anywhere in the workspace, and change
// it while a search runs: a file link and a folder link exchanged back and
// forth between a place inside and the person's private folder never bring
// a private file's text or name into the answer; what lies inside is found.
TEST(WorkspaceSearchInSpace, LinksExchangedDuringTheSearchNeverLeadOutside) {
  TempEnv env;
  auto state = testing::make_test_app_state(env, Json::object());
  const fs::path space = fs::canonical(workspace_root(*state).value());
  const fs::path private_folder = env.home() / "Private";
  write_file(private_folder / "mark.txt", "PRIVATE-MARK-3390 the person's own words\n");
  write_file(private_folder / "PRIVATE-MARK-name.txt", "x\n");
  write_file(space / "real" / "mark.txt", "inside words\n");
  write_file(space / "real.md", "inside words\n");
  fs::create_symlink(space / "real.md", space / "flip.md");
  fs::create_directory_symlink(space / "real", space / "dir");

  // Each link is put in place by a rename: inside one time, outside the next.
  std::atomic<bool> stop{false};
  std::thread exchanger([&] {
    const fs::path spare = space / ".spare";
    for (unsigned n = 0; !stop.load(); ++n) {
      const bool out = n % 2 == 0;
      ::unlink(spare.c_str());
      if (::symlink((out ? private_folder / "mark.txt" : space / "real.md").c_str(), spare.c_str()) == 0)
        ::rename(spare.c_str(), (space / "flip.md").c_str());
      ::unlink(spare.c_str());
      if (::symlink((out ? private_folder : space / "real").c_str(), spare.c_str()) == 0)
        ::rename(spare.c_str(), (space / "dir").c_str());
    }
  });
  bool leaked = false;
  for (int round = 0; round < 2000 && !leaked; ++round) {
    auto r = search_workspace(*state, std::nullopt, {{"query", "PRIVATE-MARK"}});
    leaked = r.ok() && r->dump().find("PRIVATE-MARK-") != std::string::npos;
    if (leaked) ADD_FAILURE() << r->dump();
  }
  stop = true;
  exchanger.join();
  EXPECT_FALSE(leaked);

  // Settled inside, both links are followed.
  fs::remove(space / "flip.md");
  fs::remove(space / "dir");
  fs::create_symlink(space / "real.md", space / "flip.md");
  fs::create_directory_symlink(space / "real", space / "dir");
  auto r = search_workspace(*state, std::nullopt, {{"query", "inside words"}});
  ASSERT_TRUE(r.ok()) << r.error();
  std::vector<std::string> paths;
  for (const auto& hit : (*r)["hits"]) paths.push_back(hit["path"].get<std::string>());
  std::sort(paths.begin(), paths.end());
  // The folder is walked once, under whichever name reached it first.
  EXPECT_TRUE(paths == (std::vector<std::string>{"dir/mark.txt", "flip.md", "real.md"}) ||
              paths == (std::vector<std::string>{"flip.md", "real.md", "real/mark.txt"}))
      << r->dump();
}

}  // namespace
}  // namespace zarvo

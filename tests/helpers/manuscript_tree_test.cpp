// The manuscripts tree against real folders: what is listed, how packages and
// Markdown files are described, and the one-line summaries.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/time.h>

#include "helpers/manuscript_tree.h"
#include "support/temp_env.h"

namespace zarvo {
namespace {

namespace fs = std::filesystem;
using testing::TempEnv;
using testing::write_file;

void set_mtime_millis(const fs::path& p, int64_t millis) {
  struct timeval tv[2];
  tv[0].tv_sec = tv[1].tv_sec = millis / 1000;
  tv[0].tv_usec = tv[1].tv_usec = (millis % 1000) * 1000;
  ASSERT_EQ(::utimes(p.c_str(), tv), 0);
}

std::vector<std::string> names(const std::vector<FileNode>& nodes) {
  std::vector<std::string> out;
  for (const FileNode& n : nodes) out.push_back(n.name);
  return out;
}

TEST(ManuscriptTree, WhatIsListedAndInWhichOrder) {
  TempEnv env;
  fs::path root = env.root() / "manuscripts";
  write_file(root / "b.md", "b");
  write_file(root / "B.md", "B");
  write_file(root / "upper.MD", "not listed");
  write_file(root / "notes.txt", "not listed");
  write_file(root / ".private" / "x.md", "hidden");
  write_file(root / ".hidden.md", "hidden");
  write_file(root / "a" / "inner.md", "inner");
  write_file(root / "pkg" / "manifest.json", R"({"title": "Pkg"})");
  write_file(root / "pkg" / "content.md", "# Heading\nbody");
  write_file(root / "pkg" / "pages" / "p.md", "inside a package");
  fs::create_directory_symlink(root / "a", root / "link-dir");
  fs::create_symlink(root / "b.md", root / "link.md");
  ASSERT_EQ(::mkfifo((root / "pipe.md").c_str(), 0600), 0);  // must not block the listing

  auto nodes = build_manuscript_tree(root, root, 0);
  EXPECT_EQ(names(nodes), (std::vector<std::string>{"B.md", "a", "b.md", "pkg"}));
  const FileNode& folder = nodes[1];
  EXPECT_TRUE(folder.is_directory);
  EXPECT_EQ(folder.path, "a");
  ASSERT_TRUE(folder.children);
  ASSERT_EQ(folder.children->size(), 1u);
  EXPECT_EQ((*folder.children)[0].path, "a/inner.md");
  EXPECT_FALSE(folder.title || folder.draft_type || folder.status || folder.summary);
  EXPECT_TRUE(folder.updated_at);
  const FileNode& pkg = nodes[3];
  EXPECT_FALSE(pkg.is_directory);
  EXPECT_FALSE(pkg.children);
  EXPECT_EQ(pkg.title, "Pkg");
  EXPECT_EQ(pkg.summary, "Heading body");

  // Inside a package nothing is listed, however deep.
  EXPECT_TRUE(build_manuscript_tree(root, root / "pkg", 0).empty());
  EXPECT_TRUE(build_manuscript_tree(root, root / "pkg" / "pages", 0).empty());
  EXPECT_TRUE(build_manuscript_tree(root, root / "missing", 0).empty());

  // The JSON form: fixed members first, unset ones left out.
  Json value = record_to_value(folder);
  EXPECT_FALSE(value.contains("title"));
  EXPECT_FALSE(value.contains("richpostPreviewFile"));
  EXPECT_EQ(value["children"][0]["path"], "a/inner.md");
  std::string text = record_text((*folder.children)[0]);
  EXPECT_LT(text.find("\"name\""), text.find("\"path\""));
  EXPECT_LT(text.find("\"isDirectory\""), text.find("\"title\""));
}

TEST(ManuscriptTree, DepthLimit) {
  TempEnv env;
  fs::path root = env.root() / "m";
  fs::path deep = root;
  for (int i = 0; i < 14; ++i) deep /= "d" + std::to_string(i);
  write_file(deep / "x.md", "x");
  auto nodes = build_manuscript_tree(root, root, 0);
  const FileNode* node = &nodes.at(0);
  int level = 0;
  while (node->children && !node->children->empty()) {
    node = &node->children->at(0);
    ++level;
  }
  // Folders at depth 0..12 are listed; the one at depth 12 has no children.
  EXPECT_EQ(level, 12);
  EXPECT_TRUE(node->children && node->children->empty());
  EXPECT_TRUE(build_manuscript_tree(root, root, 13).empty());
}

TEST(ManuscriptTree, PackageNodes) {
  TempEnv env;
  fs::path root = env.root() / "m";
  struct Case {
    std::string folder, manifest, entry_name, entry_text;
    std::string title, draft_type;
    std::optional<std::string> status, summary;
    std::optional<int64_t> updated_at;  // none: the folder's time
  } cases[] = {
      {"post.v2", R"({"kind": "Post"})", "content.md", "", "post", "richpost", std::nullopt, std::nullopt,
       std::nullopt},
      {"art", R"({"packageKind": "article", "status": " done ", "updated_at": "123"})", "content.md", "text", "art",
       "longform", "done", "text", 123},
      {"odd", R"({"kind": "video", "updatedAt": "2024-01-01", "updated_at": 5})", "content.md", "x", "odd", "unknown",
       std::nullopt, "x", std::nullopt},
      {"broken", "{not json", "content.md", "x", "broken", "unknown", std::nullopt, "x", std::nullopt},
      {"entry", R"({"title": "T", "draftType": "custom", "entry": "body/main.md", "updatedAt": 7})", "body/main.md",
       "main", "T", "custom", std::nullopt, "main", 7},
      {"escape", R"({"entry": "../../secret.md"})", "content.md", "fallback", "escape", "unknown", std::nullopt,
       "fallback", std::nullopt},
  };
  write_file(env.root() / "secret.md", "secret");
  for (const Case& c : cases) {
    write_file(root / c.folder / "manifest.json", c.manifest);
    if (!c.entry_text.empty()) write_file(root / c.folder / c.entry_name, c.entry_text);
    set_mtime_millis(root / c.folder, 1700000000123);
  }
  auto nodes = build_manuscript_tree(root, root, 0);
  ASSERT_EQ(nodes.size(), std::size(cases));
  for (const Case& c : cases) {
    auto it = std::find_if(nodes.begin(), nodes.end(), [&](const FileNode& n) { return n.name == c.folder; });
    ASSERT_NE(it, nodes.end()) << c.folder;
    EXPECT_FALSE(it->is_directory) << c.folder;
    EXPECT_EQ(it->title, c.title) << c.folder;
    EXPECT_EQ(it->draft_type, c.draft_type) << c.folder;
    EXPECT_EQ(it->status, c.status) << c.folder;
    EXPECT_EQ(it->summary, c.summary) << c.folder;
    EXPECT_EQ(it->updated_at, c.updated_at.value_or(1700000000123)) << c.folder;
  }
  // An entry that is a link is not read.
  fs::path linked = root / "linked";
  write_file(linked / "manifest.json", "{}");
  fs::create_symlink(env.root() / "secret.md", linked / "content.md");
  auto again = build_manuscript_tree(root, root, 0);
  auto it = std::find_if(again.begin(), again.end(), [](const FileNode& n) { return n.name == "linked"; });
  ASSERT_NE(it, again.end());
  EXPECT_FALSE(it->summary);
}

TEST(ManuscriptTree, FrontMatterValues) {
  struct Case {
    std::string line;
    Json want;
  } cases[] = {
      {"title: A: B", "A: B"},
      {"tags: [a, b]", "[a, b]"},
      {"tags: [\"a\", 1]", Json::array({"a", 1})},
      {"meta: {\"k\": 1}", Json{{"k", 1}}},
      {"count: 007", 7},
      {"count: -12", -12},
      {"count: +3", 3},
      {"big: 9223372036854775808", "9223372036854775808"},
      {"name: \"x\"", "x"},
      {"name: \"x\\q\"", "x\\q"},
      {"flag: true", "true"},
      {"none: null", "null"},
      {"ratio: 1.5", "1.5"},
      {"date: 2024-01-01", "2024-01-01"},
      {"empty:", ""},
      {"  spaced  :   v  ", "v"},
  };
  for (const Case& c : cases) {
    Json fields = front_matter_fields("---\n" + c.line + "\n---\nbody");
    ASSERT_EQ(fields.size(), 1u) << c.line << " " << fields.dump();
    EXPECT_EQ(fields.begin().value(), c.want) << c.line;
  }
  Json f = front_matter_fields("---\nno colon\n: empty key\nk: 1\nk: 2\n...\nafter: 1\n");
  EXPECT_EQ(f, (Json{{"k", 2}}));
  EXPECT_EQ(front_matter_fields("no block"), Json::object());
}

TEST(ManuscriptTree, MarkdownFileNodes) {
  TempEnv env;
  fs::path dir = env.root();
  struct Case {
    std::string text;
    std::string title, draft_type;
    std::optional<std::string> status;
    std::optional<int64_t> updated_at;  // none: the file's time
    std::optional<std::string> summary;
  } cases[] = {
      {"", "notes", "unknown", std::nullopt, std::nullopt, std::nullopt},
      {" \n\t\n", "notes", "unknown", std::nullopt, std::nullopt, std::nullopt},
      {"---\ntitle: 2024\n---\n", "notes", "unknown", std::nullopt, std::nullopt, "title: 2024"},
      {"---\ntitle:  My  \ndraft_type: longform\nstatus: draft\nupdatedAt: \"42\"\n---\nBody", "My", "longform",
       "draft", 42, "title:  My draft_type: longform status: draft updatedAt: \"42\" Body"},
      {"---\ndraftType: \" \"\ndraft_type: post\nupdatedAt: 2024-05-01\nupdated_at: 9\n---\n", "notes", "post",
       std::nullopt, std::nullopt, "draftType: \" \" draft_type: post updatedAt: 2024-05-01 updated_at: 9"},
      {"---\nupdated_at: 99\n---\n", "notes", "unknown", std::nullopt, 99, "updated_at: 99"},
  };
  for (const Case& c : cases) {
    fs::path file = dir / "notes.md";
    write_file(file, c.text);
    set_mtime_millis(file, 1600000000456);
    FileNode node = build_markdown_file_node(file, "notes.md", "x/notes.md");
    EXPECT_EQ(node.name, "notes.md");
    EXPECT_EQ(node.path, "x/notes.md");
    EXPECT_FALSE(node.is_directory);
    EXPECT_FALSE(node.children);
    EXPECT_EQ(node.title, c.title) << c.text;
    EXPECT_EQ(node.draft_type, c.draft_type) << c.text;
    EXPECT_EQ(node.status, c.status) << c.text;
    EXPECT_EQ(node.updated_at, c.updated_at.value_or(1600000000456)) << c.text;
    EXPECT_EQ(node.summary, c.summary) << c.text;
  }
  FileNode missing = build_markdown_file_node(dir / "gone.md", "gone.md", "gone.md");
  EXPECT_EQ(missing.title, "gone");
  EXPECT_FALSE(missing.updated_at);
  EXPECT_FALSE(missing.summary);
}

TEST(ManuscriptTree, Summaries) {
  std::string long_text(100, 'x');
  std::string wide;
  for (int i = 0; i < 80; ++i) wide += "字";
  struct Case {
    std::string text, want;
  } cases[] = {
      {"# Title\r\n\r\nSome  text\rmore", "Title Some  text more"},
      {"---\n\n---\n  \n", ""},
      {"###\nA\n###\nB", " A  B"},
      {"```\ncode\n```", "code"},
      {std::string("a\0b", 3), "ab"},
      {"--- not kept\nkept", "kept"},
      {long_text, std::string(72, 'x')},
      {wide, wide.substr(0, 72 * 3)},
  };
  for (const Case& c : cases) {
    std::string got = summarize_markdown_text(c.text);
    EXPECT_EQ(got, c.want) << c.text;
    EXPECT_EQ(got.find('\n'), std::string::npos);
  }
}

TEST(ManuscriptTree, TextHeadAndIntegers) {
  TempEnv env;
  fs::path file = env.root() / "h.md";
  std::string text = std::string(8191, 'a') + "字tail";
  write_file(file, text);
  std::string head = read_text_head(file);
  EXPECT_EQ(head, std::string(8191, 'a') + "\xEF\xBF\xBD");  // the cut character becomes U+FFFD
  EXPECT_EQ(read_text_head(env.root() / "missing"), "");
  EXPECT_EQ(read_text_head(env.root()), "");

  struct Case {
    std::optional<Json> value;
    std::optional<int64_t> want;
  } cases[] = {
      {std::nullopt, std::nullopt},
      {Json(nullptr), std::nullopt},
      {Json(5), 5},
      {Json(-5), -5},
      {Json(uint64_t{9223372036854775807ull}), INT64_MAX},
      {Json(uint64_t{9223372036854775808ull}), std::nullopt},
      {Json(1.5), std::nullopt},
      {Json(2.0), std::nullopt},
      {Json(" 123 "), 123},
      {Json("-0042"), -42},
      {Json("+7"), 7},
      {Json("1e3"), std::nullopt},
      {Json("12a"), std::nullopt},
      {Json("-"), std::nullopt},
      {Json("99999999999999999999"), std::nullopt},
      {Json(true), std::nullopt},
  };
  for (const Case& c : cases)
    EXPECT_EQ(json_integer_value(c.value ? &*c.value : nullptr), c.want) << (c.value ? c.value->dump() : "none");
}

}  // namespace
}  // namespace zarvo

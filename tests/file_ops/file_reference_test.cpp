// The text rules of file references and download names: reference kinds,
// log shortening, virtual path normalisation, extensions, safe download
// names, numbered names and the preview type table.
#include "file_refs/file_reference.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "file_refs/download_names.h"
#include "file_refs/preview_types.h"

namespace zarvo {
namespace {

TEST(FileReference, KindsInTheirOrder) {
  struct Case {
    std::string text, kind;
  };
  for (const Case& c : std::vector<Case>{
           {"   ", "empty"},
           {"file:///x", "file-url"},
           {"FILE:///x", "relative-or-token"},
           {"local-file://x", "local-file-url"},
           {" zarvo-asset://asset/%2Fa ", "zarvo-asset-url"},
           {"media://a", "media-url"},
           {"cover://a", "cover-url"},
           {"manuscripts://a", "manuscripts-url"},
           {"C:\\Users\\a.png", "windows-absolute"},
           {"c:/a", "windows-absolute"},
           {"C:", "relative-or-token"},
           {"\\\\nas\\share", "windows-unc"},
           {"//nas/share", "posix-absolute"},
           {"/", "posix-absolute"},
           {"\\", "backslash-path"},
           {"a\\b", "backslash-path"},
           {"  workspace://notes/a.md  ", "relative-or-token"},
           {"https://example.com/a.png", "relative-or-token"},
       }) {
    EXPECT_EQ(classify_file_reference(c.text), c.kind) << c.text;
  }
}

TEST(FileReference, ShortenKeepsBothEndsAboveThreeHundredSixty) {
  EXPECT_EQ(shorten_for_log(std::string(360, 'a')), std::string(360, 'a'));
  std::string long_text = std::string(200, 'a') + std::string(161, 'b');
  std::string shortened = shorten_for_log(long_text);
  EXPECT_EQ(shortened, std::string(160, 'a') + "..." + std::string(160, 'b'));
  // Characters, not bytes: 361 three-byte characters give 323 characters.
  std::string wide;
  for (int i = 0; i < 361; ++i) wide += "路";
  std::string cut = shorten_for_log(wide);
  EXPECT_EQ(cut.size(), 320u * 3 + 3);
  EXPECT_EQ(cut.substr(160 * 3, 3), "...");
}

TEST(FileReference, SchemesSplitAtTheFirstMark) {
  auto split = split_scheme("  WorkSpace://Notes/A.md ");
  ASSERT_TRUE(split);
  EXPECT_EQ(split->first, "workspace");
  EXPECT_EQ(split->second, "Notes/A.md");
  EXPECT_EQ(split_scheme("://x")->first, "");
  EXPECT_FALSE(split_scheme("notes/a.md"));
}

TEST(FileReference, VirtualRestsThatCouldLeaveTheRootAreUnsafe) {
  struct Case {
    std::string rest;
    std::optional<std::string> relative;
  };
  for (const Case& c : std::vector<Case>{
           {"", ""},
           {"/", ""},
           {"notes/a.md", "notes/a.md"},
           {"a\\b.md", "a/b.md"},
           {"./a.md", "./a.md"},
           {"%E7%AC%94%E8%AE%B0/a.md", "笔记/a.md"},
           {"../x", std::nullopt},
           {"a/../../x", std::nullopt},
           {"%2e%2e/x", std::nullopt},
           {"//server/x", std::nullopt},
           {"\\\\server\\x", std::nullopt},
           {"C:/x", std::nullopt},
           {"a/..", std::nullopt},
           {"a..b/c", "a..b/c"},
       }) {
    EXPECT_EQ(normalize_virtual_relative_path(c.rest), c.relative) << c.rest;
  }
}

TEST(FileReference, ExtensionsAreLoweredAndTrimmed) {
  struct Case {
    std::string path;
    std::optional<std::string> extension;
  };
  for (const Case& c : std::vector<Case>{
           {"Report.PDF", "pdf"},
           {"a.png ", "png"},
           {"a.tar.gz", "gz"},
           {".bashrc", std::nullopt},
           {"notes", std::nullopt},
           {"a. ", std::nullopt},
           {"dir.d/notes", std::nullopt},
           {"C:\\x.d\\a.JPG", "jpg"},
           {"https://e.com/a.png?x=1", "png?x=1"},
       }) {
    EXPECT_EQ(file_extension_lower(c.path), c.extension) << c.path;
  }
}

TEST(DownloadNames, SafeNames) {
  struct Case {
    std::string wished, fallback, name;
  };
  for (const Case& c : std::vector<Case>{
           {"../x:y?.png", "image-1.png", "x_y_.png"},
           {"...", "image-1.png", "image-1.png"},
           {"  a.png  ", "f", "a.png"},
           {"dir\\sub\\b.png", "f", "b.png"},
           {"..", "asset-1", "asset-1"},
           {"C:", "f", "C_"},
           {"a\tb|c*d\"e<f>g", "f", "a_b_c_d_e_f_g"},
           {"a\xC2\x85"
            "b",
            "f", "a_b"},
           {"报告.png", "f", "报告.png"},
           {".hidden.", "f", "hidden"},
       }) {
    EXPECT_EQ(safe_download_name(c.wished, c.fallback), c.name) << c.wished;
  }
}

TEST(DownloadNames, NumberedEntryNames) {
  std::set<std::string> used;
  std::vector<std::string> got;
  for (const char* name : {"a.png", "a.png", "a.png", "cover.png", "cover.png", "notes", "notes", "A.png"})
    got.push_back(unique_zip_entry_name(name, used));
  EXPECT_EQ(got, (std::vector<std::string>{"a.png", "a-2.png", "a-3.png", "cover.png", "cover-2.png", "notes",
                                           "notes-2", "A.png"}));
  EXPECT_EQ(numbered_name("a.tar.gz", 2, "x"), "a.tar-2.gz");
  EXPECT_EQ(numbered_name(".bashrc", 3, "x"), ".bashrc-3");
  EXPECT_TRUE(is_zip_extension("ZiP"));
  EXPECT_FALSE(is_zip_extension("rar"));
}

TEST(PreviewTypes, TableRows) {
  struct Case {
    std::optional<std::string> extension;
    bool local;
    std::string kind;
    std::optional<std::string> mime;
  };
  for (const Case& c : std::vector<Case>{
           {"png", true, "image", "image/png"},
           {"jpeg", true, "image", "image/jpeg"},
           {"svg", false, "image", "image/svg+xml"},
           {"mkv", true, "video", std::nullopt},
           {"m4a", true, "audio", "audio/mp4"},
           {"pdf", true, "pdf", "application/pdf"},
           {"xlsx", true, "document", "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet"},
           {"html", true, "html", "text/html"},
           {"markdown", true, "text", "text/markdown"},
           {"dockerfile", true, "text", "text/plain"},
           {"tsx", true, "text", "text/plain"},
           {"7z", true, "archive", std::nullopt},
           {"tgz", true, "archive", "application/gzip"},
           {"exe", true, "unknown", std::nullopt},
           {"exe", false, "web", std::nullopt},
           {std::nullopt, true, "unknown", std::nullopt},
       }) {
    std::string label = c.extension.value_or("(none)");
    EXPECT_EQ(preview_kind(c.extension, c.local), c.kind) << label;
    auto mime = preview_mime_type(c.extension);
    EXPECT_EQ(mime ? std::optional<std::string>(*mime) : std::nullopt, c.mime) << label;
  }
}

}  // namespace
}  // namespace zarvo

// Stored file references found again on this machine, percent escapes and
// hash tags, against a real temporary folder tree.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "helpers/file_url_parts.h"
#include "helpers/stored_references.h"
#include "helpers/text_paths.h"
#include "support/temp_env.h"

namespace zarvo {
namespace {

namespace fs = std::filesystem;
using testing::TempEnv;
using testing::write_file;

TEST(PercentDecodeText, DecodesValidUtf8AndKeepsTheRest) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"a%20b", "a b"},       {"%e4%b8%ad", "中"},
      {"%E4%B8%AD", "中"},    {"100%", "100%"},
      {"%zz%2", "%zz%2"},     {"%E4", "%E4"},  // a lone lead byte is no UTF-8: input kept
      {"a%20%E4", "a%20%E4"}, {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(percent_decode_text(c.in), c.out) << c.in;
}

TEST(FileUrlParts, ReadsHostsPathsAndDriveLetters) {
  struct Case {
    std::string url;
    std::optional<std::string> host, path;
  } cases[] = {
      {"file:///C:/x/y.png", "", "/C:/x/y.png"},
      {"file://server/share/y.png", "server", "/share/y.png"},
      {"file://LOCALHOST/C:/y.png", "", "/C:/y.png"},
      {"file:C:/x/a%20b.png", "", "/C:/x/a%20b.png"},
      {"file://C|/x", "", "/C:/x"},
      {"file:///tmp/a b.png?x=1#frag", "", "/tmp/a%20b.png"},
      {"file:///a/./b/../c", "", "/a/c"},
      {"file:///C:/../x", "", "/C:/x"},
      {"FILE:/tmp", "", "/tmp"},
      {"file://bad host/x", std::nullopt, std::nullopt},
      {"http://x/y", std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    auto parts = parse_file_url(c.url);
    ASSERT_EQ(parts.has_value(), c.host.has_value()) << c.url;
    if (!parts) continue;
    EXPECT_EQ(parts->host, *c.host) << c.url;
    EXPECT_EQ(parts->path, *c.path) << c.url;
  }
}

class LocalPathReference : public ::testing::Test {
 protected:
  void SetUp() override {
    base = env.root() / "spaces" / "s1";
    write_file(base / "images" / "a.png", "x");
    write_file(base / "media" / "m.png", "x");
    write_file(base / "loose.png", "x");
    write_file(env.root() / "x" / "a b.png", "x");
  }
  std::optional<std::string> resolve(const Json& value) {
    return resolve_local_path_reference(env.root(), base, &value);
  }
  std::string url(const fs::path& path) { return path_to_file_url(path.string()); }

  TempEnv env;
  fs::path base;
};

TEST_F(LocalPathReference, NothingForMissingNumbersAndBlanks) {
  EXPECT_EQ(resolve_local_path_reference(env.root(), base, nullptr), std::nullopt);
  EXPECT_EQ(resolve(Json(5)), std::nullopt);
  EXPECT_EQ(resolve(Json("   ")), std::nullopt);
  EXPECT_EQ(resolve(Json("images/none.png")), std::nullopt);
}

TEST_F(LocalPathReference, FindsTheFileByEachRoute) {
  std::string root = env.root().string();
  struct Case {
    std::string reference;
    fs::path found;
  } cases[] = {
      {"images/a.png", base / "images" / "a.png"},                        // relative to the base
      {"  images\\a.png ", base / "images" / "a.png"},                    // backslashes and blanks
      {(base / "images" / "a.png").string(), base / "images" / "a.png"},  // absolute, as stored
      {"file://" + (env.root() / "x" / "a%20b.png").string(), env.root() / "x" / "a b.png"},
      {"local-file:" + root + "/x/a%20b.png", env.root() / "x" / "a b.png"},
      {"file://localhost" + root + "/x/a b.png", env.root() / "x" / "a b.png"},
      // Written on another machine: the part after the base's own name.
      {"D:\\old\\spaces\\s1\\media\\m.png", base / "media" / "m.png"},
      {"/gone/elsewhere/s1/media/m.png", base / "media" / "m.png"},
      // Failing that, the bare file name in the base.
      {"D:\\old\\spaces\\s1\\other\\loose.png", base / "loose.png"},
      {"file://server/share/loose.png", base / "loose.png"},
  };
  for (const Case& c : cases) EXPECT_EQ(resolve(Json(c.reference)), url(c.found)) << c.reference;
}

TEST_F(LocalPathReference, ForeignPathsAreNeverOpenedAsTheyStand) {
  // "//host/..." names a share of another machine. Linux would read
  // "//tmp/x" as "/tmp/x", so the file exists under that spelling; it is
  // still only rebased (and neither the base's name nor the file name match).
  std::string network = "/" + (env.root() / "x" / "a b.png").string();
  ASSERT_TRUE(fs::exists(network));
  EXPECT_EQ(resolve(Json(network)), std::nullopt);
  EXPECT_EQ(resolve(Json("file://server" + env.root().string() + "/x/a%20b.png")), std::nullopt);
  // The same share path ending in a file of the base is found there.
  EXPECT_EQ(resolve(Json("//server/share/s1/images/a.png")), url(base / "images" / "a.png"));
}

TEST_F(LocalPathReference, ARootBaseTriesOnlyTheDirectCandidate) {
  fs::path file = env.root() / "x" / "a b.png";
  Json stored(file.string()), moved("/elsewhere/x/a b.png");
  EXPECT_EQ(resolve_local_path_reference("/", "/", &stored), url(file));
  EXPECT_EQ(resolve_local_path_reference("/", "/", &moved), std::nullopt);
}

TEST(ExtractHashtags, FirstWordAfterEachSignWithoutRepeats) {
  struct Case {
    std::string text;
    std::vector<std::string> tags;
  } cases[] = {
      {"Trip #beach, #sun!\n#beach #旅行。", {"beach", "sun", "旅行"}},
      {"a#b c", {"b"}},
      {"##", {}},
      {"#   \n", {}},
      {"#one\ntwo #three", {"one", "three"}},
      {"#tag\r\nnext", {"tag"}},
      {"no tags here", {}},
      {"#？！问题？", {"问题"}},
      {"#x\u3000y #x", {"x"}},  // an ideographic space ends the word
  };
  for (const Case& c : cases) EXPECT_EQ(extract_hashtags(c.text), c.tags) << c.text;
}

}  // namespace
}  // namespace zarvo

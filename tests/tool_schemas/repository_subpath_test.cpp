// The lexical check of repository-relative skill paths: joins that stay under
// the root, and every form that could leave it refused with the path as given.
#include <gtest/gtest.h>

#include "skills/repository_subpath.h"

namespace zarvo {
namespace {

TEST(RepositorySubpath, JoinsPathsThatStayUnderTheRoot) {
  const std::filesystem::path root = "/tmp/repo";
  struct Case {
    const char* relative;
    const char* expected;
  };
  const Case cases[] = {
      {"skills/writer", "/tmp/repo/skills/writer"},
      {"./skills/writer/", "/tmp/repo/skills/writer"},
      {"skills\\writer", "/tmp/repo/skills/writer"},
      {"skills//writer", "/tmp/repo/skills/writer"},
      {"", "/tmp/repo"},
      {".", "/tmp/repo"},
      {"./.", "/tmp/repo"},
      {"...", "/tmp/repo/..."},
      {"a/C:b", "/tmp/repo/a/C:b"},
  };
  for (const auto& c : cases) {
    auto joined = resolve_repository_subpath(root, c.relative);
    ASSERT_TRUE(joined.ok()) << c.relative << ": " << joined.error();
    EXPECT_EQ(joined.value(), std::filesystem::path(c.expected)) << c.relative;
  }
}

TEST(RepositorySubpath, RefusesEveryEscapeWithThePathUnchanged) {
  for (const char* relative :
       {"..", "../x", "a/../b", "a/..", "/abs", "\\x", "\\\\server\\share", "C:x", "c:\\x", "C:", "a\\..\\b"}) {
    auto joined = resolve_repository_subpath("/tmp/repo", relative);
    ASSERT_FALSE(joined.ok()) << relative;
    EXPECT_EQ(joined.error(), std::string("repository path escapes root: ") + relative);
    EXPECT_EQ(joined.error_kind(), ErrorKind::Refused);
  }
}

}  // namespace
}  // namespace zarvo

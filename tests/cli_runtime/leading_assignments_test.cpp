// "NAME=value" words before a command's program: those of variables known
// to load nothing are handed to env, any other is refused in words.
#include "cli_runtime/leading_assignments.h"

#include <gtest/gtest.h>

namespace zarvo {
namespace {

using Words = std::vector<std::string>;

TEST(LeadingAssignments, InertOnesGoToEnvAndOthersAreRefused) {
  EXPECT_EQ(read_leading_assignments({"sort", "x"}).value(), (Words{"sort", "x"}));
  EXPECT_EQ(read_leading_assignments({"LANG=C", "sort", "x"}).value(), (Words{"env", "LANG=C", "sort", "x"}));
  EXPECT_EQ(read_leading_assignments({"LC_ALL=C.UTF-8", "TZ=Asia/Shanghai", "date"}).value(),
            (Words{"env", "LC_ALL=C.UTF-8", "TZ=Asia/Shanghai", "date"}));
  // A word with "=" after the program is the program's own.
  EXPECT_EQ(read_leading_assignments({"sort", "A=B"}).value(), (Words{"sort", "A=B"}));
  // Not a variable's name: the word is the program's, as a shell takes it.
  EXPECT_EQ(read_leading_assignments({"./a=b", "x"}).value(), (Words{"./a=b", "x"}));
  struct Refused {
    Words argv;
    const char* said;
  };
  for (const Refused& c : {Refused{{"FOO=1", "sort", "x"}, "请写成 env FOO=1 sort"},
                           Refused{{"LANG=C", "PATH=/tmp", "sort"}, "要设置 PATH"},
                           Refused{{"LANG=../x", "sort"}, "要设置 LANG"}, Refused{{"LANG=C"}, "没有要运行的程序"}}) {
    auto read = read_leading_assignments(c.argv);
    ASSERT_FALSE(read.ok()) << c.argv[0];
    EXPECT_NE(read.error().find(c.said), std::string::npos) << read.error();
  }
}

}  // namespace
}  // namespace zarvo

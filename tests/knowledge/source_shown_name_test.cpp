// A document source's name as it is read: the space it was registered under
// by the space's name.
#include <gtest/gtest.h>

#include "knowledge/source_shown_name.h"

namespace zarvo {
namespace {

TEST(ShownSourceName, NamesTheSpaceOnlyWhereTheNameEndsInASpacesId) {
  const std::vector<SpaceRecord> spaces = {{.id = "default", .name = "默认空间"},
                                           {.id = "space-2", .name = "第二空间"},
                                           {.id = "nameless", .name = ""}};
  struct Case {
    std::string stored, shown;
  };
  for (const Case& c : std::vector<Case>{
           {"notes-folder · default", "notes-folder · 默认空间"},
           {"a · b · space-2", "a · b · 第二空间"},
           {"notes-folder · elsewhere", "notes-folder · elsewhere"},
           {"notes-folder · nameless", "notes-folder · nameless"},
           {"default", "default"},
           {"notes-folder ·default", "notes-folder ·default"},
       })
    EXPECT_EQ(shown_source_name(spaces, c.stored), c.shown) << c.stored;
}

}  // namespace
}  // namespace zarvo

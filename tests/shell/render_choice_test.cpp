// Choosing software-only rendering: by the GPU render nodes present and by the
// variable that forces software OpenGL.
#include <gtest/gtest.h>

#include <filesystem>

#include "shell/render_choice.h"
#include "support/temp_env.h"

namespace zarvo {
namespace {

namespace fs = std::filesystem;

TEST(RenderChoice, SoftwareOnlyWithoutARenderNodeOrWhenForced) {
  testing::TempEnv env;
  struct Case {
    const char* name;
    std::vector<const char*> devices;  // nullptr entry: no folder at all
    const char* forced;
    bool software_only;
  };
  const Case cases[] = {
      {"no folder", {nullptr}, nullptr, true},
      {"empty folder", {}, nullptr, true},
      {"display only", {"card0"}, nullptr, true},
      {"render node", {"card0", "renderD128"}, nullptr, false},
      {"render node, software forced", {"renderD128"}, "1", true},
      {"render node, software forced off", {"renderD128"}, "0", false},
      {"render node, variable empty", {"renderD128"}, "", false},
      {"no folder, software forced", {nullptr}, "true", true},
  };
  int n = 0;
  for (const auto& c : cases) {
    fs::path dri = env.root() / ("dri" + std::to_string(n++));
    if (c.devices.empty() || c.devices.front()) fs::create_directories(dri);
    for (const char* device : c.devices)
      if (device) testing::write_file(dri / device, "");
    EXPECT_EQ(rendering_is_software_only(dri, c.forced), c.software_only) << c.name;
  }
}

}  // namespace
}  // namespace zarvo

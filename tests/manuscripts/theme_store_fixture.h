// A workspace for the theme store's tests: a package folder inside
// "<root>/manuscripts", so the store is "<root>/themes".
#pragma once

#include <filesystem>

#include "support/temp_env.h"

namespace zarvo::testing {

struct ThemeStoreHome {
  TempEnv env;
  std::filesystem::path root = env.root() / "ws";
  std::filesystem::path package = root / "manuscripts" / "post";
  std::filesystem::path themes = root / "themes";
  ThemeStoreHome() { std::filesystem::create_directories(package); }
};

}  // namespace zarvo::testing

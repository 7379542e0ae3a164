// An application state for a benchmark run, in a folder of its own that is
// removed with it.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <string>
#include <system_error>

#include "app_state/app_state.h"
#include "app_state/app_store.h"

namespace zarvo {

struct BenchAppState {
  explicit BenchAppState(std::unique_ptr<AppStore> store = std::make_unique<AppStore>()) {
    std::string pattern = (std::filesystem::temp_directory_path() / "zarvo-bench-XXXXXX").string();
    root = mkdtemp(pattern.data());
    state = make_app_state(root / "zarvo-state.json", std::move(store), root);
  }
  ~BenchAppState() {
    state.reset();
    std::error_code ec;
    std::filesystem::remove_all(root, ec);
  }
  std::filesystem::path root;
  std::unique_ptr<AppState> state;
};

}  // namespace zarvo

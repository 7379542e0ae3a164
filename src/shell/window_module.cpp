// Opening the window module and calling its entry.
#include "shell/window_module.h"

#include <dlfcn.h>

#include <filesystem>
#include <iostream>
#include <string>

namespace zarvo {

std::filesystem::path window_module_path() {
  std::error_code ec;
  std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", ec);
  return (ec ? std::filesystem::path() : program.parent_path()) / "zarvo_window.so";
}

int run_window_module(AppState& state, const WindowShellOptions& options) {
  std::filesystem::path path = window_module_path();
  // The module stays loaded for the rest of the process: its callbacks and
  // event sink may still run while the program ends.
  void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!module) {
    const char* reason = dlerror();
    std::cerr << "failed to build desktop app: cannot load the window module " << path.string() << ": "
              << (reason ? reason : "unknown error") << std::endl;
    return 101;
  }
  auto entry = reinterpret_cast<WindowModuleEntry>(dlsym(module, kWindowModuleEntry));
  if (!entry) {
    std::cerr << "failed to build desktop app: the window module " << path.string() << " has no entry "
              << kWindowModuleEntry << std::endl;
    return 101;
  }
  return entry(state, options);
}

}  // namespace zarvo

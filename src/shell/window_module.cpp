// Opening the window module and calling its entry.
#include "shell/window_module.h"

#include <dlfcn.h>

#include <filesystem>
#include <iostream>
#include <string>
#include <thread>

namespace zarvo {

std::filesystem::path window_module_path() {
  std::error_code ec;
  std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", ec);
  std::filesystem::path dir = ec ? std::filesystem::path() : program.parent_path();
  // Beside the program in the build folder; under the prefix's lib/ once installed.
  std::filesystem::path beside = dir / "zarvo_window.so";
  if (std::filesystem::exists(beside, ec)) return beside;
  std::filesystem::path installed = (dir / ZARVO_INSTALLED_WINDOW_MODULE_DIR / "zarvo_window.so").lexically_normal();
  return std::filesystem::exists(installed, ec) ? installed : beside;
}

namespace {

// The thread that opens the module ahead of the window; never destroyed.
std::thread*& loading_thread() {
  static std::thread* thread = nullptr;
  return thread;
}

}  // namespace

void start_loading_window_module() {
  if (loading_thread()) return;
  // Opened again below (the same handle): a failure is reported there.
  loading_thread() =
      new std::thread([path = window_module_path()] { (void)dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL); });
}

int run_window_module(const AppStateWait& state, const WindowShellOptions& options) {
  if (std::thread* loading = loading_thread(); loading && loading->joinable()) loading->join();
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

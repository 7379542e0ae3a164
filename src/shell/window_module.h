// Loading the window layer. The GTK and WebKitGTK window shell is a module
// beside the program ("zarvo_window.so"), opened only when a window is built,
// so a headless start never loads the window libraries. The module uses the
// program's own back end (the program exports its symbols); it holds no copy
// of it.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>

#include "shell/app_setup_hook.h"

namespace zarvo {

struct AppState;

struct WindowShellOptions {
  // A build with the window tests (ZARVO_WINDOW_SELF_TESTS) runs a page
  // check, the script of a test, inside the page once it has loaded and
  // prints its outcome as one "self-test {...}" line on standard output.
  // Other builds never set these.
  bool self_test = false;
  // The check's script: the body of an async function whose answer is the
  // string printed.
  std::string self_test_script;
  // Run on the main loop once the state is built and the window's event sink
  // installed, before the window is shown and before any call of the page is
  // answered (the page's files are served meanwhile).
  AppSetupHook setup_hook;
  // Run once the window has closed, before the shell returns: the entry's
  // wait for the changes that must reach the disk before the process ends.
  // The shell hands it a function to call while the wait goes on, which
  // keeps the display alive and shows a notice once the wait takes long.
  std::function<void(const std::function<void(std::chrono::milliseconds waited)>& while_waiting)> exit_wait;
};

// The state the window serves, once the back end has built it: the window
// opens meanwhile (GTK, the web view, WebKit's processes starting, the page
// loading from the main loop), and the page's calls are held until this
// returned and the setup hook ran. Called on a thread of the window's own.
using AppStateWait = std::function<AppState&()>;

// The module's one entry, looked up by this name: runs the window until it
// closes and returns the exit code.
inline constexpr const char* kWindowModuleEntry = "zarvo_window_main";
using WindowModuleEntry = int (*)(const AppStateWait& state, const WindowShellOptions& options);

// The module file: "zarvo_window.so" in the folder of the running program.
std::filesystem::path window_module_path();

// Starts opening the module on a thread of its own, so that the window
// libraries (GTK, WebKitGTK) load while the back end builds its state; call
// it at most once, before run_window_module, which waits for it.
void start_loading_window_module();

// Opens the module and runs the window. Returns 0 after the window closed,
// 101 (with the reason on standard error) when the module cannot be loaded or
// the window cannot be built.
int run_window_module(const AppStateWait& state, const WindowShellOptions& options);

}  // namespace zarvo

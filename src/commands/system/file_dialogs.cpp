// File dialogs through the installed desktop services, and their zenity form.
#include "commands/system/file_dialogs.h"

#include <cstdlib>

#include "commands/system/desktop_services.h"
#include "helpers/child_process.h"
#include "helpers/text_basics.h"
#include "helpers/text_bounds.h"

namespace zarvo {

namespace {

constexpr const char* kUnavailable = "file dialog is not available without a desktop session";
constexpr const char* kSaveUnavailable = "save dialog is not available without a desktop session";

bool has_desktop_session() {
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"}) {
    const char* value = std::getenv(name);
    if (value && *value) return true;
  }
  return false;
}

// zenity's answer: its output, or none when the user cancelled (exit 1).
Result<std::optional<std::string>> run_zenity(std::vector<std::string> argv, const char* unavailable = kUnavailable) {
  if (!has_desktop_session()) return make_error(unavailable);
  ChildProcessRequest request;
  request.argv = std::move(argv);
  auto run = run_child_process(request);
  if (!run.ok()) return make_error(unavailable);
  if (run->exited && run->exit_code == 1) return std::optional<std::string>{};
  if (!run->success()) {
    std::string text = output_excerpt(trim_view(run->stderr_bytes));
    return make_error(text.empty() ? "zenity execution failed" : text);
  }
  std::string out = utf8_lossy(run->stdout_bytes);
  if (!out.empty() && out.back() == '\n') out.pop_back();
  return std::optional<std::string>(std::move(out));
}

}  // namespace

Result<std::vector<std::string>> zenity_open_file_dialog(const std::string& title, bool folder_mode, bool multiple) {
  std::vector<std::string> argv{"zenity", "--file-selection", "--title=" + title};
  if (folder_mode) {
    argv.push_back("--directory");
  } else if (multiple) {
    argv.push_back("--multiple");
    argv.push_back("--separator=\n");
  }
  ZARVO_TRY_ASSIGN(auto answer, run_zenity(std::move(argv)));
  std::vector<std::string> paths;
  if (!answer) return paths;
  std::string_view rest = *answer;
  while (!rest.empty()) {
    size_t end = rest.find('\n');
    std::string path(trim_view(rest.substr(0, end)));
    if (!path.empty()) paths.push_back(std::move(path));
    rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end + 1);
  }
  return paths;
}

Result<std::optional<std::string>> zenity_save_file_dialog(const std::string& title, const std::string& proposed_name,
                                                           const std::optional<std::filesystem::path>& initial_dir) {
  std::string start = proposed_name;
  if (initial_dir && !initial_dir->empty()) start = (*initial_dir / proposed_name).string();
  std::vector<std::string> argv{"zenity", "--file-selection", "--save", "--title=" + title};
  if (!start.empty()) argv.push_back("--filename=" + start);
  ZARVO_TRY_ASSIGN(auto answer, run_zenity(std::move(argv), kSaveUnavailable));
  if (answer && answer->empty()) return std::optional<std::string>{};
  return answer;
}

Result<std::vector<std::string>> show_open_file_dialog(const std::string& title, bool folder_mode, bool multiple) {
  return current_desktop_services().open_file_dialog(title, folder_mode, multiple);
}

Result<std::optional<std::string>> show_save_file_dialog(const std::string& title, const std::string& proposed_name,
                                                         const std::optional<std::filesystem::path>& initial_dir) {
  return current_desktop_services().save_file_dialog(title, proposed_name, initial_dir);
}

}  // namespace zarvo

#include "support/folder_dialog.h"

#include <chrono>
#include <optional>
#include <sstream>
#include <set>
#include <vector>

#include "support/program_output.h"
#include "support/temp_env.h"

namespace zarvo::testing {

namespace {

namespace fs = std::filesystem;

bool run_ended(const std::future<WindowRun>& run) {
  return run.wait_for(std::chrono::milliseconds(100)) == std::future_status::ready;
}

std::string quoted(const std::string& text) { return "'" + text + "'"; }

ProgramOutput xdotool(const std::string& display, const std::string& arguments) {
  return run_program_output("/usr/bin/env", "DISPLAY=" + display + " xdotool " + arguments);
}

// The ids of the shown windows whose title is `title`, or nothing when the
// look cannot be read. The search prints one id a line; a window that goes
// away while the search walks the display's windows (the dialog closing, GTK
// moving it to a window of its own) makes it stop with an X error's report
// instead, whose numbers (the request's opcode and serials) are no windows:
// such a look is taken again.
std::optional<std::vector<std::string>> shown_windows(const std::string& display, const std::string& title) {
  ProgramOutput found = xdotool(display, "search --onlyvisible --name " + quoted("^" + title + "$"));
  std::vector<std::string> ids;
  std::istringstream listed(found.out);
  for (std::string line; std::getline(listed, line);) {
    if (line.empty()) continue;
    if (line.find_first_not_of("0123456789") != std::string::npos) return std::nullopt;
    ids.push_back(line);
  }
  return ids;
}

// Types `folder` into the dialog `id` as a person does. No window manager
// runs on the display: the dialog takes the keyboard from xdotool itself,
// and GTK reads what is typed in order. The dialog opens on its recent
// files, where a typed folder cannot be accepted: Alt+Home goes to the home
// folder first, and the folder is typed from there (a path through a large
// folder such as /tmp has the entry's completion read it all while typing
// goes on). A folder is typed with a last "/", which names the folder
// itself; a file without. An empty answer when every step was taken.
std::string type_path(const std::string& display, const std::string& id, const std::string& typed) {
  const std::vector<std::string> steps{"windowfocus --sync " + id,         "key --clearmodifiers alt+Home",
                                       "key --clearmodifiers ctrl+l",      "key --clearmodifiers ctrl+a",
                                       "type --delay 20 " + quoted(typed), "key Return"};
  for (const std::string& step : steps) {
    const ProgramOutput done = xdotool(display, step);
    if (done.exit_code != 0) return "xdotool " + step + ": " + done.out;
  }
  return {};
}


// Answers each dialog titled `title` once with `typed`, until `run` ends.
DialogAnswer answer_dialog(const fs::path& display_file, const std::string& title, const std::string& typed,
                           const std::future<WindowRun>& run) {
  DialogAnswer answer;
  std::string number;
  while (number.empty() && !run_ended(run)) {
    std::error_code ec;
    if (fs::is_regular_file(display_file, ec)) std::istringstream(read_file(display_file)) >> number;
  }
  if (number.empty()) {
    answer.failure = "the run ended before its display was named";
    return answer;
  }
  const std::string display = ":" + number;
  // GTK may put the dialog in a window of its own again right after showing
  // it (what was typed into the first is lost then): each dialog window
  // shown gets the folder once, until the run ends.
  std::set<std::string> answered;
  while (!run_ended(run)) {
    const std::optional<std::vector<std::string>> shown = shown_windows(display, title);
    if (!shown) continue;
    answer.closed = answer.shown && shown->empty();
    for (const std::string& id : *shown) {
      if (!answered.insert(id).second) continue;
      answer.shown = true;
      const std::string failed = type_path(display, id, typed);
      if (!failed.empty()) answer.failure += failed + "\n";
    }
  }
  if (!answer.shown) answer.failure += "no window titled " + title + " was shown";
  else if (!answer.closed) answer.failure += "the dialog stayed open after the path was typed";
  return answer;
}

}  // namespace

DialogAnswer answer_folder_dialog(const fs::path& display_file, const std::string& title, const fs::path& home,
                                  const fs::path& folder, const std::future<WindowRun>& run) {
  return answer_dialog(display_file, title, folder.lexically_relative(home).string() + "/", run);
}

DialogAnswer answer_file_dialog(const fs::path& display_file, const std::string& title, const fs::path& home,
                                const fs::path& file, const std::future<WindowRun>& run) {
  return answer_dialog(display_file, title, file.lexically_relative(home).string(), run);
}

}  // namespace zarvo::testing

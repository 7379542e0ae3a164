// Starting the real window under Xvfb and reading its page check.
#include "support/window_harness.h"

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <regex>
#include <sstream>
#include <string_view>

#include <gtest/gtest.h>

namespace zarvo::testing {

namespace {

namespace fs = std::filesystem;

std::string quoted(const fs::path& path) { return "'" + path.string() + "'"; }

// The name of a check's files in the test's folder: "self-test=<check>".
std::string run_files_name(const std::string& check_flag) {
  return check_flag.substr(check_flag.find_first_not_of('-'));
}

// The shell lines that take, while the window runs ($pid), each picture the
// page asks for ("scope=screens event=<shot>" in the home's logs) as
// <photos>/<shot>.png, and tell
// the page so (screens/<shot>.done.txt in each space's workspace, as a check
// may have switched spaces). Nothing when the run is not photographed.
std::string photo_watcher(const TempEnv& env, const std::string& photos) {
  if (photos.empty()) return {};
  const fs::path spaces = env.home() / ".zarvo" / "spaces";
  const fs::path logs = env.app_data() / "logs";
  std::ostringstream lines;
  lines << "mkdir -p " << quoted(photos) << " " << quoted(spaces / "default" / "screens") << "\n"
        << "( while kill -0 $pid 2>/dev/null; do\n"
        << "  for shot in $(grep -rhoa 'scope=screens event=[^ ]*' " << quoted(logs)
        << " 2>/dev/null | sed 's/^scope=screens event=//' | sort -u); do\n"
        << "    [ -e " << quoted(spaces / "default" / "screens") << "/$shot.done.txt ] && continue\n"
        << "    import -window root " << quoted(photos) << "/$shot.png\n"
        << "    for space in " << quoted(spaces) << "/*/; do mkdir -p \"$space/screens\"; echo taken > "
        << "\"$space/screens/$shot.done.txt\"; done\n"
        << "  done; sleep 0.2; done ) &\n";
  return lines.str();
}

}  // namespace

bool program_on_path(const char* program) {
  std::string command = std::string("command -v ") + program + " >/dev/null 2>&1";
  return std::system(command.c_str()) == 0;
}

fs::path window_checks_dir() { return ZARVO_WINDOW_CHECKS; }

std::string page_check_script(const std::string& check, const std::string& preamble) {
  auto read_check_file = [](const std::string& file) -> std::string {
    std::error_code ec;
    const fs::path path = window_checks_dir() / file;
    return fs::is_regular_file(path, ec) ? read_file(path) : std::string();
  };
  const std::string prelude = read_check_file("prelude.js");
  const std::string body = read_check_file(check + ".js");
  if (prelude.empty() || body.empty()) return {};
  std::string script = prelude;
  constexpr std::string_view kWith = "// with: ";
  std::istringstream lines(body);
  for (std::string line; std::getline(lines, line);) {
    if (!line.starts_with(kWith)) continue;
    const std::string helpers = read_check_file(line.substr(kWith.size()));
    if (helpers.empty()) return {};
    script += helpers;
  }
  if (!preamble.empty()) script += preamble + "\n";
  return script + body;
}

fs::path window_display_file(const TempEnv& env, const std::string& check_flag) {
  return env.root() / (run_files_name(check_flag) + "-display.txt");
}

WindowRun run_window_check(const TempEnv& env, const std::string& program, const std::string& check_flag,
                           int limit_seconds, int linger_seconds, const std::string& preamble) {
  WindowRun run;
  const std::string name = run_files_name(check_flag);
  const std::string check = check_flag == "--self-test" ? "page" : check_flag.substr(check_flag.find('=') + 1);
  // A photographed run (ZARVO_WINDOW_PHOTOS=<folder>): each picture the
  // check's `photo` asks for is taken of the whole screen into the folder.
  const char* photos_env = std::getenv("ZARVO_WINDOW_PHOTOS");
  const std::string photos = photos_env ? photos_env : "";
  const std::string page_script =
      page_check_script(check, photos.empty() ? preamble : preamble + "\nphotosWanted = true;");
  if (page_script.empty()) {
    ADD_FAILURE() << "no page check " << (window_checks_dir() / (check + ".js")) << " (or a file it names)";
    run.result = Json(Json::value_t::discarded);
    return run;
  }
  const fs::path check_file = env.root() / (name + "-check.js");
  write_file(check_file, page_script);
  const fs::path out = env.root() / (name + "-out.txt"), err = env.root() / (name + "-err.txt");
  const fs::path script = env.root() / (name + "-run.sh");
  run.screenshot = env.root() / (name + "-shot.png");
  // Inside the virtual display: start the window, wait (bounded) for the
  // self-test line, take the screenshot, then close the window politely.
  // The display is one Xvfb picks itself (-displayfd): checks started side by
  // side never race for a display number, as xvfb-run -a's guesses can.
  const fs::path display = window_display_file(env, check_flag);
  std::ofstream(script) << "#!/bin/bash\n"
                        << "unset XAUTHORITY\n"
                        << "Xvfb -displayfd 5 -screen 0 1400x900x24 -nolisten tcp 5> " << quoted(display)
                        << " 2>/dev/null &\n"
                        << "xvfb=$!\n"
                        << "trap 'kill $xvfb 2>/dev/null' EXIT\n"
                        << "for i in $(seq 1 600); do [ -s " << quoted(display)
                        << " ] && break; kill -0 $xvfb 2>/dev/null || exit 97; sleep 0.1; done\n"
                        << "export DISPLAY=:$(head -n1 " << quoted(display) << ")\n"
                        << "export NO_AT_BRIDGE=1 WEBKIT_DISABLE_COMPOSITING_MODE=1 GDK_BACKEND=x11\n"
                        << "'" << program << "' " << quoted("--self-test-script=" + check_file.string()) << " > "
                        << quoted(out) << " 2> " << quoted(err) << " &\n"
                        << "pid=$!\n"
                        << photo_watcher(env, photos) << "for i in $(seq 1 " << limit_seconds * 10
                        << "); do grep -q '^self-test ' " << quoted(out)
                        << " && break; kill -0 $pid 2>/dev/null || break; sleep 0.1; done\n"
                        << "sleep " << linger_seconds << ".5\n"
                        << "import -window root " << quoted(run.screenshot) << "\n"
                        << "kill -TERM $pid 2>/dev/null\n"
                        << "for i in $(seq 1 100); do kill -0 $pid 2>/dev/null || break; sleep 0.1; done\n"
                        << "kill -KILL $pid 2>/dev/null\n"
                        << "wait $pid; echo \"exit=$?\" >> " << quoted(out) << "\n";
  std::string command = "timeout " + std::to_string(limit_seconds + linger_seconds + 60) + " bash " + quoted(script);
  run.status = std::system(command.c_str());
  run.output = read_file(out);
  run.errors = read_file(err);
  auto start = run.output.find("self-test ");
  if (start != std::string::npos) {
    run.line = run.output.substr(start + 10, run.output.find('\n', start) - start - 10);
    run.result = Json::parse(run.line, nullptr, false);
  } else {
    run.result = Json(Json::value_t::discarded);
  }
  return run;
}

bool home_logs_hold(const TempEnv& env, const std::string& text) {
  std::error_code ec;
  for (fs::recursive_directory_iterator it(env.app_data() / "logs", ec), end; !ec && it != end; it.increment(ec))
    if (it->is_regular_file(ec) && read_file(it->path()).find(text) != std::string::npos) return true;
  return false;
}

int told_port(const TempEnv& env, const std::string& scope) {
  const std::regex told("scope=" + scope + " event=port-([0-9]+)");
  std::error_code ec;
  for (fs::recursive_directory_iterator it(env.app_data() / "logs", ec), end; !ec && it != end; it.increment(ec)) {
    if (!it->is_regular_file(ec)) continue;
    std::smatch found;
    std::string text = read_file(it->path());
    if (std::regex_search(text, found, told)) return std::stoi(found[1]);
  }
  return 0;
}

void deliver_sms_code(const FakeOfficial& service, const std::string& phone, const fs::path& inbox,
                      const std::future<WindowRun>& run) {
  while (run.wait_for(std::chrono::milliseconds(50)) != std::future_status::ready) {
    std::string code = service.sms_code(phone);
    if (code.empty()) continue;
    write_file(inbox, code);
    return;
  }
}

}  // namespace zarvo::testing

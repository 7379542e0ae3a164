// The program's window commands: the one table of the 27 commands the front
// end may call, and `window_command_handler`, the shells' single entry point.
#pragma once

#include <functional>
#include <string_view>
#include <vector>

#include "shell/shell_services.h"
#include "shell/window_call.h"

namespace zarvo {

// Where a command runs: as a task (one job on the runtime's blocking pool,
// which sends the reply), or to completion inside the handler on the thread
// that delivered the call.
enum class CommandRuns { Task, Handler };

struct WindowCommand {
  std::string_view name;
  CommandRuns runs;
  Result<Json> (*run)(const ShellApp& app, const WindowCall& call);
};

const std::vector<WindowCommand>& window_command_table();

// Takes the call when its name is in the table (exact, byte for byte) and
// returns true; the reply is sent now or by the command's task. Returns false
// and leaves the call unanswered for any other name.
//
// A shell that delivers its calls on a thread of the blocking pool passes
// `hand_on`: a task then runs right on that thread, once `hand_on` has passed
// on what the thread was doing (the headless shell's reading) to another job,
// so the call's one hand-off is that work's and the call itself crosses no
// thread between its delivery and its reply.
bool window_command_handler(const ShellApp& app, WindowCall call, const std::function<void()>& hand_on = {});

// The shell's answer to a name that no command has.
std::string command_not_found_text(std::string_view name);

}  // namespace zarvo

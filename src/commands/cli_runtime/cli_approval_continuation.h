// What follows a person's approval of a command that waited for more
// permissions: the command runs once under the grant (the execution that
// waited takes its outcome and names the run), and the chat session whose
// turn asked for it is told the outcome in a turn of its own, since the turn
// that called the command answered without waiting.
#pragma once

#include "records/cli_records.h"

namespace zarvo {

struct AppState;

// For a command the agent's shell tool ran in a chat session (a run of the
// 命令行 view or a channel is run again by its caller): on the blocking pool,
// returns at once. `waiting` is the execution the approval let go on.
void continue_approved_execution(AppState& state, const CliExecutionRecord& waiting);

}  // namespace zarvo

// Confining a child with bubblewrap: the child gets its own namespaces (its
// own loopback only, unless network is allowed; its own process tree, which
// ends as a whole when bwrap does), the system folders read-only, the listed
// folders read-only or writable (the kept ones read-only over any writable
// folder that holds them), a private /tmp, /proc and a minimal /dev,
// and nothing else of the host (home, the data folder). Variables travel in
// bwrap's environment block, never on its command line (readable by every
// local user in /proc).
#pragma once

#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "core/result.h"

namespace zarvo {

// Paths are absolute and bound by their real path (links resolved); a blank,
// relative or missing one is left out, and a relative cwd counts as none.
struct SandboxView {
  bool allow_network = false;
  std::vector<std::string> read_paths;   // bound read-only when they exist
  std::vector<std::string> write_paths;  // bound writable when they exist
  std::string cwd;                       // inside the view; "/tmp" when empty
  // Folders that stay hidden (an empty tmpfs) even when a listed folder
  // holds them; a listed folder inside one is bound again over it.
  std::vector<std::string> hidden_paths;
  // Links made in the view, each {path, target}: a name the child is given
  // that leads through a link to a bound real path (`target`) is made a
  // link at that absolute `path` too, unless a bound folder already shows
  // the place it lies in.
  std::vector<std::pair<std::string, std::string>> links;
  // Folders bound read-only over a writable folder that holds them, and
  // over the writable folders inside them: the command reads them but never
  // changes them (the app's own data in the workspace).
  std::vector<std::string> read_only_paths;
  // Writable folders inside a kept one that stay writable over it (a job
  // folder the app made there for this run); one no writable folder holds
  // is left out.
  std::vector<std::string> writable_in_kept;
  // Files of a kept folder shown as /dev/null (bound with the device, which
  // a plain bind would refuse to open): a lock only the app may hold, which
  // a run that opened it could hold in its place.
  std::vector<std::string> masked_files;
  // Folders bound read-only over the writable folder holding them, the
  // folders each holds now bound writable again inside it: a folder made in
  // one later (a new space) is read-only to the child. One no writable
  // folder holds is left out.
  std::vector<std::string> sealed_paths;
  // Copies shown read-only in another place, each {copy, place}: a folder
  // the app copied (`copy`, outside the view) stands at the absolute
  // `place` it was copied from, over whatever else the view shows there.
  std::vector<std::pair<std::string, std::string>> read_only_copies;
};

// The system folders every view holds read-only, as they are on the host
// (a link such as /bin stays the link): no confined run writes them, so a
// program that lies in one is the same file inside the view.
std::span<const char* const> sandbox_system_folders();

// The path of the bwrap program first on PATH now (else /usr/bin/bwrap), or
// "bwrap not found".
Result<std::string> bwrap_program();

// bwrap's argument list for running `argv` in the view.
std::vector<std::string> sandboxed_argv(const std::string& bwrap, const SandboxView& view,
                                        const std::vector<std::string>& argv);

// Whether bwrap can make its namespaces here: empty when it can (kept while
// the same bwrap file is the one found), else bwrap's own reason.
Status check_sandbox_available();

struct ChildProcessOutput;

// bwrap's own text when the sandbox failed before the program ran: bwrap
// ended with its status 1 after writing its "bwrap: " messages first;
// none when the program ran (whatever its outcome).
std::optional<std::string> sandbox_failure_text(const ChildProcessOutput& output);

// "cli sandbox not available: <reason>; set cli_runtime_execution_mode to
// unrestricted to run without it".
std::string sandbox_unavailable_text(const std::string& reason);

}  // namespace zarvo

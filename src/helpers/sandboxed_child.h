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
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/result.h"
#include "helpers/child_process.h"
#include "helpers/held_folder.h"
#include "helpers/owned_fd.h"

namespace zarvo {

// Paths are absolute; each is opened once and bound from that descriptor at
// the path it was opened at (`sandbox_view_folders.h`): beneath the held
// root that holds it with no link on the way, else at its real path. A
// blank, relative or missing one, or one with a link on the way beneath a
// held root, is left out; a relative cwd counts as none.
struct SandboxView {
  // The folders the app holds that the view's folders lie in (the
  // workspace root, the environment's root): a folder beneath one is
  // reached only through its descriptor.
  std::vector<HeldFolder> held_roots;
  // The links the person trusted at the app folders of a held root (each
  // names its root): the folder one leads to, while it and its link are
  // the ones recorded, is bound at its own path as writable as the folder
  // showing the link, so the link leads there in the view too.
  std::shared_ptr<const FolderLinkTrust> trusted_links;
  bool allow_network = false;
  std::vector<std::string> read_paths;   // bound read-only when they exist
  std::vector<std::string> write_paths;  // bound writable when they exist
  // Inside the view; "/tmp" when empty. One that cannot be opened as the
  // other folders are fails the command line.
  std::string cwd;
  // Folders that stay hidden (an empty tmpfs) even when a listed folder
  // holds them; a listed folder inside one is bound again over it. One a
  // listed folder holds is opened beneath it with no link on the way and
  // kept in its place (each folder down to it bound from its descriptor);
  // one that cannot be opened so fails the command line.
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

// The bwrap program the person set, or the system's, found once
// (`sandbox_program_path`, `helpers/program_places.h`); never one on PATH.
// "bwrap not found" where there is none, a refusal where its file changed.
Result<std::string> bwrap_program();

// bwrap's command line for running `argv` in the view, and the folders it
// binds, opened once. bwrap takes them at the descriptors after those
// `options` passes already, where they are added; they stay open while the
// command lives, until the child has started.
struct SandboxedCommand {
  std::vector<std::string> argv;
  std::vector<OwnedFd> folders;
};

Result<SandboxedCommand> sandboxed_command(const std::string& bwrap, const SandboxView& view,
                                           const std::vector<std::string>& argv, ChildSpawnOptions& options);

// Whether bwrap can make its namespaces here: empty when it can (kept while
// the same bwrap file is the one found), else bwrap's own reason.
Status check_sandbox_available();

// bwrap's own text when the sandbox failed before the program ran: bwrap
// ended with its status 1 after writing its "bwrap: " messages first;
// none when the program ran (whatever its outcome).
std::optional<std::string> sandbox_failure_text(const ChildProcessOutput& output);

// "cli sandbox not available: <reason>; set cli_runtime_execution_mode to
// unrestricted to run without it".
std::string sandbox_unavailable_text(const std::string& reason);

}  // namespace zarvo

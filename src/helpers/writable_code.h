// The code a command runs from the folders the agent's sandbox may write,
// beyond its program: the script an interpreter is handed (and the modules
// it finds beside it), the modules Python takes from the working folder or
// PYTHONPATH, a git repository's own configuration and hooks, a project's
// configuration a package tool reads. What is found is said to the user in
// their words and joins what their approval covers, so the approval asks
// again once those files change; where what will run cannot be pinned by
// its files, that is said too. Reads files (and copies an escalation's
// script into its pin folder), starts nothing.
//
// Two approvals use it: an escalated command's (`cli_runtime/escalations.h`,
// where a grant that cannot be pinned is for this once only, and so is one
// for a command the finder does not understand word for word) and an MCP
// server's (`mcp/mcp_launch_approval.h`, kept until its files change: the
// modules the working folder and PYTHONPATH bring in are pinned by their
// versions, and Python's caches are kept out of the server's folders).
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "helpers/owned_fd.h"

namespace zarvo {

enum class WritableCodeUse {
  kEscalation,  // an escalated command: what cannot be pinned is granted once
  kServer,      // an MCP server's standing approval
};

// The script the command is handed, copied where the sandbox cannot write:
// the run is given the copy in the word's place, so what runs is what was
// digested.
struct PinnedScript {
  size_t word = 0;   // its index in the argv the finder was given
  std::string copy;  // the copy's path, in the pin folder
  // The tree of copies it lies in (the run sees it read-only), and the
  // shared lock that keeps the tree while the run may read it.
  std::string folder;
  std::shared_ptr<const OwnedFd> hold;
};

struct WritableCode {
  // The approval's lines, one per finding.
  std::vector<std::string> notes;
  // Digests and versions of the files found (empty when none): joins what
  // the approval covers.
  std::string stamp;
  // What runs cannot be pinned by its files (for an escalation: no session
  // or always grant).
  bool once_only = false;
  // For an escalation given a pin folder: the script run from its copy.
  std::optional<PinnedScript> pinned;
  // For an escalation: the program each of the command's own words starts
  // (its first, and those env or a wrapper starts), by the word's index in
  // the argv the finder was given, as found (its folders followed as the
  // kernel follows them). The run is handed these files in the words' place.
  std::vector<std::pair<size_t, std::string>> programs;
  // For an escalation: variables the run is started with so that a program
  // looks up nothing again that was judged (git's repository as found, or
  // none where none was: `GIT_DIR`, `GIT_WORK_TREE`,
  // `GIT_CEILING_DIRECTORIES`). The run gets them over its own.
  std::map<std::string, std::string> variables;
};

// `argv` without a privilege prefix, `program_path` the file its first word
// resolves to (empty when unknown), `vars` the run's variables, `writable`
// the folders the sandbox may write. For an escalation the command is read
// word for word: a program the finder knows (an interpreter, git, a package
// tool, a downloader, a tool that runs no code but its own, a wrapper such
// as timeout around one of these), options it knows, variables known to
// load nothing (`helpers/inert_words.h`), the script it runs from a writable
// folder pinned; any other word makes the grant once only, naming it.
// `pin_folder` (an escalation's, made if missing, in a folder no run may
// write): the script and the modules beside it are copied into a tree there
// named by their digests, digested as copied, and the script is run from its
// copy (`WritableCode::pinned`); a later run of the same bytes (each file's
// digest remembered by its version) is given the same tree, copying
// nothing. Empty: nothing is copied and a script where the sandbox writes is
// once only.
WritableCode find_writable_code(const std::vector<std::string>& argv, const std::string& program_path,
                                const std::string& cwd, const std::map<std::string, std::string>& vars,
                                const std::vector<std::string>& writable,
                                WritableCodeUse use = WritableCodeUse::kEscalation,
                                const std::string& pin_folder = std::string());

}  // namespace zarvo

// The code a command runs from the folders the agent's sandbox may write,
// beyond its program: the script an interpreter is handed (and the modules
// it finds beside it), the modules Python takes from the working folder or
// PYTHONPATH, a git repository's own configuration and hooks, a project's
// configuration a package tool reads. What is found is said to the user in
// their words and joins what their approval covers, so the approval asks
// again once those files change; where what will run cannot be pinned by
// its files, that is said too. Reads files, starts nothing.
//
// Two approvals use it: an escalated command's (`cli_runtime/escalations.h`,
// where a grant that cannot be pinned is for this once only) and an MCP
// server's (`mcp/mcp_launch_approval.h`, kept until its files change: the
// modules the working folder and PYTHONPATH bring in are pinned by their
// versions, and Python's caches are kept out of the server's folders).
#pragma once

#include <map>
#include <string>
#include <vector>

namespace zarvo {

enum class WritableCodeUse {
  kEscalation,  // an escalated command: what cannot be pinned is granted once
  kServer,      // an MCP server's standing approval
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
};

// `argv` without a privilege prefix, `program_path` the file its first word
// resolves to (empty when unknown), `vars` the run's variables, `writable`
// the folders the sandbox may write.
WritableCode find_writable_code(const std::vector<std::string>& argv, const std::string& program_path,
                                const std::string& cwd, const std::map<std::string, std::string>& vars,
                                const std::vector<std::string>& writable,
                                WritableCodeUse use = WritableCodeUse::kEscalation);

}  // namespace zarvo

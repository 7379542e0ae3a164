// The code an escalated command runs from the folders the sandbox may write,
// beyond its program: the script an interpreter is handed (and the modules
// it finds beside it), a module Python takes from the working folder, a git
// repository's own configuration and hooks, a project's configuration a
// package tool reads. What is found is said on the approval card in the
// user's words and joins the fingerprint an approval is reused by, so a
// grant asks again once those files change; where what will run cannot be
// pinned, the grant is for this once only. Reads files, starts nothing.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "cli_runtime/path_env.h"

namespace zarvo {

struct CliWritableCode {
  // The card's lines, one per finding.
  std::vector<std::string> notes;
  // Digests and versions of the files found (empty when none): joins the
  // approval's fingerprint.
  std::string stamp;
  // What runs cannot be pinned by its files: no session or always grant.
  bool once_only = false;
};

// `argv` without a privilege prefix, `program_path` the file its first word
// resolves to (empty when unknown), `vars` the run's variables, `writable`
// the folders the command's own runs may write.
CliWritableCode find_cli_writable_code(const std::vector<std::string>& argv, const std::string& program_path,
                                       const std::string& cwd, const CliVariables& vars,
                                       const std::vector<std::string>& writable);

}  // namespace zarvo

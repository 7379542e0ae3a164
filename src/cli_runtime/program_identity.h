// Which program a command will start, for the user's approval: the file
// its first word resolves to on the run's PATH, with a digest of it, and
// whether it lies in a folder the sandbox may write (where the command's own
// earlier runs may have put it). A run given more than its sandbox looks its
// programs up in the folders it cannot write first.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "cli_runtime/path_env.h"

namespace zarvo {

struct CliProgramIdentity {
  // As the kernel reaches it (its folders followed; a link as its last
  // part is kept as the link): the file the run is handed.
  std::string path;
  std::string sha256;  // of the file it names; empty when it cannot be read
  bool in_writable_folder = false;
};

// The PATH of `vars` with every entry inside one of `writable` moved after
// the others, in their order.
CliVariables with_writable_path_entries_last(CliVariables vars, const std::vector<std::string>& writable);
// `vars` with no entry of PATH or PYTHONPATH that lies where the sandbox
// writes (by its text or as the kernel follows it), nor an empty or relative
// one (the working folder): a run given more than its sandbox finds its
// programs and modules only where no confined run can put one.
CliVariables without_writable_path_entries(CliVariables vars, const std::vector<std::string>& writable);

// `program` looked up as the launch does: a word with "/" taken from `cwd`,
// any other through the PATH of `vars`, each as the kernel follows it
// (`helpers/kernel_path.h`); none when nothing runs by that name.
std::optional<CliProgramIdentity> identify_cli_program(const std::string& program, const CliVariables& vars,
                                                       const std::string& cwd,
                                                       const std::vector<std::string>& writable);

}  // namespace zarvo

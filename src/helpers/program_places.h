// Where the programs the app starts by name are found. A folder a run can
// write is never one of them: the sandbox program comes only from the
// system's own folders (or the absolute path the person set), found once
// and refused once its file changed; any other program named without a
// path only from the folders of PATH judged to be no run's, found once for
// each PATH and refused too once its file changed.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"

namespace zarvo {

// The variable the person may set, when starting the app, to the absolute
// path of the bubblewrap to use in place of the system's.
inline constexpr const char* kSandboxProgramVariable = "ZARVO_BWRAP";

// The folders the app's runs write beyond HOME and the data folder (the
// workspace chosen elsewhere), installed at start-up by the app's state.
using RunWrittenFolders = std::function<std::vector<std::filesystem::path>()>;
void install_run_written_folders(RunWrittenFolders folders);

// Whether a folder of PATH may hold a program the app starts: an absolute
// folder whose real path lies neither in HOME nor in the data folder (the
// workspace, its environments and every folder a view makes writable lie
// there by default) nor in a folder of `install_run_written_folders`,
// owned by root or this user and writable by neither its group nor others.
// Relative and empty entries never are.
bool program_folder_judged(std::string_view folder);

// The judged folders of `path_env` in order ("/usr/bin:/bin" when empty).
std::vector<std::string> judged_program_folders(std::string_view path_env);

// A program the app starts by name: found once for each PATH value, in its
// judged folders in order ("/usr/bin:/bin" when empty), the first regular
// executable file named `name`. From then on the same file is answered,
// unchanged (device, inode, size, modification and change times); one
// changed since it was found is refused (kind Refused) and not looked for
// again, and a program put later in a folder earlier on PATH is never
// taken. One not found (kind NotFound) is looked for again at the next
// call.
Result<std::string> named_program_path(std::string_view path_env, std::string_view name);

// The bubblewrap program: at the absolute path of `kSandboxProgramVariable`
// when the person set one, else found once in the system's folders (/usr/bin,
// /bin, /usr/sbin, /sbin, /usr/local/bin), which every view holds read-only:
// its real path there, the file and each folder above it owned by root and
// writable by no group or others. A file changed since it was first found
// is refused, never run.
Result<std::string> sandbox_program_path();

}  // namespace zarvo

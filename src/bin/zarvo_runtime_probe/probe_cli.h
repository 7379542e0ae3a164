// The probe's command line: the global --output-dir, the twelve commands,
// the usage text, run-all and the printing of each command's result.
#pragma once

#include <string>
#include <vector>

#include "bin/zarvo_runtime_probe/probe_result.h"

namespace probe {

// The usage text of help, each line ending with a line feed.
std::string usage_text();

// Runs one command line (the arguments after the program name).
Status run_probe_cli(const std::vector<std::string>& arguments);

// The program entry: 0 on success, else 1 after the failure line on stderr.
int probe_main(int argc, char** argv);

}  // namespace probe

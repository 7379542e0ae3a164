// Runs a program to its end with its input closed and its standard error
// folded into its output, as a person runs it from a terminal.
#pragma once

#include <string>

namespace zarvo::testing {

struct ProgramOutput {
  int exit_code = -1;  // -1 when it could not start or ended by a signal
  std::string out;
};

// `arguments` is appended to the quoted program path as a shell would read it.
ProgramOutput run_program_output(const std::string& program, const std::string& arguments);

}  // namespace zarvo::testing

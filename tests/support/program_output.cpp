#include "support/program_output.h"

#include <sys/wait.h>

#include <cstdio>

namespace zarvo::testing {

ProgramOutput run_program_output(const std::string& program, const std::string& arguments) {
  std::string command = "'" + program + "' " + arguments + " 2>&1 </dev/null";
  ProgramOutput ran;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return ran;
  char buffer[4096];
  for (size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) ran.out.append(buffer, n);
  int status = pclose(pipe);
  ran.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return ran;
}

}  // namespace zarvo::testing

// A shell script put first on PATH under a program's name for a test's
// lifetime; it may append what it was given to the file in $FAKE_PROGRAM_CALLS.
// The first fake of a name goes in the environment's "bin"; another of the
// same name later in a folder of its own ("bin-2", …): the app refuses a
// program changed in the folder it was found in.
#pragma once

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "support/temp_env.h"

namespace zarvo::testing {

class FakeProgram {
 public:
  FakeProgram(const TempEnv& env, const std::string& name, const std::string& body)
      : bin_(env.root() / "bin"), calls_(env.root() / "calls") {
    for (int n = 2; std::filesystem::exists(bin_ / name); ++n) bin_ = env.root() / ("bin-" + std::to_string(n));
    write_file(bin_ / name, "#!/bin/sh\n" + body);
    ::chmod((bin_ / name).c_str(), 0755);
    const char* path = std::getenv("PATH");
    saved_ = path ? path : "";
    ::setenv("PATH", (bin_.string() + ":" + saved_).c_str(), 1);
    ::setenv("FAKE_PROGRAM_CALLS", calls_.c_str(), 1);
  }
  ~FakeProgram() {
    ::setenv("PATH", saved_.c_str(), 1);
    ::unsetenv("FAKE_PROGRAM_CALLS");
  }
  FakeProgram(const FakeProgram&) = delete;
  FakeProgram& operator=(const FakeProgram&) = delete;
  std::string calls() const { return read_file(calls_); }

 private:
  std::filesystem::path bin_, calls_;
  std::string saved_;
};

}  // namespace zarvo::testing

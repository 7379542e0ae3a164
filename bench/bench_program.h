// The program a benchmark that drives the real app starts. Include it only
// where the build names that program (ZARVO_PROGRAM).
#pragma once

#include <cstdlib>

namespace zarvo {

// ZARVO_BENCH_PROGRAM, when set, names another build or a wrapper (one that
// runs the program under strace or perf, say) in its place.
inline const char* bench_program() {
  const char* named = std::getenv("ZARVO_BENCH_PROGRAM");
  return named && *named ? named : ZARVO_PROGRAM;
}

}  // namespace zarvo

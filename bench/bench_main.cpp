// The main of every benchmark program: the benchmarks, then the wait for
// the store writers a benchmark's application states left running, which
// must end before static destruction tears down what they use.
#include <benchmark/benchmark.h>

#include "app_state/store_writers_exit.h"

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return zarvo::finish_store_writers_at_exit() ? 0 : 1;
}

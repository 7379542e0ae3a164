// The bounds of one agent command's process tree: how many processes it may
// hold at once, how much memory all of them together, and how much CPU time.
// A run that passes one is ended as a whole and says which bound ended it.
#pragma once

#include <cstdint>
#include <string>

namespace zarvo {

struct RunLimits {
  uint64_t max_processes = 512;
  uint64_t max_memory_bytes = 4ull << 30;
  uint64_t max_cpu_seconds = 30 * 60;
};

enum class RunLimitHit { kNone, kProcesses, kMemory, kCpuTime };

// "进程数超过上限", "内存超过上限", "CPU 时间超过上限"; empty for none.
std::string run_limit_text(RunLimitHit hit);

// The address-space bound (RLIMIT_AS) of each process of a run with this
// memory bound: past the tree's memory bound, so that the tree's bound is
// what ends a run and this only stops a single process that runs away
// between two looks (programs reserve address space they never touch).
uint64_t run_address_space_limit(uint64_t max_memory_bytes);

}  // namespace zarvo

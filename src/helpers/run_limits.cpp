#include "helpers/run_limits.h"

namespace zarvo {

std::string run_limit_text(RunLimitHit hit) {
  switch (hit) {
    case RunLimitHit::kNone: return "";
    case RunLimitHit::kProcesses: return "进程数超过上限";
    case RunLimitHit::kMemory: return "内存超过上限";
    case RunLimitHit::kCpuTime: return "CPU 时间超过上限";
  }
  return "";
}

uint64_t run_address_space_limit(uint64_t max_memory_bytes) {
  constexpr uint64_t kMargin = 1ull << 30;
  if (max_memory_bytes > (UINT64_MAX - kMargin) / 2) return UINT64_MAX;
  return max_memory_bytes * 2 + kMargin;
}

}  // namespace zarvo

// The stop flag of the work on this thread.
#include "core/cancel_scope.h"

namespace zarvo {

namespace {

thread_local const std::atomic<bool>* g_current_flag = nullptr;

}  // namespace

CancelScope::CancelScope(const std::atomic<bool>* flag) : previous_(g_current_flag) { g_current_flag = flag; }

CancelScope::~CancelScope() { g_current_flag = previous_; }

bool cancel_requested() { return g_current_flag != nullptr && g_current_flag->load(std::memory_order_relaxed); }

const std::atomic<bool>* current_cancel_flag() { return g_current_flag; }

}  // namespace zarvo

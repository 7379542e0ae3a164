// Turning escaped exceptions into error texts.
#include "core/task_boundary.h"

#include <stdexcept>

namespace zarvo {

std::string panic_text(std::exception_ptr error) {
  try {
    if (error) std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return std::string("task panicked: ") + e.what();
  } catch (...) {
  }
  return "task panicked";
}

}  // namespace zarvo

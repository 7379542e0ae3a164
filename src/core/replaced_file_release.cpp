#include "core/replaced_file_release.h"

#include <memory>

#include "core/runtime.h"

namespace zarvo {

void let_go_of_replaced_file(ReplacedFileHold hold) {
  if (!hold.held()) return;
  auto held = std::make_shared<ReplacedFileHold>(std::move(hold));
  try {
    spawn_blocking([held]() mutable { held.reset(); });
  } catch (...) {
    // No job to be had: it goes here.
  }
}

}  // namespace zarvo

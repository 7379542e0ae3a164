// Waiting for the store writers at a program's end.
#include "app_state/store_writers_exit.h"

#include "app_state/store_save.h"
#include "core/error_output.h"

namespace zarvo {

bool finish_store_writers_at_exit() {
  if (wait_for_store_writers_idle(kStoreExitWaitLimit)) return true;
  write_error_line("[Zarvo] a store writer pass still runs at exit");
  return false;
}

}  // namespace zarvo

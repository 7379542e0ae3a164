// The mark is the thread's own; a scope puts back what it found.
#include "core/local_program_work.h"

namespace zarvo {

namespace {

thread_local bool t_local_program = false;

}  // namespace

LocalProgramWork::LocalProgramWork(bool local_program) : previous_(t_local_program) {
  t_local_program = previous_ || local_program;
}

LocalProgramWork::~LocalProgramWork() { t_local_program = previous_; }

bool doing_local_program_work() { return t_local_program; }

}  // namespace zarvo

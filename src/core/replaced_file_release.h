// Letting go of a replaced file off the path of whoever waits for its write.
#pragma once

#include "core/atomic_file.h"

namespace zarvo {

// Lets the hold go on the blocking pool, where dropping the pages of a file
// of megabytes keeps neither the writer nor the next write waiting; here
// when no job can be had.
void let_go_of_replaced_file(ReplacedFileHold hold);

}  // namespace zarvo

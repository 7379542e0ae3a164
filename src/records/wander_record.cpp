// The readers and writers of the record kinds in wander_record.h, compiled once here.
#include "records/wander_record.h"

namespace zarvo {

template struct Codec<WanderHistoryRecord>;

}  // namespace zarvo

// The readers and writers of the record kinds in work_item_records.h, compiled once here.
#include "records/work_item_records.h"

namespace zarvo {

template struct Codec<WorkItemRecord>;

}  // namespace zarvo

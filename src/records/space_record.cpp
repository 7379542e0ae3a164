// The readers and writers of the record kinds in space_record.h, compiled once here.
#include "records/space_record.h"

namespace zarvo {

template struct Codec<SpaceRecord>;

}  // namespace zarvo

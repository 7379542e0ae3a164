// The readers and writers of the record kinds in advisor_record.h, compiled once here.
#include "records/advisor_record.h"

namespace zarvo {

template struct Codec<AdvisorRecord>;

}  // namespace zarvo

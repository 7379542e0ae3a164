// The readers and writers of the record kinds in advisor_video_record.h, compiled once here.
#include "records/advisor_video_record.h"

namespace zarvo {

template struct Codec<AdvisorVideoRecord>;

}  // namespace zarvo

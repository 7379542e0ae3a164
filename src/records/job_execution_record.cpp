// The readers and writers of the record kinds in job_execution_record.h, compiled once here.
#include "records/job_execution_record.h"

namespace zarvo {

template struct Codec<TorvaneJobExecutionRecord>;

}  // namespace zarvo

// The readers and writers of the record kinds in subject_records.h, compiled once here.
#include "records/subject_records.h"

namespace zarvo {

template struct Codec<SubjectCategory>;
template struct Codec<SubjectRecord>;

}  // namespace zarvo

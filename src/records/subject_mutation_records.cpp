// The readers of the subject library's change payloads, compiled once here.
#include "records/subject_mutation_records.h"

namespace zarvo {

template struct Codec<SubjectMutationInput>;
template struct Codec<SubjectCategoryMutationInput>;

}  // namespace zarvo

// The readers and writers of the record kinds in write_proposal_record.h, compiled once here.
#include "records/write_proposal_record.h"

namespace zarvo {

template struct Codec<ManuscriptWriteProposalRecord>;

}  // namespace zarvo

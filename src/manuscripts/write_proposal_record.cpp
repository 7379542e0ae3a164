// The readers and writers of the record kinds in write_proposal_record.h, compiled once here.
#include "manuscripts/write_proposal_record.h"

namespace zarvo {

template struct Codec<ManuscriptWriteProposalRecord>;

}  // namespace zarvo

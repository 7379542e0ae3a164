// The readers and writers of the record kinds in collab_records.h, compiled once here.
#include "records/collab_records.h"

namespace zarvo {

template struct Codec<CollabSessionRecord>;
template struct Codec<CollabMemberRecord>;
template struct Codec<CollabTaskRecord>;
template struct Codec<CollabMailboxMessageRecord>;
template struct Codec<CollabProgressReportRecord>;
template struct Codec<ReviewDocketRecord>;
template struct Codec<ReviewDecisionRecord>;

}  // namespace zarvo

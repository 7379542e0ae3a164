// The readers and writers of the record kinds in archive_records.h, compiled once here.
#include "records/archive_records.h"

namespace zarvo {

template struct Codec<ArchiveProfileRecord>;
template struct Codec<ArchiveSampleRecord>;

}  // namespace zarvo

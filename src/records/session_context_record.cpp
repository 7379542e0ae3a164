// The readers and writers of the record kinds in session_context_record.h, compiled once here.
#include "records/session_context_record.h"

namespace zarvo {

template struct Codec<ChatSessionContextRecord>;

}  // namespace zarvo

// The readers and writers of the record kinds in chat_records.h, compiled once here.
#include "records/chat_records.h"

namespace zarvo {

template struct Codec<ChatSessionRecord>;
template struct Codec<ChatMessageRecord>;
template struct Codec<ChatRoomMessageRecord>;

}  // namespace zarvo

// The readers and writers of the record kinds in chat_room_record.h, compiled once here.
#include "records/chat_room_record.h"

namespace zarvo {

template struct Codec<ChatRoomRecord>;

}  // namespace zarvo

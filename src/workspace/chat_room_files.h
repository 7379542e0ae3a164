// The chat rooms of a space: one JSON file per room in its chatrooms folder,
// each holding the room and its messages, read beneath the folder held: a
// link at a room's file is left out. The path forms hold the folder there.
#pragma once

#include <filesystem>
#include <vector>

#include "helpers/held_folder.h"
#include "records/chat_records.h"
#include "records/chat_room_record.h"

namespace zarvo {

// System rooms first, then newest `createdAt` first within each group.
std::vector<ChatRoomRecord> load_chat_rooms(const HeldFolder& chatrooms_dir);
std::vector<ChatRoomRecord> load_chat_rooms(const std::filesystem::path& chatrooms_dir);
// The messages of every room, oldest `timestamp` first (equal ones in file
// listing and array order).
std::vector<ChatRoomMessageRecord> load_chat_room_messages(const HeldFolder& chatrooms_dir);
std::vector<ChatRoomMessageRecord> load_chat_room_messages(const std::filesystem::path& chatrooms_dir);

}  // namespace zarvo

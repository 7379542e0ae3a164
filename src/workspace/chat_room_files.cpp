// Reading the room files of a space's chatrooms folder.
#include "workspace/chat_room_files.h"

#include <algorithm>
#include <string>
#include <utility>

#include "helpers/folder_files.h"
#include "helpers/text_basics.h"
#include "workspace/folder_fields.h"

namespace zarvo {

namespace {

namespace fs = std::filesystem;

// The rooms' shared state file lies beside the rooms but is none.
constexpr std::string_view kSystemRoomsStateFile = ".system_rooms_state.json";

struct RoomFile {
  std::string id;
  Json value;
};

std::vector<RoomFile> read_room_files(const HeldFolder& dir) {
  std::vector<RoomFile> rooms;
  for (const FolderEntry& entry : held_plain_entries(dir)) {
    if (!is_json_file_entry(entry) || entry.name == kSystemRoomsStateFile) continue;
    auto value = read_json_beneath(dir, entry.name, kMaxSpaceCatalogBytes);
    if (!value) continue;
    std::string stem = fs::path(entry.name).stem().string();
    std::string fallback = is_valid_utf8(stem) ? stem : "chatroom";
    rooms.push_back({folder_text_or(*value, {"id"}, fallback), std::move(*value)});
  }
  return rooms;
}

ChatRoomMessageRecord message_from_value(const std::string& room_id, const Json& m) {
  ChatRoomMessageRecord r;
  r.id = folder_text_or(m, {"id"}, "");
  r.room_id = room_id;
  r.role = folder_text_or(m, {"role"}, "advisor");
  r.advisor_id = folder_text(m, {"advisorId", "advisor_id"});
  r.advisor_name = folder_text(m, {"advisorName", "advisor_name"});
  r.advisor_avatar = folder_text(m, {"advisorAvatar", "advisor_avatar"});
  r.content = folder_text_or(m, {"content"}, "");
  r.timestamp = folder_text_or(m, {"timestamp"}, "0");
  r.is_streaming = folder_bool(m, {"isStreaming", "is_streaming"});
  r.phase = folder_text(m, {"phase"});
  return r;
}

}  // namespace

std::vector<ChatRoomRecord> load_chat_rooms(const fs::path& chatrooms_dir) {
  return load_chat_rooms(hold_folder_for_reads(chatrooms_dir));
}

std::vector<ChatRoomRecord> load_chat_rooms(const HeldFolder& chatrooms_dir) {
  std::vector<ChatRoomRecord> rooms;
  for (RoomFile& file : read_room_files(chatrooms_dir)) {
    const Json& v = file.value;
    ChatRoomRecord r;
    r.id = std::move(file.id);
    r.name = folder_text_or(v, {"name"}, "未命名团队");
    r.advisor_ids = folder_text_list(v, {"advisorIds", "advisor_ids"});
    r.created_at = folder_time(v, {"createdAt", "created_at"});
    r.is_system = folder_bool(v, {"isSystem"});
    r.system_type = folder_text(v, {"systemType", "system_type"});
    rooms.push_back(std::move(r));
  }
  std::stable_sort(rooms.begin(), rooms.end(), [](const ChatRoomRecord& a, const ChatRoomRecord& b) {
    bool a_system = a.is_system.value_or(false), b_system = b.is_system.value_or(false);
    if (a_system != b_system) return a_system;
    return a.created_at > b.created_at;
  });
  return rooms;
}

std::vector<ChatRoomMessageRecord> load_chat_room_messages(const fs::path& chatrooms_dir) {
  return load_chat_room_messages(hold_folder_for_reads(chatrooms_dir));
}

std::vector<ChatRoomMessageRecord> load_chat_room_messages(const HeldFolder& chatrooms_dir) {
  std::vector<ChatRoomMessageRecord> messages;
  for (const RoomFile& file : read_room_files(chatrooms_dir)) {
    const Json* list = first_present_member(file.value, {"messages"});
    if (!list || !list->is_array()) continue;
    for (const Json& element : *list) messages.push_back(message_from_value(file.id, element));
  }
  sort_by_text_ascending(messages, &ChatRoomMessageRecord::timestamp);
  return messages;
}

}  // namespace zarvo

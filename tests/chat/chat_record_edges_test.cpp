// Edge cases of the chat and chat room records that the store record tests
// leave out: snake_case keys are not recognised, false stays apart from
// unset, and unknown keys are skipped whatever they hold.
#include <gtest/gtest.h>

#include "records/chat_records.h"
#include "records/chat_room_record.h"

namespace zarvo {
namespace {

TEST(ChatRecordEdges, RoomKeysAndFlags) {
  auto snake = read_record_text<ChatRoomRecord>(R"({"id":"r","name":"n","advisor_ids":[],"createdAt":"1"})");
  ASSERT_FALSE(snake.ok());
  EXPECT_EQ(snake.error().rfind("missing field `advisorIds`", 0), 0u) << snake.error();

  auto room =
      read_record_text<ChatRoomRecord>(R"({"id":"r","name":"n","advisorIds":[],"createdAt":"1","isSystem":false})");
  ASSERT_TRUE(room.ok()) << room.error();
  EXPECT_EQ(room->is_system, std::optional<bool>(false));
  auto back = read_record_text<ChatRoomRecord>(record_text(*room));
  ASSERT_TRUE(back.ok());
  EXPECT_EQ(back->is_system, std::optional<bool>(false));
  EXPECT_EQ(back->system_type, std::nullopt);

  for (const char* text : {R"({"id":"r","name":"n","advisorIds":null,"createdAt":"1"})", R"(["r","n",[],"1",null])"})
    EXPECT_FALSE(read_record_text<ChatRoomRecord>(text).ok()) << text;
  EXPECT_TRUE(read_record_text<ChatRoomRecord>(R"(["r","n",[],"1",null,null])").ok());
}

TEST(ChatRecordEdges, UnknownKeysAreSkippedWhateverTheyHold) {
  auto message = read_record_text<ChatMessageRecord>(
      R"({"x":{"deep":[1,{"y":[null,"s"]}]},"id":"m","sessionId":"s","role":"user","content":"c","createdAt":"1","z":[[],{}]})");
  ASSERT_TRUE(message.ok()) << message.error();
  EXPECT_EQ(message->id, "m");
  auto session = read_record_text<ChatSessionRecord>(
      R"({"id":"s","title":"t","createdAt":"1","updatedAt":"2","other":"x","metadata":{"a":[{"b":null}]}})");
  ASSERT_TRUE(session.ok()) << session.error();
  EXPECT_EQ(session->metadata, Json::parse(R"({"a":[{"b":null}]})"));
}

}  // namespace
}  // namespace zarvo

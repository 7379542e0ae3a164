// A session's resources: the scan of attachments, metadata and tool result
// payloads, the listing's order and filters, and the prompt block.
#include <gtest/gtest.h>

#include "app_state/app_store.h"
#include "app_state/store_lists.h"
#include "records/chat_records.h"
#include "records/session_runtime_records.h"
#include "session/session_resources.h"

namespace zarvo {
namespace {

ChatMessageRecord message(const std::string& id, const std::string& session, const std::string& created,
                          std::optional<Json> attachment, std::optional<Json> metadata = std::nullopt) {
  ChatMessageRecord m;
  m.id = id;
  m.session_id = session;
  m.role = "user";
  m.created_at = created;
  m.attachment = std::move(attachment);
  m.metadata = std::move(metadata);
  return m;
}

SessionToolResultRecord tool_result(const std::string& call, const std::string& session, int64_t updated, Json payload,
                                    bool success = true) {
  SessionToolResultRecord r;
  r.id = "r-" + call;
  r.session_id = session;
  r.call_id = call;
  r.success = success;
  r.payload = std::move(payload);
  r.created_at = 1;
  r.updated_at = updated;
  return r;
}

std::optional<Json> item_of(const Json& object) {
  return resource_item_from_object(object, "user_attachment", "m1", "5");
}

TEST(ResourceItem, KindsNamesAndReferences) {
  struct Case {
    Json object;
    std::optional<std::string> kind;  // none: no item
    std::string reference;
    std::string name;
  };
  const Case cases[] = {
      {Json{{"absolutePath", "/d/a.PNG"}, {"name", " pic "}}, "image", "/d/a.PNG", "pic"},
      {Json{{"path", "  /d/clips.mp4/notes.txt  "}}, "video", "/d/clips.mp4/notes.txt", "notes.txt"},
      {Json{{"path", "x"}, {"kind", "document"}}, std::nullopt, "", ""},
      {Json{{"path", "x"}, {"kind", "Image"}}, std::nullopt, "", ""},
      {Json{{"path", "x.bin"}, {"kind", "audio_segment"}}, "audio", "x.bin", "x.bin"},
      {Json{{"path", "x.bin"}, {"mimeType", "video/mp4"}}, "video", "x.bin", "x.bin"},
      {Json{{
                "path",
                "",
            },
            {"toolPath", 3},
            {"relativePath", "r/"}},
       "file", "r/", "r"},
      {Json{{"inlineDataUrl", "data:image/png;base64,AAAA"}}, "file", "data:image/png;base64,AAAA", "png;base64,AAAA"},
      {Json{{"previewUrl", "file:///home/u/a.wav"}}, "audio", "/home/u/a.wav", "a.wav"},
      {Json{{"localUrl", "file:////"}}, "file", "", "resource"},
      {Json{{"name", "no reference"}}, std::nullopt, "", ""},
  };
  for (const auto& c : cases) {
    auto item = item_of(c.object);
    ASSERT_EQ(item.has_value(), c.kind.has_value()) << c.object.dump();
    if (!item) continue;
    EXPECT_EQ((*item)["kind"], *c.kind) << c.object.dump();
    EXPECT_EQ((*item)["reference"], c.reference) << c.object.dump();
    EXPECT_EQ((*item)["path"], c.reference);
    EXPECT_EQ((*item)["name"], c.name) << c.object.dump();
  }
  auto audio = item_of(Json{{"path", "x"}, {"kind", "audio_segment"}, {"assetId", "a1"}});
  EXPECT_EQ((*audio)["recommendedUsage"], Json::array({"drivingAudio", "sourcePath"}));
  EXPECT_EQ((*audio)["id"], "a1");
  auto image = item_of(Json{{"absolutePath", "/d/a.png"}});
  EXPECT_EQ(
      image->dump(),
      R"({"createdAt":"5","id":"m1","kind":"image","mimeType":"","name":"a.png","path":"/d/a.png",)"
      R"("recommendedUsage":["referenceImages"],"reference":"/d/a.png","source":"user_attachment","sourceId":"m1"})");
}

TEST(ResourceScan, NestedObjectsAndTheDepthLimit) {
  std::vector<Json> items;
  Json nested = Json{{"kind", "document"}, {"path", "outer.txt"}, {"child", Json{{"path", "inner.png"}}}};
  scan_value_for_resources(nested, "s", "o", "1", 0, items);
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0]["reference"], "inner.png");

  auto deep = [](int levels) {
    Json value = Json{{"path", "deep.png"}};
    for (int i = 0; i < levels; ++i) value = Json::array({value});
    return value;
  };
  items.clear();
  scan_value_for_resources(deep(8), "s", "o", "1", 0, items);
  EXPECT_EQ(items.size(), 1u);
  items.clear();
  scan_value_for_resources(deep(9), "s", "o", "1", 0, items);
  EXPECT_TRUE(items.empty());
}

class SessionResources : public ::testing::Test {
 protected:
  AppStore store;
  void SetUp() override {
    ChatSessionRecord parent{"p", "P", "1", "1"};
    ChatSessionRecord child{"c", "C", "1", "1"};
    child.metadata = Json{{"parentSessionId", "p"}};
    store_list<ChatSessionRecord>(store) = {parent, child};
    auto& messages = store_list<ChatMessageRecord>(store);
    messages.push_back(message("m1", "p", "100", Json{{"absolutePath", "/w/shared.png"}, {"name", "shared"}}));
    messages.push_back(
        message("m2", "p", "300", std::nullopt, Json{{"assets", Json::array({Json{{"path", "/w/b.mp4"}}})}}));
    messages.push_back(message("m3", "c", "200", Json{{"path", "/w/child.wav"}}));
    messages.push_back(message("m4", "other", "999", Json{{"path", "/w/other.png"}}));
    messages.push_back(message("m5", "p", "090", Json{{"inlineDataUrl", "data:image/png;base64,QUJD"}}));
    store_list<SessionToolResultRecord>(store) = {
        tool_result("call-1", "p", 400, Json{{"output", Json{{"absolutePath", "/w/shared.png"}}}}),
        tool_result("call-2", "p", 250, Json{{"absolutePath", "/w/gen.jpg"}}),
    };
  }
  std::vector<std::string> references(const Json& listing) {
    std::vector<std::string> out;
    for (const auto& item : listing["items"]) out.push_back(item["reference"]);
    return out;
  }
};

TEST(SessionResourcesOfTools, OnlySucceededCallsNameFiles) {
  // The payload a refused Write leaves: its arguments and the refusal.
  const Json refused_write = {{"arguments", {{"path", "notes.md"}, {"content", "c"}}},
                              {"requestedToolName", "Write"},
                              {"structuredError", {{"ok", false}, {"error", {{"code", "LEGACY_COMMAND_DISABLED"}}}}}};
  struct Case {
    bool success;
    size_t items;
  };
  for (const Case c : {Case{false, 0}, Case{true, 1}}) {
    AppStore store;
    store_list<SessionToolResultRecord>(store) = {tool_result("call-w", "s", 10, refused_write, c.success)};
    Json listing = collect_session_resources(store, "s", true, std::nullopt, std::nullopt, std::nullopt);
    EXPECT_EQ(listing["items"].size(), c.items) << c.success;
    EXPECT_EQ(listing["total"], c.items) << c.success;
    EXPECT_EQ(session_resources_block(store, "s", 8).has_value(), c.success);
  }
}

TEST_F(SessionResources, ListingOrderDedupAndFamily) {
  Json own = collect_session_resources(store, "p", false, std::nullopt, std::nullopt, std::nullopt);
  EXPECT_EQ(references(own),
            (std::vector<std::string>{"/w/b.mp4", "/w/gen.jpg", "/w/shared.png", "data:image/png;base64,QUJD"}));
  EXPECT_EQ(own["total"], 4);
  EXPECT_EQ(own["success"], true);
  EXPECT_EQ(own["sessionId"], "p");
  // The message is the first holder of the shared reference.
  EXPECT_EQ(own["items"][2]["source"], "user_attachment");
  EXPECT_EQ(own["items"][1]["createdAt"], "250");
  EXPECT_EQ(own["items"][0]["source"], "message_metadata");

  Json family = collect_session_resources(store, "p", true, std::nullopt, std::nullopt, std::nullopt);
  EXPECT_EQ(family["total"], 5);
}

TEST_F(SessionResources, FiltersCountBeforeTheLimit) {
  struct Case {
    std::optional<size_t> limit;
    std::optional<std::string> kind;
    std::optional<std::string> query;
    size_t items;
    int total;
  };
  const Case cases[] = {
      {2, std::nullopt, std::nullopt, 2, 5},
      {0, std::nullopt, std::nullopt, 5, 5},
      {std::nullopt, " IMAGE ", std::nullopt, 2, 2},
      {std::nullopt, "video/mp4", std::nullopt, 0, 0},
      {std::nullopt, std::nullopt, "KIND", 5, 5},
      {std::nullopt, std::nullopt, " Child ", 1, 1},
      {std::nullopt, "  ", "  ", 5, 5},
  };
  for (const auto& c : cases) {
    Json listing = collect_session_resources(store, "p", true, c.limit, c.kind, c.query);
    EXPECT_EQ(listing["items"].size(), c.items);
    EXPECT_EQ(listing["total"], c.total);
  }
}

TEST_F(SessionResources, ThePromptBlockLeavesDataUrlsOut) {
  auto block = session_resources_block(store, "p", 8);
  ASSERT_TRUE(block);
  EXPECT_EQ(*block,
            "Current session resources: use these exact references when a tool needs an attached or previously "
            "generated file. Do not invent local paths; if unsure, call session.resources.list/get.\n"
            "- id=m2; kind=video; source=message_metadata; name=b.mp4; reference=/w/b.mp4; "
            "recommendedUsage=sourcePath,firstClip\n"
            "- id=call-2; kind=image; source=tool_result; name=gen.jpg; reference=/w/gen.jpg; "
            "recommendedUsage=referenceImages\n"
            "- id=m3; kind=audio; source=user_attachment; name=child.wav; reference=/w/child.wav; "
            "recommendedUsage=drivingAudio,sourcePath\n"
            "- id=m1; kind=image; source=user_attachment; name=shared; reference=/w/shared.png; "
            "recommendedUsage=referenceImages");
  EXPECT_EQ(std::count(block->begin(), block->end(), '\n'), 4);
  EXPECT_FALSE(session_resources_block(store, "p", 0));
  EXPECT_FALSE(session_resources_block(store, "nobody", 8));
  auto one = session_resources_block(store, "p", 1);
  ASSERT_TRUE(one);
  EXPECT_EQ(std::count(one->begin(), one->end(), '\n'), 1);
}

// What a listing keeps of the messages and tool results it scanned holds
// only while the messages stayed and the results were only appended to:
// each listing after a change equals the listing of a copy of the store,
// which scans everything anew.
TEST_F(SessionResources, ListingsFollowEveryChangeOfTheRowsTheyScan) {
  auto listed = [&](const AppStore& s) {
    return references(collect_session_resources(s, "p", true, std::nullopt, std::nullopt, std::nullopt));
  };
  auto expect_as_copy = [&](const std::vector<std::string>& expected, const char* step) {
    EXPECT_EQ(listed(store), expected) << step;
    AppStore copy = store;
    EXPECT_EQ(listed(copy), expected) << step;
    EXPECT_TRUE(session_resources_block(store, "p", 8)) << step;
  };
  const std::string data_url = "data:image/png;base64,QUJD";
  expect_as_copy({"/w/b.mp4", "/w/gen.jpg", "/w/child.wav", "/w/shared.png", data_url}, "as made");

  append_session_tool_result(store, tool_result("call-3", "c", 500, Json{{"path", "/w/later.webm"}}));
  append_session_tool_result(store, tool_result("call-4", "other", 600, Json{{"path", "/w/elsewhere.png"}}));
  expect_as_copy({"/w/later.webm", "/w/b.mp4", "/w/gen.jpg", "/w/child.wav", "/w/shared.png", data_url}, "appended");

  // An earlier result changed in place.
  session_rows_for_change<SessionToolResultRecord>(store, "p")[1].payload = Json{{"absolutePath", "/w/gen2.jpg"}};
  expect_as_copy({"/w/later.webm", "/w/b.mp4", "/w/gen2.jpg", "/w/child.wav", "/w/shared.png", data_url},
                 "changed in place");

  // Results erased, then as many appended again: the list has its old length.
  auto& results = store_list<SessionToolResultRecord>(store);
  results.erase(results.begin(), results.begin() + 2);
  append_session_tool_result(store, tool_result("call-5", "p", 700, Json{{"path", "/w/fifth.png"}}));
  append_session_tool_result(store, tool_result("call-6", "p", 800, Json{{"path", "/w/sixth.png"}}));
  expect_as_copy({"/w/sixth.png", "/w/fifth.png", "/w/later.webm", "/w/b.mp4", "/w/child.wav", "/w/shared.png",
                  data_url},
                 "erased and appended");

  // Messages added, changed in place and erased.
  store_list<ChatMessageRecord>(store).push_back(message("m6", "c", "950", Json{{"path", "/w/new-child.png"}}));
  session_rows_for_change<ChatMessageRecord>(store, "p")[1].metadata = std::nullopt;
  expect_as_copy({"/w/new-child.png", "/w/sixth.png", "/w/fifth.png", "/w/later.webm", "/w/child.wav", "/w/shared.png",
                  data_url},
                 "messages changed");
  auto& messages = store_list<ChatMessageRecord>(store);
  messages.erase(messages.begin() + 5);
  messages.push_back(message("m7", "p", "960", Json{{"path", "/w/seventh.png"}}));
  expect_as_copy({"/w/seventh.png", "/w/sixth.png", "/w/fifth.png", "/w/later.webm", "/w/child.wav", "/w/shared.png",
                  data_url},
                 "a message erased and one added");

  // A store replaced by another whose results have the same ids and length.
  AppStore other = store;
  session_rows_for_change<SessionToolResultRecord>(other, "p")[3].payload = Json{{"path", "/w/other-sixth.png"}};
  store = other;
  expect_as_copy({"/w/seventh.png", "/w/other-sixth.png", "/w/fifth.png", "/w/later.webm", "/w/child.wav",
                  "/w/shared.png", data_url},
                 "replaced");
}

}  // namespace
}  // namespace zarvo

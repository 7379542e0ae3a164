// The space folder loaders on small fixture folders: what each file shape,
// key spelling and missing piece gives, and the orders of the lists.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "helpers/folder_files.h"
#include "helpers/text_paths.h"
#include "support/temp_env.h"
#include "workspace/advisor_folders.h"
#include "workspace/catalog_files.h"
#include "workspace/library_catalog_entries.h"
#include "workspace/chat_room_files.h"
#include "workspace/knowledge_authors.h"
#include "workspace/knowledge_item_fields.h"

namespace zarvo {
namespace {

namespace fs = std::filesystem;
using testing::TempEnv;
using testing::write_file;

std::vector<std::string> ids_of(const auto& records) {
  std::vector<std::string> ids;
  for (const auto& r : records) ids.push_back(r.id);
  return ids;
}

TEST(ReadJsonFile, OnlyOneCleanJsonValueReads) {
  TempEnv env;
  std::string deep = std::string(200, '[') + std::string(200, ']');
  struct Case {
    std::string name, bytes;
    bool reads;
  } cases[] = {
      {"plain", R"({"a":1})", true},
      {"blank lines after", "[1]\n\n\r\n\t ", true},
      {"byte-order mark", "\xEF\xBB\xBF{}", false},
      {"text after the value", "{} x", false},
      {"two values", "{}{}", false},
      {"200 nested arrays", deep, false},
      {"127 nested arrays", std::string(127, '[') + std::string(127, ']'), true},
      {"128 nested arrays", std::string(128, '[') + std::string(128, ']'), false},
      {"not json", "hello", false},
      {"empty", "", false},
  };
  for (const Case& c : cases) {
    fs::path file = env.root() / (c.name + ".json");
    write_file(file, c.bytes);
    EXPECT_EQ(read_json_file(file).has_value(), c.reads) << c.name;
  }
  EXPECT_FALSE(read_json_file(env.root() / "missing.json"));
  EXPECT_FALSE(read_json_file(env.root()));  // a folder
  fs::path pipe = env.root() / "pipe.json";
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  EXPECT_FALSE(read_json_file(pipe));  // answered at once, never waiting for a writer
}

TEST(ListFolderEntryNames, StopsAtTheLimitAndMarksFolders) {
  TempEnv env;
  for (int i = 0; i < 25; ++i) write_file(env.root() / "k" / ("f" + std::to_string(i) + ".txt"), "x");
  EXPECT_EQ(list_folder_entry_names(env.root() / "k", 20).size(), 20u);
  fs::create_directories(env.root() / "one" / "sub");
  EXPECT_EQ(list_folder_entry_names(env.root() / "one", 20), std::vector<std::string>{"sub/"});
  EXPECT_TRUE(list_folder_entry_names(env.root() / "missing", 20).empty());
}

class AdvisorFolders : public ::testing::Test {
 protected:
  fs::path dir() { return env.root() / "advisors"; }
  void advisor(const std::string& id, const std::string& config) { write_file(dir() / id / "config.json", config); }
  AdvisorRecord only(const std::string& id) {
    for (const AdvisorRecord& a : load_advisor_configs(dir()))
      if (a.id == id) return a;
    ADD_FAILURE() << "no advisor " << id;
    return {};
  }
  TempEnv env;
};

TEST_F(AdvisorFolders, ALinkInPlaceOfAnAdvisorsFolderIsRefusedForWritesAndRemovals) {
  // The person's folder, linked where an advisor's folder should be.
  const fs::path person = env.root() / "person";
  write_file(person / "config.json", "the person's own");
  fs::create_directories(dir());
  fs::create_directory_symlink(person, dir() / "adv1");
  auto advisors = HeldFolder::open_real(fs::canonical(dir()));
  ASSERT_TRUE(advisors.ok()) << advisors.error();
  AdvisorRecord a;
  a.id = "adv1";
  a.name = "顾问";
  for (const Status& answer : {write_advisor_config(*advisors, a), remove_advisor_config(*advisors, "adv1")}) {
    ASSERT_FALSE(answer.ok());
    EXPECT_NE(answer.error().find("是一个链接"), std::string::npos) << answer.error();
  }
  EXPECT_EQ(testing::read_file(person / "config.json"), "the person's own");
  EXPECT_EQ(std::distance(fs::directory_iterator(person), {}), 1);
  // Without the link the config is written and read back, then removed.
  fs::remove(dir() / "adv1");
  ASSERT_TRUE(write_advisor_config(*advisors, a).ok());
  EXPECT_EQ(only("adv1").name, "顾问");
  ASSERT_TRUE(remove_advisor_config(*advisors, "adv1").ok());
  EXPECT_TRUE(load_advisor_configs(dir()).empty());
}

TEST_F(AdvisorFolders, MissingAndUnreadableConfigsAreLeftOut) {
  EXPECT_TRUE(load_advisor_configs(dir()).empty());
  fs::create_directories(dir() / "empty");
  advisor("broken", "{not json");
  write_file(dir() / "loose.json", "{}");
  advisor("array", "[1,2]");
  EXPECT_EQ(ids_of(load_advisor_configs(dir())), std::vector<std::string>{"array"});
  AdvisorRecord a = only("array");
  EXPECT_EQ(a.name, "未命名智囊");
  EXPECT_EQ(a.avatar, "🤖");
  EXPECT_EQ(a.created_at, "0");
  EXPECT_EQ(a.updated_at, "0");
}

TEST_F(AdvisorFolders, FieldRules) {
  advisor("a1", R"({"id":"ignored","name":"","systemPrompt":5,"system_prompt":"snake",
    "knowledge_language":"en","youtubeChannel":null,"torvaneOrder":1.5,"languageConfidence":1,
    "torvane_visible":true,"memberSkillRef":7,"member_skill_ref":"x"})");
  advisor("a2", R"({"torvaneOrder":-3,"system_prompt":"only snake","name":"Ann","personality":"calm"})");
  AdvisorRecord a1 = only("a1");
  EXPECT_EQ(a1.name, "");                  // an empty name is a name
  EXPECT_EQ(a1.system_prompt, "");         // the camelCase key decides, though it is no text
  EXPECT_EQ(a1.knowledge_language, "en");  // the snake_case key when camelCase is absent
  ASSERT_TRUE(a1.youtube_channel.has_value());
  EXPECT_TRUE(a1.youtube_channel->is_null());
  EXPECT_FALSE(a1.torvane_order.has_value());
  EXPECT_EQ(a1.language_confidence, 1.0);
  EXPECT_EQ(a1.torvane_visible, true);
  EXPECT_FALSE(a1.member_skill_ref.has_value());
  AdvisorRecord a2 = only("a2");
  EXPECT_EQ(a2.torvane_order, -3);
  EXPECT_EQ(a2.system_prompt, "only snake");
  EXPECT_EQ(a2.personality, "calm");
  EXPECT_FALSE(a2.youtube_channel.has_value());
}

TEST_F(AdvisorFolders, AvatarsBecomeFileUrlsWhenTheyNameFiles) {
  advisor("pic", R"({"avatar":"face.png"})");
  write_file(dir() / "pic" / "face.png", "x");
  advisor("emoji", R"({"avatar":"🦊"})");
  advisor("path", R"({"avatar":"img/none.png"})");
  advisor("none", R"({})");
  EXPECT_EQ(only("pic").avatar, path_to_file_url((dir() / "pic" / "face.png").string()));
  EXPECT_EQ(only("emoji").avatar, "🦊");
  EXPECT_EQ(only("path").avatar, path_to_file_url((dir() / "path" / "img/none.png").string()));
  EXPECT_EQ(only("none").avatar, "🤖");
}

TEST_F(AdvisorFolders, KnowledgeListAndByteWiseNewestFirst) {
  advisor("old", R"({"updatedAt":"1700000000000"})");
  advisor("nine", R"({"updated_at":"900"})");
  advisor("zero", R"({})");
  for (int i = 0; i < 25; ++i) write_file(dir() / "old" / "knowledge" / ("k" + std::to_string(i)), "x");
  // "900" sorts above "1700000000000": texts are compared byte by byte.
  EXPECT_EQ(ids_of(load_advisor_configs(dir())), (std::vector<std::string>{"nine", "old", "zero"}));
  EXPECT_EQ(only("old").knowledge_files.size(), 20u);
}

TEST(ChatRoomFiles, RoomsAndMessages) {
  TempEnv env;
  fs::path dir = env.root() / "chatrooms";
  write_file(dir / ".system_rooms_state.json", R"({"id":"state","messages":[{"id":"s"}]})");
  write_file(dir / "notes.txt", R"({"id":"txt"})");
  write_file(dir / "UPPER.JSON", R"({"id":"upper"})");
  write_file(dir / "bad.json", "{");
  write_file(dir / "plain.json", R"({"createdAt":"5","messages":[{"id":"p1","timestamp":"2"},7,
    {"id":"p2","timestamp":"2","role":"user","advisor_id":"a","isStreaming":false}]})");
  write_file(dir / "sys.json", R"({"id":"system-room","isSystem":true,"is_system":false,"createdAt":"1",
    "advisor_ids":["a",3,"b"],"system_type":"team","messages":{"not":"an array"}})");
  write_file(dir / "later.json", R"({"id":"later","name":"Later","createdAt":"9","is_system":true})");

  auto rooms = load_chat_rooms(dir);
  // The system room first though older; "is_system" is not read.
  EXPECT_EQ(ids_of(rooms), (std::vector<std::string>{"system-room", "later", "plain"}));
  EXPECT_EQ(rooms[0].advisor_ids, (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(rooms[0].system_type, "team");
  EXPECT_FALSE(rooms[1].is_system.has_value());
  EXPECT_EQ(rooms[2].name, "未命名团队");

  auto messages = load_chat_room_messages(dir);
  ASSERT_EQ(messages.size(), 3u);
  // The element that is no object is a message of defaults, timestamp "0".
  EXPECT_EQ(messages[0].id, "");
  EXPECT_EQ(messages[0].role, "advisor");
  EXPECT_EQ(messages[0].timestamp, "0");
  EXPECT_EQ(messages[0].room_id, "plain");
  // Equal timestamps keep the array order.
  EXPECT_EQ(messages[1].id, "p1");
  EXPECT_EQ(messages[1].role, "advisor");
  EXPECT_EQ(messages[2].id, "p2");
  EXPECT_EQ(messages[2].advisor_id, "a");
  EXPECT_EQ(messages[2].is_streaming, false);
}

TEST(CatalogFiles, CategoriesMemoriesAndAssetShapes) {
  TempEnv env;
  fs::path root = env.root();
  write_file(root / "subjects" / "categories.json",
             R"({"categories":[{"id":"c1","name":3},{"name":"no id"},{"id":"c2","name":"N","created_at":"4"}]})");
  auto categories = read_categories_file(root / "subjects");
  ASSERT_EQ(ids_of(categories), (std::vector<std::string>{"c1", "c2"}));
  EXPECT_EQ(categories[0].name, "未命名分类");
  EXPECT_EQ(categories[0].created_at, "0");
  EXPECT_EQ(categories[1].created_at, "4");

  write_file(root / "memory" / "catalog.json",
             R"({"memories":[{"id":"m1","content":"c","type":"fact","tags":[],"createdAt":1},{"id":"m2"}]})");
  write_file(root / "memory" / "history.json", R"({"items":"not a list"})");
  EXPECT_EQ(ids_of(read_memories_catalog_file(root / "memory")), std::vector<std::string>{"m1"});
  EXPECT_TRUE(read_memory_history_file(root / "memory").empty());

  write_file(root / "media" / "catalog.json", R"([{"id":"a"},{"id":"b"}])");
  write_file(root / "cover" / "catalog.json", R"([{"id":"a"},{"id":"b"}])");
  EXPECT_EQ(asset_catalog_elements(root / "media", CatalogShape::BareArrayOrAssets).size(), 2u);
  EXPECT_TRUE(asset_catalog_elements(root / "cover", CatalogShape::AssetsOnly).empty());
  write_file(root / "cover" / "catalog.json", R"({"assets":[{"id":"a"}]})");
  EXPECT_EQ(asset_catalog_elements(root / "cover", CatalogShape::AssetsOnly).size(), 1u);

  EXPECT_EQ(parse_catalog_attribute(Json{{"key", "k"}}), (SubjectAttribute{"k", ""}));
  EXPECT_FALSE(parse_catalog_attribute(Json{{"key", 1}, {"value", "v"}}));
}

TEST(CatalogFiles, SubjectsFolderIsChosenByItsCatalog) {
  struct Case {
    bool assets_catalog, subjects_catalog;
    std::string chosen;
  } cases[] = {{true, true, "assets"}, {false, true, "subjects"}, {false, false, "assets"}, {true, false, "assets"}};
  for (const Case& c : cases) {
    TempEnv env;
    if (c.assets_catalog) write_file(env.root() / "assets" / "catalog.json", "{}");
    if (c.subjects_catalog) write_file(env.root() / "subjects" / "catalog.json", "{}");
    EXPECT_EQ(subjects_catalog_dir(env.root()), env.root() / c.chosen) << c.assets_catalog << c.subjects_catalog;
  }
}

TEST(KnowledgeAuthors, DefaultsFromTheFolder) {
  TempEnv env;
  fs::path authors = env.root() / "knowledge" / "authors";
  write_file(authors / "alice" / "meta.json", R"({"linkedNoteIds":["n1","n2",4,"n3"],"updatedAt":"2"})");
  write_file(authors / "bob" / "meta.json", R"({"id":"b","name":"Bob","note_count":9,"updatedAt":"3"})");
  fs::create_directories(authors / "nometa");
  auto list = load_knowledge_authors(env.root() / "knowledge");
  ASSERT_EQ(ids_of(list), (std::vector<std::string>{"b", "alice"}));
  EXPECT_EQ(list[0].note_count, 9);
  EXPECT_EQ(list[1].name, "alice");
  EXPECT_EQ(list[1].type, "knowledge-author");
  EXPECT_EQ(list[1].platform, "web");
  EXPECT_EQ(list[1].note_count, 3);
  EXPECT_EQ(list[1].first_seen_at, "0");
  EXPECT_EQ(list[1].folder_path, (authors / "alice").string());
}

TEST(KnowledgeItemFields, MediaReferencesHostsAndTimes) {
  TempEnv env;
  write_file(env.root() / "item" / "img.png", "x");
  auto media = [&](const Json& v) { return resolve_media_reference(env.root(), env.root() / "item", &v); };
  EXPECT_EQ(media(Json("img.png")), path_to_file_url((env.root() / "item" / "img.png").string()));
  EXPECT_EQ(media(Json("  https://x.test/a.png  ")), "https://x.test/a.png");
  EXPECT_EQ(media(Json("data:image/png;base64,AA")), "data:image/png;base64,AA");
  EXPECT_EQ(media(Json("HTTPS://x.test/a.png")), std::nullopt);
  EXPECT_EQ(media(Json("ftp://x.test/a.png")), std::nullopt);
  EXPECT_EQ(media(Json(3)), std::nullopt);

  EXPECT_EQ(url_host_lowercase(" https://Example.COM/a "), "example.com");
  EXPECT_EQ(url_host_lowercase("not a url"), std::nullopt);
  EXPECT_EQ(url_host_lowercase(""), std::nullopt);

  Json item{{"title", "  "}, {"name", " Name "}, {"other", 1}};
  EXPECT_EQ(first_nonempty_string_field(item, {"title", "other", "name"}), "Name");
  EXPECT_EQ(first_nonempty_string_field(Json::array(), {"title"}), std::nullopt);

  std::vector<std::string> tags{"a"};
  merge_hashtags_into_tags(tags, "#b #a #c");
  EXPECT_EQ(tags, (std::vector<std::string>{"a", "b", "c"}));

  Json millis(1700000000000), text("1700000000000"), zero(0), flag(true);
  EXPECT_EQ(json_millis_to_rfc3339(&millis), json_millis_to_rfc3339(&text));
  EXPECT_FALSE(json_millis_to_rfc3339(&millis).empty());
  EXPECT_EQ(json_millis_to_rfc3339(&zero), "");
  EXPECT_EQ(json_millis_to_rfc3339(&flag), "");
  EXPECT_EQ(json_millis_to_rfc3339(nullptr), "");
}

}  // namespace
}  // namespace zarvo

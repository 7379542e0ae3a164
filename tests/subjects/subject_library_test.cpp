// The subject library over a real workspace: the change payloads' readers,
// the media import's names and path rules, the binding rules, the catalog
// files' forms and the "subjects:" channels from the dispatcher.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "app_state/store_access.h"
#include "app_state/workspace.h"
#include "commands/dispatch.h"
#include "helpers/folder_files.h"
#include "subjects/subject_media_import.h"
#include "helpers/subject_rules.h"
#include "records/record.h"
#include "subjects/subject_library.h"
#include "records/subject_mutation_records.h"
#include "helpers/text_encodings.h"
#include "support/temp_env.h"
#include "support/test_pictures.h"
#include "support/test_app_state.h"
#include "workspace/catalog_files.h"
#include "workspace/library_catalog_entries.h"

namespace zarvo {
namespace {

namespace fs = std::filesystem;

using testing::write_file;

// The library folder made and held, as the workspace hands it over.
HeldFolder held_library(const fs::path& library) {
  fs::create_directories(library);
  return HeldFolder::open_real(fs::canonical(library)).value();
}

std::string read_all(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(SubjectMutationInput, ReadsObjectsAndArraysWithoutDefaults) {
  struct Case {
    const char* payload;
    const char* error;  // empty: reads
  } cases[] = {
      {R"({"name":"A"})", ""},
      {R"({})", "missing field `name`"},
      {R"({"id":"x"})", "missing field `name`"},
      {R"({"name":"A","tags":[1]})", "invalid type"},
      {R"({"name":"A","skus":[{"id":"s","name":"n"}]})", "missing field `attributes`"},
      {R"({"name":"A","skus":[{"id":"s","name":"n","attributes":null}]})", "invalid type"},
      {R"({"name":"A","skus":[{"id":"s","name":"n","attributes":[]}]})", ""},
      {R"({"name":"A","video":"v.mp4"})", "SubjectMediaInput"},
      {R"({"name":"A","images":[["a.png",null,"a"]]})", ""},
      {R"(["i","n",null,null,null,null,null,null,null,null])", "invalid length 10"},
      {R"(["i","n",null,null,null,null,null,null,null,null,null,null])", "fewer elements"},
      {R"("text")", "invalid type"},
  };
  for (const Case& c : cases) {
    auto read = read_record_value<SubjectMutationInput>(Json::parse(c.payload));
    if (std::string(c.error).empty()) {
      EXPECT_TRUE(read.ok()) << c.payload << ": " << (read.ok() ? "" : read.error());
    } else {
      ASSERT_FALSE(read.ok()) << c.payload;
      EXPECT_NE(read.error().find(c.error), std::string::npos) << c.payload << ": " << read.error();
    }
  }
  auto only_name = read_record_value<SubjectMutationInput>(Json::parse(R"({"name":"  ","tags":null})")).value();
  EXPECT_EQ(only_name.name, "  ");
  EXPECT_FALSE(only_name.tags);
  EXPECT_TRUE(read_record_value<SubjectMutationInput>(Json::parse(R"({"name":"A","tags":[]})")).value().tags);
  auto voice = read_record_value<SubjectMutationInput>(Json::parse(R"({"name":"A","voice":{"voice":5}})")).value();
  ASSERT_TRUE(voice.voice && voice.voice->voice);
  EXPECT_EQ(*voice.voice->voice, Json(5));
  auto category = read_record_value<SubjectCategoryMutationInput>(Json::parse(R"({"id":null,"name":"c"})")).value();
  EXPECT_FALSE(category.id);
}

TEST(SubjectMediaImport, NamesFilesAndKeepsReferencesInsideTheFolder) {
  EXPECT_EQ(subject_asset_file_name("image", 1, std::nullopt, "png"), "image-1-image-1.png");
  EXPECT_EQ(subject_asset_file_name("voice", 1, std::string("take.WAV"), asset_file_extension("take.WAV", "webm")),
            "voice-1-take.wav");
  EXPECT_EQ(extension_for_data_url_mime("image/jpeg;base64", "png"), "jpg");
  EXPECT_EQ(extension_for_data_url_mime("application/octet-stream;base64", "mp4"), "mp4");
  struct PathCase {
    const char* path;
    bool kept;
  } paths[] = {
      {"a/b.png", true}, {"a\\b.png", true}, {"../x.png", false}, {"c:/x.png", false}, {"/home/u/.ssh/id_rsa", false},
      {"a//b.png", true}};
  for (const PathCase& c : paths) EXPECT_EQ(safe_relative_asset_path(c.path).has_value(), c.kept) << c.path;

  testing::TempEnv env;
  fs::path library = env.root() / "assets";
  fs::create_directories(library / "s1");
  fs::create_directories(env.root() / "outside");
  testing::write_png(env.root() / "outside" / "secret.png", 4, 4, 1);
  fs::create_symlink(env.root() / "outside", library / "s1" / "escape");
  const std::string photo = testing::jpeg_bytes(12, 8, 2);
  const std::string unnamed = testing::png_bytes(5, 5, 3);

  SubjectMutationInput input;
  input.id = "s1";
  input.name = " Cup ";
  SubjectMediaInput jpeg;
  jpeg.data_url = "data:image/jpeg; BASE64 ," + encode_base64(photo);
  jpeg.name = "photo.PNG";
  SubjectMediaInput unsafe;
  unsafe.relative_path = "../outside/secret.png";
  SubjectMediaInput linked;
  linked.relative_path = "escape/secret.png";
  SubjectMediaInput plain;
  plain.data_url = testing::data_url("application/octet-stream", unnamed);
  input.images = std::vector<SubjectMediaInput>{jpeg, unsafe, linked, plain};
  auto record = import_subject_media_assets(held_library(library), input, std::nullopt).value();
  EXPECT_EQ(record.name, "Cup");
  EXPECT_EQ(record.image_paths, (std::vector<std::string>{"image-1-photo.jpg", "image-4-image-4.png"}));
  EXPECT_EQ(read_all(library / "s1" / "image-1-photo.jpg"), photo);
  EXPECT_EQ(testing::picture_size(read_all(library / "s1" / "image-4-image-4.png")), (testing::PictureSize{5, 5}));
  EXPECT_EQ(record.absolute_image_paths.front(), (library / "s1" / "image-1-photo.jpg").string());
  EXPECT_EQ(record.primary_preview_url, record.preview_urls.front());
  EXPECT_FALSE(record.voice);

  input.images = std::vector<SubjectMediaInput>(6);
  EXPECT_EQ(import_subject_media_assets(held_library(library), input, std::nullopt).error(),
            "资产最多只能保存 5 张图片");
  SubjectMediaInput bad;
  bad.data_url = "data:image/png,aGk=";
  input.images = std::vector<SubjectMediaInput>{bad};
  EXPECT_EQ(import_subject_media_assets(held_library(library), input, std::nullopt).error(),
            "资产素材 data URL 必须是 base64");
  bad.data_url = "image/png;base64,aGk=";
  input.images = std::vector<SubjectMediaInput>{bad};
  EXPECT_EQ(import_subject_media_assets(held_library(library), input, std::nullopt).error(), "资产素材 data URL 无效");

  // A subject folder that is a link out of the library takes no upload.
  fs::create_symlink(env.root() / "outside", library / "s2");
  input.id = "s2";
  input.images = std::vector<SubjectMediaInput>{jpeg};
  EXPECT_FALSE(import_subject_media_assets(held_library(library), input, std::nullopt).ok());
  EXPECT_FALSE(fs::exists(env.root() / "outside" / "image-1-photo.jpg"));
  // Nor are files behind such a link kept as the subject's pictures: the
  // link in the folder's place is refused with its reason.
  SubjectMediaInput behind;
  behind.relative_path = "secret.png";
  input.images = std::vector<SubjectMediaInput>{behind};
  auto refused = import_subject_media_assets(held_library(library), input, std::nullopt);
  ASSERT_FALSE(refused.ok());
  EXPECT_NE(refused.error().find("是一个链接"), std::string::npos) << refused.error();
}

TEST(SubjectMediaImport, DecidesTheVoiceObject) {
  testing::TempEnv env;
  fs::path library = env.root() / "assets";
  fs::create_directories(library / "s");
  write_file(library / "s" / "voice-1-a.wav", "a");
  write_file(library / "s" / "clip.mp4", "v");
  SubjectMutationInput input;
  input.id = "s";
  input.name = "S";
  input.voice = SubjectVoiceInput{};
  input.voice->relative_path = "voice-1-a.wav";
  input.voice->script_text = "  hi ";
  auto first = import_subject_media_assets(held_library(library), input, std::nullopt).value();
  ASSERT_TRUE(first.voice);
  EXPECT_EQ((*first.voice)["status"], "queued");
  EXPECT_EQ((*first.voice)["sampleSource"], "voice");
  EXPECT_EQ(first.voice_script, "hi");

  SubjectRecord cloned = first;
  cloned.voice = Json{{"sampleFilePath", "voice-1-a.wav"}, {"voiceId", "v1"}};
  auto kept = import_subject_media_assets(held_library(library), input, cloned).value();
  EXPECT_EQ(kept.voice, cloned.voice);
  EXPECT_EQ(kept.created_at, cloned.created_at);

  SubjectMutationInput video_only;
  video_only.id = "s";
  video_only.name = "S";
  video_only.video = SubjectMediaInput{};
  video_only.video->relative_path = "clip.mp4";
  auto from_video = import_subject_media_assets(held_library(library), video_only, cloned).value();
  EXPECT_FALSE(from_video.voice_path);
  EXPECT_EQ((*from_video.voice)["sampleSource"], "video");

  SubjectMutationInput none;
  none.name = "S";
  none.id = "s";
  none.voice = SubjectVoiceInput{};
  none.voice->voice = Json{{"voiceId", "x"}};
  EXPECT_FALSE(import_subject_media_assets(held_library(library), none, std::nullopt).value().voice);
}

TEST(SubjectBinding, FollowsTheProductAndBrandTable) {
  std::vector<SubjectCategory> categories{{"p", " 商品 ", "", ""}, {"b", "品牌", "", ""}, {"o", "商品线", "", ""}};
  std::vector<SubjectRecord> subjects(3);
  subjects[0].id = "brand";
  subjects[0].category_id = "b";
  subjects[1].id = "other";
  subjects[1].category_id = "o";
  subjects[2].id = "lost";
  subjects[2].category_id = "gone";
  struct Case {
    std::optional<std::string> id, category, brand;
    bool named_sku;
    std::optional<std::string> want;
  } cases[] = {
      {std::nullopt, "p", std::nullopt, true, std::nullopt},
      {std::nullopt, "p", "nobody", false, "绑定的品牌不存在"},
      {std::nullopt, "p", "other", false, "商品只能绑定品牌类资产"},
      {std::nullopt, "p", "lost", false, "商品只能绑定品牌类资产"},
      {"brand", "p", " brand ", false, "商品不能绑定自身为品牌"},
      {std::nullopt, "p", "brand", false, std::nullopt},
      {std::nullopt, "o", "brand", false, "只有商品资产可以绑定品牌"},
      {std::nullopt, "unknown", std::nullopt, true, "只有商品资产可以创建 SKU"},
      {std::nullopt, std::nullopt, "  ", false, std::nullopt},
  };
  for (const Case& c : cases) {
    SubjectMutationInput input;
    input.id = c.id;
    input.category_id = c.category;
    input.brand_id = c.brand;
    input.skus = std::vector<SubjectSku>{{"", c.named_sku ? "S" : " ", {}}};
    EXPECT_EQ(validate_subject_asset_binding(input, categories, subjects), c.want)
        << c.category.value_or("-") << " " << c.brand.value_or("-");
  }
}

TEST(SubjectCatalogFiles, WriteTheCatalogFormAndReadItLeniently) {
  testing::TempEnv env;
  fs::path library = env.root() / "assets";
  SubjectRecord s;
  s.id = "s1";
  s.name = "N";
  s.image_paths = {"a.png", "/abs/b.png"};
  s.voice = Json{{"k", 1}};
  s.created_at = s.updated_at = "5";
  s.preview_urls = {"file:///stale"};
  ASSERT_TRUE(write_subject_catalog_files(held_library(library), {{"c1", "C", "1", "2"}}, {s}).ok());
  EXPECT_EQ(read_all(library / "categories.json"),
            "{\n  \"categories\": [\n    {\n      \"createdAt\": \"1\",\n      \"id\": \"c1\",\n      \"name\": \"C\",\n"
            "      \"updatedAt\": \"2\"\n    }\n  ]\n}");
  Json catalog = read_json_file(library / "catalog.json").value();
  Json entry = catalog["subjects"][0];
  EXPECT_EQ(entry.size(), 15u);
  EXPECT_TRUE(entry["brandId"].is_null());
  EXPECT_EQ(entry["skus"], Json::array());
  EXPECT_FALSE(entry.contains("previewUrls"));
  EXPECT_TRUE(fs::is_directory(library / "s1"));

  auto read = read_subjects_catalog_file(library);
  ASSERT_EQ(read.size(), 1u);
  // A path outside the workspace is no file of the subject's.
  EXPECT_EQ(read[0].absolute_image_paths, (std::vector<std::string>{(library / "s1" / "a.png").string(), ""}));
  EXPECT_EQ(read[0].voice, s.voice);
  EXPECT_EQ(record_to_value(read[0]).contains("brandId"), false);
  EXPECT_EQ(record_to_value(read[0]).contains("skus"), false);

  auto lenient = parse_catalog_subject(
      Json::parse(R"({"id":"","categoryId":null,"category_id":"c","skus":[{"name":" "},{"name":" x ","id":" "}],
                      "attributes":[{"value":"v"},{"key":"k"}]})"),
      library);
  ASSERT_TRUE(lenient);
  EXPECT_EQ(lenient->name, "未命名主体");
  EXPECT_FALSE(lenient->category_id);
  EXPECT_EQ(lenient->created_at, "0");
  ASSERT_EQ(lenient->skus.size(), 1u);
  EXPECT_EQ(lenient->skus[0].name, "x");
  EXPECT_EQ(lenient->skus[0].id.rfind("sku-", 0), 0u);
  EXPECT_EQ(lenient->attributes, (std::vector<SubjectAttribute>{{"k", ""}}));
  EXPECT_FALSE(parse_catalog_subject(Json::parse(R"({"id":3})"), library));
  EXPECT_EQ(parse_catalog_subject(Json::parse(R"({"id":"a","category_id":"c"})"), library)->category_id, "c");

  auto cover =
      cover_asset_from_catalog_entry(Json::parse(R"({"id":"a","relative_path":"x.png","updated_at":"5"})"), env.root());
  EXPECT_FALSE(cover->exists);
  EXPECT_EQ(cover->updated_at, "5");
  testing::write_png(env.root() / "x.png", 3, 3, 1);
  EXPECT_TRUE(cover_asset_from_catalog_entry(Json::parse(R"({"id":"a","relative_path":"x.png"})"), env.root())->exists);
  EXPECT_FALSE(cover_asset_from_catalog_entry(Json::parse(R"({"id":"a","relativePath":null,"relative_path":"x.png"})"),
                                              env.root())
                   ->preview_url);
}

class SubjectChannels : public ::testing::Test {
 protected:
  void SetUp() override {
    state = testing::make_test_app_state(env, Json::object());
    root = workspace_root(*state).value();
  }
  Json call(std::string_view channel, const Json& payload) {
    auto answer = dispatch_ipc_channel(*state, channel, payload);
    EXPECT_TRUE(answer.ok()) << channel << ": " << (answer.ok() ? "" : answer.error());
    return answer.ok() ? answer.value() : Json();
  }
  std::string refused(std::string_view channel, const Json& payload) {
    Json answer = call(channel, payload);
    EXPECT_EQ(answer.value("success", true), false) << answer.dump();
    return answer.value("error", "");
  }
  std::string failed(std::string_view channel, const Json& payload) {
    auto answer = dispatch_ipc_channel(*state, channel, payload);
    EXPECT_FALSE(answer.ok()) << channel;
    return answer.ok() ? "" : answer.error();
  }
  testing::TempEnv env;
  std::unique_ptr<AppState> state;
  fs::path root;
};

TEST_F(SubjectChannels, CategoriesAreUniqueAndGuardedAgainstUse) {
  EXPECT_EQ(refused("subjects:categories:create", {{"name", " 人物 "}}), "该分类已废弃");
  EXPECT_FALSE(fs::exists(root / "assets" / "categories.json"));
  EXPECT_EQ(refused("subjects:categories:create", {{"name", "  "}}), "分类名称不能为空");
  Json made = call("subjects:categories:create", {{"name", " Shoes "}, {"id", "ignored"}});
  std::string shoes = made["category"]["id"];
  EXPECT_EQ(shoes.rfind("category-", 0), 0u);
  EXPECT_EQ(made["category"]["name"], "Shoes");
  EXPECT_EQ(refused("subjects:categories:create", {{"name", "SHOES"}}), "分类名称已存在");
  EXPECT_EQ(call("subjects:categories:update", {{"id", shoes}, {"name", "shoes"}})["category"]["name"], "shoes");
  EXPECT_EQ(refused("subjects:categories:update", {{"name", "x"}}), "缺少分类 id");
  EXPECT_EQ(refused("subjects:categories:update", {{"id", "nope"}, {"name", "x"}}), "分类不存在");
  EXPECT_EQ(failed("subjects:categories:create", Json("x")).rfind("分类参数无效: ", 0), 0u);

  call("subjects:create", {{"id", "s"}, {"name", "S"}, {"categoryId", shoes}});
  EXPECT_EQ(refused("subjects:categories:delete", {{"id", shoes}}), "仍有资产使用该分类，无法删除");
  EXPECT_EQ(refused("subjects:categories:delete", {{"id", "  "}}), "缺少分类 id");
  call("subjects:update", {{"id", "s"}, {"name", "S"}});
  EXPECT_EQ(call("subjects:categories:delete", {{"id", shoes}})["success"], true);
  EXPECT_EQ(read_categories_file(root / "assets").size(), 0u);
}

TEST_F(SubjectChannels, SubjectsAreCreatedFoundSearchedAndDeleted) {
  std::string brand_cat = call("subjects:categories:create", {{"name", "品牌"}})["category"]["id"];
  std::string product_cat = call("subjects:categories:create", {{"name", "商品"}})["category"]["id"];
  Json brand =
      call("subjects:create",
           {{"name", "Acme"},
            {"categoryId", brand_cat},
            {"tags", {"red", "blue"}},
            {"images",
             {{{"dataUrl", testing::data_url("image/png", testing::png_bytes(7, 3, 1))}, {"name", "logo.png"}}}}});
  std::string brand_id = brand["subject"]["id"];
  EXPECT_EQ(brand_id.rfind("subject-", 0), 0u);
  EXPECT_EQ(testing::picture_size(testing::read_file(root / "assets" / brand_id / "image-1-logo.png")),
            (testing::PictureSize{7, 3}));
  EXPECT_EQ(refused("subjects:create", {{"id", brand_id}, {"name", "x"}}), "资产已存在");
  EXPECT_EQ(refused("subjects:create", {{"name", " "}, {"categoryId", "nope"}}), "资产名称不能为空");
  EXPECT_EQ(refused("subjects:create", {{"name", "x"}, {"categoryId", "nope"}}), "分类不存在");
  EXPECT_EQ(failed("subjects:create", {{"id", "../x"}, {"name", "x"}}).rfind("资产参数无效: ", 0), 0u);
  EXPECT_EQ(failed("subjects:create", Json("x")).rfind("资产参数无效: ", 0), 0u);

  Json product = call("subjects:create", {{"id", "cup"},
                                          {"name", "Cup"},
                                          {"categoryId", product_cat},
                                          {"brandId", brand_id},
                                          {"skus", {{{"id", ""}, {"name", "Big"}, {"attributes", Json::array()}}}}});
  EXPECT_EQ(product["subject"]["brandId"], brand_id);
  EXPECT_EQ(refused("subjects:update",
                    {{"id", brand_id}, {"name", "Acme"}, {"categoryId", product_cat}, {"brandId", brand_id}}),
            "商品不能绑定自身为品牌");
  EXPECT_EQ(refused("subjects:delete", {{"id", " " + brand_id + " "}}), "仍有商品绑定该品牌，无法删除");

  EXPECT_EQ(call("subjects:search", {{"query", "D BL"}})["subjects"].size(), 1u);  // "red blue"
  EXPECT_EQ(call("subjects:search", {{"query", "ACME"}, {"categoryId", product_cat}})["subjects"].size(), 0u);
  EXPECT_EQ(call("subjects:get", {{"id", " cup "}})["subject"]["name"], "Cup");
  EXPECT_EQ(refused("subjects:get", {{"id", 7}}), "缺少主体 id");
  EXPECT_TRUE(call("subjects:get", {{"id", "none"}})["subject"].is_null());

  // A fresh store reads the same library back from the catalog files.
  auto reloaded = testing::make_test_app_state(env, Json::object());
  auto listed = dispatch_ipc_channel(*reloaded, "subjects:list", Json()).value();
  EXPECT_EQ(listed["subjects"].size(), 2u);

  EXPECT_EQ(refused("subjects:update", {{"id", "none"}, {"name", "x"}}), "资产不存在");
  EXPECT_EQ(refused("subjects:update", {{"name", "x"}}), "缺少资产 id");
  call("subjects:update", {{"id", "cup"}, {"name", "Cup"}, {"categoryId", product_cat}});
  EXPECT_EQ(call("subjects:delete", {{"id", brand_id}})["success"], true);
  EXPECT_FALSE(fs::exists(root / "assets" / brand_id));
  EXPECT_EQ(refused("subjects:delete", {{"id", brand_id}}), "资产不存在");
  EXPECT_EQ(read_subjects_catalog_file(root / "assets").size(), 1u);
}

TEST_F(SubjectChannels, CharacterCategoriesStayOutOfSightAndPathsStayInside) {
  write_file(root / "assets" / "categories.json",
             R"({"categories":[{"id":"role","name":" 角色 "},{"id":"k","name":"K"}]})");
  write_file(root / "assets" / "catalog.json",
             R"({"subjects":[{"id":"hero","name":"H","categoryId":"role"},{"id":"x","name":"X","categoryId":"k"}]})");
  EXPECT_EQ(call("subjects:list", Json())["subjects"].size(), 1u);
  EXPECT_EQ(call("subjects:categories:list", Json())["categories"].size(), 1u);
  EXPECT_TRUE(call("subjects:get", {{"id", "hero"}})["subject"].is_null());
  EXPECT_TRUE(call("subjects:search", {{"categoryId", "role"}})["subjects"].empty());

  // An absolute path, a climbing one and a link out of the folder are not kept.
  fs::create_directories(env.root() / "elsewhere");
  write_file(env.root() / "elsewhere" / "key", "k");
  fs::create_directories(root / "assets" / "x");
  fs::create_symlink(env.root() / "elsewhere", root / "assets" / "x" / "out");
  testing::write_png(root / "assets" / "x" / "in.png", 2, 2, 4);
  Json answer = call("subjects:update", {{"id", "x"},
                                         {"name", "X"},
                                         {"images",
                                          {{{"relativePath", (env.root() / "elsewhere" / "key").string()}},
                                           {{"relativePath", "../../x"}},
                                           {{"relativePath", "out/key"}},
                                           {{"relativePath", "in.png"}}}},
                                         {"voice", {{"relativePath", "/etc/passwd"}}}});
  EXPECT_EQ(answer["subject"]["imagePaths"], Json::array({"in.png"}));
  EXPECT_TRUE(answer["subject"]["voicePath"].is_null());
}

}  // namespace
}  // namespace zarvo

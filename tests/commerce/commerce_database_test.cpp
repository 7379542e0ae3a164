// The commerce database on a real SQLite file in a test workspace: schema and
// migration, stable ids, cascades, asset references and the saves.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "app_state/workspace.h"
#include "commands/dispatch.h"
#include "commerce/asset_refs.h"
#include "commerce/brand_ai_index.h"
#include "commerce/brand_capture_status.h"
#include "commerce/brand_saves.h"
#include "commerce/commerce_database.h"
#include "commerce/product_bundles.h"
#include "commerce/product_saves.h"
#include "helpers/file_hash.h"
#include "json/json_prewritten.h"
#include "support/temp_env.h"
#include "support/test_app_state.h"
#include "support/test_pictures.h"

namespace fs = std::filesystem;

namespace zarvo {
namespace {

class Commerce : public ::testing::Test {
 protected:
  void SetUp() override {
    state = testing::make_test_app_state(env, Json::object());
    root = workspace_root(*state).value();
  }
  SqliteConnection open() {
    auto db = open_brand_workspace(*state);
    EXPECT_TRUE(db.ok()) << (db.ok() ? "" : db.error());
    return std::move(db).value();
  }
  int64_t count(SqliteConnection& db, const std::string& sql) {
    auto q = SqliteStatement::prepare(db, sql);
    EXPECT_TRUE(q.ok());
    EXPECT_TRUE(q->step().value());
    return q->lenient_integer(0);
  }
  Json call(std::string_view channel, const Json& payload) {
    auto answer = dispatch_ipc_channel(*state, channel, payload);
    EXPECT_TRUE(answer.ok()) << channel << ": " << (answer.ok() ? "" : answer.error());
    // Answers written ahead as text are read as the trees they stand for.
    return answer.ok() ? json_with_prewritten_expanded(answer.value()) : Json();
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

TEST_F(Commerce, FreshWorkspaceGetsTheSchemaAndTheUnnamedBrand) {
  auto plain = open_commerce_database(*state);
  ASSERT_TRUE(plain.ok());
  EXPECT_EQ(count(*plain, "SELECT COUNT(*) FROM sqlite_master WHERE type = 'table'"), 10);
  EXPECT_EQ(count(*plain, "SELECT COUNT(*) FROM sqlite_master WHERE type = 'index' AND name LIKE 'idx_%'"), 9);
  EXPECT_EQ(count(*plain, "SELECT COUNT(*) FROM brand_records"), 0);
  auto mode = SqliteStatement::prepare(*plain, "PRAGMA journal_mode");
  ASSERT_TRUE(mode->step().value());
  EXPECT_EQ(mode->lenient_text(0), "wal");
  EXPECT_TRUE(fs::exists(root / "assets/commerce/commerce.sqlite"));

  SqliteConnection db = open();
  auto brands = query_brand_record(db).value();
  ASSERT_EQ(brands.size(), 1u);
  EXPECT_EQ(brands[0].id, "brand_primary");
  EXPECT_EQ(brands[0].name, "未命名品牌");
  EXPECT_EQ(brands[0].created_at, brands[0].updated_at);
  EXPECT_EQ(serialize_brand_workspace_brand(brands[0])["description"], nullptr);
}

TEST_F(Commerce, OlderFolderAndFileMoveWithTheirLog) {
  fs::path older = root / "assets/brand-workspace";
  fs::create_directories(older);
  {
    // A database whose rows are still in its "-wal": the main file alone
    // would lose them. The SKU table lacks the newer columns.
    SqliteConnection raw = open_database_file(older / "brand-workspace.sqlite").value();
    ASSERT_TRUE(raw.exec("PRAGMA journal_mode=WAL; PRAGMA wal_autocheckpoint=0;"
                         "CREATE TABLE product_skus (id TEXT PRIMARY KEY, product_id TEXT NOT NULL, name TEXT NOT "
                         "NULL, created_at TEXT NOT NULL, updated_at TEXT NOT NULL);"
                         "INSERT INTO product_skus VALUES ('sku-1','p','old','1','1');")
                    .ok());
    keep_log_at_close(raw);
    // Copy the files while the connection still holds its log, as a crash leaves them.
    fs::copy_file(older / "brand-workspace.sqlite", root / "planted.sqlite");
    fs::copy_file(older / "brand-workspace.sqlite-wal", root / "planted.sqlite-wal");
    raw = SqliteConnection();
    fs::remove(older / "brand-workspace.sqlite");
    fs::remove(older / "brand-workspace.sqlite-wal");
    fs::remove(older / "brand-workspace.sqlite-shm");
    fs::rename(root / "planted.sqlite", older / "brand-workspace.sqlite");
    fs::rename(root / "planted.sqlite-wal", older / "brand-workspace.sqlite-wal");
  }
  auto db = open_commerce_database(*state);
  ASSERT_TRUE(db.ok()) << db.error();
  EXPECT_FALSE(fs::exists(older));
  EXPECT_FALSE(fs::exists(root / "assets/commerce/brand-workspace.sqlite"));
  auto skus = list_product_skus(*db, "p").value();
  ASSERT_EQ(skus.size(), 1u);
  EXPECT_EQ(skus[0].variant_text, "");
  EXPECT_TRUE(skus[0].option_path.empty());
  EXPECT_FALSE(skus[0].price);
  // A second open changes nothing.
  ASSERT_TRUE(open_commerce_database(*state).ok());
  EXPECT_EQ(list_product_skus(*db, "p").value().size(), 1u);
}

TEST_F(Commerce, BothNamesPresentLeavesTheOlderAlone) {
  fs::create_directories(root / "assets/brand-workspace");
  fs::create_directories(root / "assets/commerce");
  std::ofstream(root / "assets/commerce/brand-workspace.sqlite") << "";
  std::ofstream(root / "assets/brand-workspace/keep.txt") << "x";
  ASSERT_TRUE(open_commerce_database(*state).ok());
  // The empty older file became nothing: it was moved in as the new file.
  EXPECT_TRUE(fs::exists(root / "assets/brand-workspace/keep.txt"));
  ASSERT_TRUE(open_commerce_database(*state).ok());
  std::ofstream(root / "assets/commerce/brand-workspace.sqlite") << "";
  ASSERT_TRUE(open_commerce_database(*state).ok());
  EXPECT_TRUE(fs::exists(root / "assets/commerce/brand-workspace.sqlite"));
}

// The brand workspace's channels share the process's connection on the
// commerce database: many reads and saves open the file once.
TEST_F(Commerce, ChannelsOpenTheDatabaseOncePerProcess) {
  const fs::path file = root / "assets/commerce/commerce.sqlite";
  ASSERT_EQ(database_file_open_count(file), 0u);
  for (int i = 0; i < 20; ++i) {
    call("brand-workspace:product:upsert",
         Json{{"id", "p-" + std::to_string(i % 3)}, {"name", "品" + std::to_string(i)}});
    call("brand-workspace:get", Json::object());
    call("brand-workspace:list", Json::object());
    call("brand-workspace:video-creators:list", Json::object());
  }
  EXPECT_EQ(database_file_open_count(file), 1u);
}

// The agent's commands can leave a link to a database of the person's in
// place of the commerce database: the app's tables and rows never go into
// it, and the link is left for the person to move.
TEST_F(Commerce, ADatabaseFileThatIsALinkIsRefusedAndWhatItLeadsToIsLeft) {
  const fs::path theirs = env.home() / "Private" / "theirs.sqlite";
  fs::create_directories(theirs.parent_path());
  {
    auto db = open_database_file(theirs);
    ASSERT_TRUE(db.ok()) << db.error();
    ASSERT_TRUE(db->exec("CREATE TABLE mine (x); INSERT INTO mine VALUES (1)").ok());
  }
  const std::string before = testing::read_file(theirs);
  fs::create_directories(root / "assets/commerce");
  fs::create_symlink(theirs, root / "assets/commerce/commerce.sqlite");

  EXPECT_NE(failed("brand-workspace:product:upsert", Json{{"id", "p-1"}, {"name", "商品"}}).find("是一个链接"),
            std::string::npos);
  EXPECT_NE(failed("brand-workspace:list", Json::object()), "");
  EXPECT_EQ(testing::read_file(theirs), before);
  EXPECT_FALSE(fs::exists(theirs.string() + "-wal"));
  EXPECT_FALSE(fs::exists(theirs.string() + "-journal"));
  EXPECT_TRUE(fs::is_symlink(root / "assets/commerce/commerce.sqlite"));
}

TEST(CommerceIds, StableIdsAndJsonTexts) {
  EXPECT_EQ(commerce::short_sha256_hex("abc"), "ba7816bf8f01");
  EXPECT_EQ(stable_record_id("product", ""), "product_root_e3b0c44298fc");
  std::string long_a = std::string(130, 'a') + "1";
  std::string long_b = std::string(130, 'a') + "2";
  EXPECT_NE(stable_record_id("listing", long_a), stable_record_id("listing", long_b));
  EXPECT_EQ(stable_record_id("listing", long_a).size(), std::string("listing_").size() + 120 + 13);
  EXPECT_EQ(metadata_to_json_text(Json{{"b", 1}, {"a", Json::array({1, "x"})}}), R"({"a":[1,"x"],"b":1})");
  EXPECT_EQ(parse_json_text_or(R"({"a":1} )", Json::object()), Json::parse(R"({"a":1})"));
  EXPECT_EQ(parse_json_text_or(R"({"a":1} x)", Json::array()), Json::array());
  EXPECT_EQ(parse_json_text_or("", Json::object()), Json::object());
  // Read into a value kept from the row before.
  const std::tuple<Json, std::string_view, Json> kept[] = {{Json{{"a", 1}}, "{}", Json::object()},
                                                           {Json::object(), "{}", Json::object()},
                                                           {Json::object(), R"({"b":[2]})", Json{{"b", {2}}}},
                                                           {Json{{"a", 1}}, "x", Json::object()},
                                                           {Json(), "{}", Json::object()},
                                                           {Json(), "[1]", Json::array({1})}};
  for (auto [into, text, read] : kept) {
    read_json_object_text(text, into);
    EXPECT_EQ(into, read) << text;
    EXPECT_EQ(into.type(), read.type()) << text;
  }
  EXPECT_EQ(product_slug("a/b.c"), "a-b-c");
  EXPECT_EQ(product_context_uri("--p 1--"), "workspace://assets/commerce/products/p 1");
  EXPECT_EQ(json_brand_name(Json::parse(R"({"brand":{"name":"  X "}})")), "X");
  EXPECT_FALSE(json_brand_name(Json::parse(R"({"brand":{"name":"  "}})")));
  EXPECT_FALSE(json_brand_name(Json::parse(R"({"brand":"x"})")));
  std::vector<std::string_view> keys{"a", "b"};
  EXPECT_EQ(first_text_among_keys(Json::parse(R"({"a":"  ","b":[1," x ","y"]})"), keys), "x, y");
  EXPECT_EQ(first_text_among_keys(Json::array(), {"a"}), "");
}

TEST_F(Commerce, ImagesFollowTheirRoutes) {
  SqliteConnection db = open();
  auto input = [](const char* json) { return read_record_value<AssetMutationInput>(Json::parse(json)).value(); };
  std::string png = testing::png_bytes(2, 2);
  struct Case {
    std::vector<AssetMutationInput> images;
    std::string error;
  } refusals[] = {
      {{input("{}")}, "图片缺少路径"},
      {{input(R"({"dataUrl":"data:image/png;base64"})")}, "图片 data URL 无效"},
      {{input(R"({"dataUrl":"data:image/png,AAAA"})")}, "图片 data URL 必须是 base64"},
      {{input(R"({"source":"  ","url":"https://example.invalid/a.png"})")}, "图片缺少路径"},
  };
  // An owner's earlier references survive a refused list.
  ASSERT_TRUE(replace_asset_refs(db, *state, "product", "p1", {input(R"({"path":" /x/keep.png ","id":"keep"})")}).ok());
  for (const auto& c : refusals) {
    auto done = replace_asset_refs(db, *state, "product", "p1", c.images);
    ASSERT_FALSE(done.ok());
    EXPECT_EQ(done.error(), c.error);
    auto refs = list_asset_refs(db, "product", {"p1"}).value();
    ASSERT_EQ(refs.size(), 1u);
    EXPECT_EQ(refs[0].path, "/x/keep.png");
  }
  std::string url = testing::data_url("image/png", png);
  Json list = Json::array({Json{{"dataUrl", url}, {"name", "A.JPEG"}}, Json{{"dataUrl", "data:image/bmp;BASE64,"}},
                           Json{{"path", "/p.png"}, {"role", ""}}, Json{{"path", "/q.png"}, {"id", "keep"}}});
  auto images = read_json_value_as<std::vector<AssetMutationInput>>(list).value();
  ASSERT_TRUE(replace_asset_refs(db, *state, "product", "../..\\evil", images).ok());
  auto refs = list_asset_refs(db, "product", {"../..\\evil"}).value();
  ASSERT_EQ(refs.size(), 4u);
  std::map<std::string, BrandWorkspaceAssetRef> by_path;
  for (const auto& ref : refs) by_path[ref.path] = ref;
  ASSERT_TRUE(by_path.count("/p.png") && by_path.count("/q.png"));
  EXPECT_EQ(by_path["/p.png"].role, "");
  std::vector<fs::path> written;
  for (const auto& [path, ref] : by_path)
    if (path.starts_with(root.string())) written.push_back(path);
  ASSERT_EQ(written.size(), 2u);
  for (const fs::path& file : written) {
    // One folder level under the owner type, whatever the owner id held.
    EXPECT_EQ(file.parent_path().parent_path(), root / "assets/commerce/media/product");
    EXPECT_EQ(by_path[file.string()].role, "image");
    if (file.extension() == ".jpeg") EXPECT_EQ(testing::read_file(file), png);
    else EXPECT_EQ(fs::file_size(file), 0u);
  }
  // The ids: fresh ones count from each image's position; "keep" is free again
  // once the owner's old rows went, but it belongs to p1.
  int fresh = 0;
  for (const auto& ref : refs) fresh += ref.id.starts_with("asset-");
  EXPECT_EQ(fresh, 4);
  EXPECT_EQ(data_url_extension("data:image/jpeg;base64", std::nullopt), "jpg");
  EXPECT_EQ(data_url_extension("data:image/svg+xml;base64", std::string("x.bmp")), "svg");
  EXPECT_EQ(data_url_extension("data:;base64", std::nullopt), "png");
}

TEST_F(Commerce, InlineImagesAreBounded) {
  SqliteConnection db = open();
  std::string huge = "data:image/png;base64," + std::string(size_t{90} << 20, 'A');
  AssetMutationInput image;
  image.data_url = huge;
  auto done = replace_asset_refs(db, *state, "brand", "brand_primary", {image});
  ASSERT_FALSE(done.ok());
  EXPECT_EQ(done.error(), "图片 data URL 超过 64 MiB");
}

TEST_F(Commerce, ProductSavesReconcileSkusAndCascade) {
  SqliteConnection db = open();
  auto product = [](const char* json) { return read_record_value<ProductMutationInput>(Json::parse(json)).value(); };
  auto saved = upsert_product(db, *state, product(R"({"id":"p1","brandId":"other","name":" 杯子 ","description":"  ",
      "metadata":[1],"skus":[{"id":"s1","name":"红","optionPath":[" 红 ","", "大"],"price":" 99 ","images":[{"path":"/s1.png"}]},
      {"id":"s2","name":"蓝"},{"id":"s3","name":"绿","images":[{"path":"/s3.png"}]}]})"));
  ASSERT_TRUE(saved.ok()) << saved.error();
  EXPECT_EQ(saved->product.brand_id, "brand_primary");
  EXPECT_EQ(saved->product.name, "杯子");
  EXPECT_FALSE(saved->product.description);
  EXPECT_EQ(saved->product.metadata, Json::array({1}));
  EXPECT_EQ(saved->skus.size(), 3u);
  EXPECT_EQ(saved->sku_assets.size(), 2u);
  EXPECT_EQ(saved->context_path, "workspace://assets/commerce/products/p1");
  const BrandWorkspaceSku* red = nullptr;
  for (const auto& s : saved->skus)
    if (s.id == "s1") red = &s;
  ASSERT_TRUE(red);
  EXPECT_EQ(red->option_path, (std::vector<std::string>{"红", "大"}));
  EXPECT_EQ(red->price, "99");
  Json sku_json = serialize_brand_workspace_sku(saved->skus[0]);
  EXPECT_TRUE(sku_json.contains("currency"));
  EXPECT_EQ(sku_json["currency"], nullptr);

  // A failing SKU leaves the product as it was: the save is one transaction.
  auto refused = upsert_product(db, *state,
                                product(R"({"id":"p1","name":"改名","skus":[{"id":"s1","name":"红"},{"name":"  "}]})"));
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error(), "SKU 名称不能为空");
  EXPECT_EQ(load_product_bundle(db, "p1")->product.name, "杯子");

  auto second = upsert_product(db, *state,
                               product(R"({"id":"p1","name":"杯子","skus":[{"id":"s1","name":"红"},{"name":"新"}]})"));
  ASSERT_TRUE(second.ok());
  ASSERT_EQ(second->skus.size(), 2u);
  bool new_sku = false;
  for (const auto& s : second->skus) new_sku |= s.id.starts_with("sku-");
  EXPECT_TRUE(new_sku);
  EXPECT_EQ(count(db, "SELECT COUNT(*) FROM asset_refs WHERE owner_type = 'sku'"), 1);
  EXPECT_EQ(second->product.created_at, saved->product.created_at);
  auto kept = upsert_product(db, *state, product(R"({"id":"p1","name":"杯子"})"));
  EXPECT_EQ(kept->skus.size(), 2u);
  auto cleared = upsert_product(db, *state, product(R"({"id":"p1","name":"杯子","skus":[]})"));
  EXPECT_TRUE(cleared->skus.empty());
  EXPECT_EQ(count(db, "SELECT COUNT(*) FROM asset_refs WHERE owner_type = 'sku'"), 0);
  EXPECT_EQ(upsert_product(db, *state, product(R"({"name":"  "})")).error(), "商品名称不能为空");

  // Detail pages by natural key, by id, and their refusals.
  auto page = [](const char* json) {
    return read_record_value<ProductDetailPageMutationInput>(Json::parse(json)).value();
  };
  auto first_page =
      upsert_product_detail_page(db, *state, page(R"({"productId":" p1 ","platform":"shopee","title":"a"})"));
  ASSERT_TRUE(first_page.ok()) << first_page.error();
  ASSERT_EQ(first_page->detail_pages.size(), 1u);
  std::string page_id = first_page->detail_pages[0].id;
  EXPECT_TRUE(page_id.starts_with("detail_page-"));
  auto again = upsert_product_detail_page(
      db, *state,
      page(R"({"id":"  ","productId":"p1","platform":"shopee","title":"  ","images":[{"path":"/d.png"}]})"));
  ASSERT_EQ(again->detail_pages.size(), 1u);
  EXPECT_EQ(again->detail_pages[0].id, page_id);
  EXPECT_FALSE(again->detail_pages[0].title);
  EXPECT_EQ(again->detail_page_assets.at(page_id).size(), 1u);
  EXPECT_EQ(upsert_product_detail_page(db, *state, page(R"({"productId":"nope","platform":" "})")).error(),
            "商品不存在");
  EXPECT_EQ(upsert_product_detail_page(db, *state, page(R"({"productId":"p1","platform":" "})")).error(),
            "缺少电商平台");
  EXPECT_EQ(upsert_product_detail_page(db, *state, page(R"({"productId":" ","platform":"x"})")).error(), "缺少商品 id");

  auto group = [](const char* json) {
    return read_record_value<ProductAssetGroupMutationInput>(Json::parse(json)).value();
  };
  auto grouped = upsert_product_asset_group(
      db, *state,
      group(R"({"productId":"p1","contentType":"main","metadata":5,"assets":[],"images":[{"path":"/g.png"}]})"));
  ASSERT_TRUE(grouped.ok()) << grouped.error();
  ASSERT_EQ(grouped->asset_groups.size(), 1u);
  EXPECT_EQ(grouped->asset_groups[0].metadata, 5);
  EXPECT_TRUE(grouped->asset_group_assets.empty());
  EXPECT_EQ(upsert_product_asset_group(db, *state, group(R"({"productId":"p1","contentType":" "})")).error(),
            "缺少素材类型");

  // Deleting the product takes its rows along; asset references stay.
  ASSERT_TRUE(db.exec("DELETE FROM product_records WHERE id = 'p1'").ok());
  EXPECT_EQ(count(db, "SELECT COUNT(*) FROM product_detail_pages"), 0);
  EXPECT_EQ(count(db, "SELECT COUNT(*) FROM product_asset_groups"), 0);
  EXPECT_EQ(count(db, "SELECT COUNT(*) FROM asset_refs WHERE owner_type = 'product_detail_page'"), 1);
  EXPECT_EQ(load_product_bundle(db, "p1").error(), "Query returned no rows");
}

TEST_F(Commerce, BrandSavesDifferAsTheirRulesSay) {
  SqliteConnection db = open();
  auto brand = [](const char* json) { return read_record_value<BrandMutationInput>(Json::parse(json)).value(); };
  auto saved =
      upsert_brand(db, *state,
                   brand(R"({"id":"other","name":" 品牌 ","description":" d ","images":[{"path":"/b.png"}]})"));
  ASSERT_TRUE(saved.ok());
  EXPECT_EQ(saved->id, "brand_primary");
  EXPECT_EQ(saved->description, "d");
  EXPECT_EQ(upsert_brand(db, *state, brand(R"({"name":"  "})")).error(), "品牌名称不能为空");
  auto merged = upsert_primary_brand(db, *state, brand(R"({"name":" "})"));
  EXPECT_EQ(merged->name, "品牌");
  EXPECT_EQ(merged->description, "d");
  auto cleared = upsert_brand(db, *state, brand(R"({"name":"品牌"})"));
  EXPECT_FALSE(cleared->description);
  EXPECT_EQ(cleared->created_at, saved->created_at);
  EXPECT_EQ(count(db, "SELECT COUNT(*) FROM brand_records"), 1);
  EXPECT_EQ(list_asset_refs(db, "brand", {"brand_primary"})->size(), 1u);
}

TEST_F(Commerce, ChannelsSaveRebuildAndAnswerBundles) {
  Json list = call("brand-workspace:list", Json::object());
  EXPECT_EQ(list["success"], true);
  EXPECT_EQ(list["brand"]["brand"]["name"], "未命名品牌");
  EXPECT_EQ(list["products"], Json::array());
  EXPECT_EQ(list["brands"].size(), 1u);

  EXPECT_EQ(failed("brand-workspace:brand:upsert", Json{{"name", " "}}), "品牌名称不能为空");
  EXPECT_EQ(failed("brand-workspace:product:upsert", Json{{"nam", "x"}}), "missing field `name`");
  Json product =
      call("brand-workspace:product:upsert",
           Json{{"name", "杯"},
                {"images", Json::array({Json{{"dataUrl", testing::data_url("image/png", testing::png_bytes(1, 1))}}})},
                {"skus", Json::array({Json{{"name", "A"}, {"price", "9.9"}}, Json{{"name", "B"}}})}});
  std::string id = product["product"]["product"]["id"];
  EXPECT_EQ(product["product"]["skus"].size(), 2u);
  EXPECT_EQ(product["product"]["assets"].size(), 1u);
  for (const char* missing : {"", "  "})
    EXPECT_EQ(failed("brand-workspace:sku:upsert", Json{{"name", "C"}, {"productId", missing}}), "缺少商品 id");
  EXPECT_EQ(failed("brand-workspace:sku:upsert", Json{{"name", "C"}}), "缺少商品 id");
  Json sku = call("brand-workspace:sku:upsert", Json{{"name", "C"}, {"productId", " " + id + " "}});
  EXPECT_EQ(sku["sku"]["productId"], id);
  call("brand-workspace:product-detail-page:upsert", Json{{"productId", id}, {"platform", "shopee"}});
  call("brand-workspace:product-asset-group:upsert", Json{{"productId", id}, {"contentType", "main"}});
  Json got = call("brand-workspace:get", Json::object());
  ASSERT_EQ(got["brand"]["products"].size(), 1u);
  EXPECT_EQ(got["brand"]["products"][0]["skus"].size(), 3u);

  fs::path commerce = root / "assets/commerce";
  std::string index = testing::read_file(commerce / "ai-index/brands.index.md");
  EXPECT_NE(index.find("- [未命名品牌](brand_brand_primary.md)：1 个商品"), std::string::npos) << index;
  std::string slug = product_slug(id);
  EXPECT_TRUE(fs::exists(commerce / "products" / slug / "product.json"));
  std::string md = testing::read_file(commerce / "products" / slug / "product.md");
  EXPECT_NE(md.find("- A：价格 9.9"), std::string::npos) << md;
  std::string brand_doc = testing::read_file(commerce / "ai-index/brand_brand_primary.md");
  EXPECT_NE(brand_doc.find(
                "### 素材组版本\n\n- type: main; platform: 未填写; market: 未填写; locale: 未填写; title: 未命名版本\n"),
            std::string::npos)
      << brand_doc;

  // A stale product folder goes at the next rebuild.
  fs::create_directories(commerce / "products/stale");
  std::ofstream(commerce / "ai-index/brand_x.context.json") << "{}";
  call("brand-workspace:rebuild-ai-index", Json::object());
  EXPECT_FALSE(fs::exists(commerce / "products/stale"));
  EXPECT_FALSE(fs::exists(commerce / "ai-index/brand_x.context.json"));
}

// A SKU's stored option path reads as the JSON reader reads it, through the
// list's text, the get's and one product's bundle alike: plain paths at
// once, escapes, spaces and unusual values through the reader, and a text
// that is no array of strings as no path.
TEST_F(Commerce, SkuOptionPathsReadAsTheJsonReaderReadsThem) {
  const std::pair<std::string, Json> cases[] = {
      {R"(["红","大"])", Json::array({"红", "大"})},
      {"[]", Json::array()},
      {R"([""])", Json::array({""})},
      {R"(["a\"b","c"])", Json::array({"a\"b", "c"})},
      {R"(["\u7ea2\n"])", Json::array({"红\n"})},
      {R"([ "a" , "b" ])", Json::array({"a", "b"})},
      {"[\"a\tb\"]", Json::array()},
      {R"(["a",])", Json::array()},
      {R"(["a")", Json::array()},
      {R"([,"a"])", Json::array()},
      {R"(["a""b"])", Json::array()},
      {R"([1,"a"])", Json::array()},
      {R"("a")", Json::array()},
      {"[\"\xff\"]", Json::array()},
      {"", Json::array()},
  };
  {
    SqliteConnection db = open();
    auto run = [&](const std::string& sql, const std::vector<std::string>& values) {
      auto stmt = SqliteStatement::prepare(db, sql);
      ASSERT_TRUE(stmt.ok()) << stmt.error();
      for (size_t i = 0; i < values.size(); ++i) stmt->bind(static_cast<int>(i + 1), std::string_view(values[i]));
      ASSERT_TRUE(stmt->run().ok()) << sql;
    };
    run("INSERT INTO product_records VALUES ('p', 'brand_primary', '杯', NULL, '{}', '1', '1')", {});
    for (size_t i = 0; i < std::size(cases); ++i)
      run("INSERT INTO product_skus VALUES (?1, 'p', 'S', '', ?2, NULL, NULL, NULL, NULL, '1', '1')",
          {"sku-" + std::to_string(i), cases[i].first});
  }
  auto check = [&](const Json& skus, std::string_view read) {
    ASSERT_EQ(skus.size(), std::size(cases)) << read;
    for (const Json& sku : skus) {
      const size_t i = std::stoul(sku["id"].get<std::string>().substr(4));
      EXPECT_EQ(sku["optionPath"], cases[i].second) << read << ": " << cases[i].first;
    }
  };
  check(call("brand-workspace:list", Json::object())["products"][0]["skus"], "list");
  check(call("brand-workspace:get", Json::object())["brand"]["products"][0]["skus"], "get");
  SqliteConnection db = open();
  auto bundle = load_product_bundle(db, "p");
  ASSERT_TRUE(bundle.ok()) << bundle.error();
  Json records = Json::array();
  for (const BrandWorkspaceSku& sku : bundle->skus)
    records.push_back(Json{{"id", sku.id}, {"optionPath", sku.option_path}});
  check(records, "bundle");
}

TEST_F(Commerce, AFailedRebuildFailsTheSaveAndKeepsNoRow) {
  call("brand-workspace:list", Json::object());
  fs::path index = root / "assets/commerce/ai-index";
  fs::remove_all(index);
  std::ofstream(index) << "not a folder";
  std::string error = failed("brand-workspace:product:upsert", Json{{"id", "p-kept"}, {"name", "留下"}});
  EXPECT_FALSE(error.empty());
  EXPECT_FALSE(failed("brand-workspace:brand:upsert", Json{{"name", "拒绝"}}).empty());
  fs::remove(index);
  Json got = call("brand-workspace:get", Json::object());
  EXPECT_EQ(got["brand"]["products"].size(), 0u);
  EXPECT_EQ(got["brand"]["brand"]["name"], "未命名品牌");
  // The retry once the index can be written makes the one product.
  call("brand-workspace:product:upsert", Json{{"id", "p-kept"}, {"name", "留下"}});
  got = call("brand-workspace:get", Json::object());
  ASSERT_EQ(got["brand"]["products"].size(), 1u);
  EXPECT_EQ(got["brand"]["products"][0]["product"]["id"], "p-kept");
}

TEST_F(Commerce, CaptureStatusNeverCreatesTheBrand) {
  Json missing = brand_workspace_capture_status(*state).value();
  EXPECT_EQ(missing["statusCode"], "brand_missing");
  EXPECT_EQ(missing["brand"], nullptr);
  EXPECT_EQ(brand_workspace_capture_status(*state).value()["statusCode"], "brand_missing");
  SqliteConnection db = open();
  Json unnamed = brand_workspace_capture_status(*state).value();
  EXPECT_EQ(unnamed["statusCode"], "brand_uninitialized");
  EXPECT_EQ(unnamed["requiresInitialization"], true);
  ASSERT_TRUE(upsert_brand(db, *state, BrandMutationInput{std::nullopt, "品牌", std::nullopt, std::nullopt}).ok());
  Json ready = brand_workspace_capture_status(*state).value();
  EXPECT_EQ(ready["statusCode"], "brand_ready");
  EXPECT_EQ(ready["initialized"], true);
  EXPECT_EQ(ready["entrypoints"]["pluginCaptureActions"][0], "save-product-assets");
}

}  // namespace
}  // namespace zarvo

// The media library's store steps, its catalog file, the catalog entry
// reader, asset paths and the lookup by content digest, on real folders.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "app_state/store_access.h"
#include "app_state/store_lists.h"
#include "app_state/workspace.h"
#include "helpers/file_digest_cache.h"
#include "helpers/file_hash.h"
#include "helpers/owned_fd.h"
#include "file_refs/file_import.h"
#include "json/json_write.h"
#include "knowledge/document_source_store.h"
#include "media/media_catalog.h"
#include "support/file_times.h"
#include "support/temp_env.h"
#include "support/test_app_state.h"
#include "workspace/catalog_files.h"
#include "helpers/folder_files.h"
#include "workspace/media_catalog_entry.h"

namespace zarvo {
namespace {

namespace fs = std::filesystem;

using testing::write_file;

MediaAssetRecord asset(std::string id, std::optional<std::string> absolute, std::optional<std::string> hash,
                       bool exists = true) {
  MediaAssetRecord record;
  record.id = std::move(id);
  record.source = "imported";
  record.absolute_path = std::move(absolute);
  record.content_hash = std::move(hash);
  record.exists = exists;
  return record;
}

class MediaLibraryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    state = testing::make_test_app_state(env, Json::object());
    media = workspace_media_dir(*state).value();
  }
  std::vector<std::string> stored_ids() {
    std::vector<std::string> ids;
    const auto assets = snapshot_media_assets(*state).value();
    for (const auto& a : assets) ids.push_back(a.id);
    return ids;
  }
  // The chosen file copied into the library's import folder, held, as
  // 媒体库's import copies the file it opened.
  fs::path import_chosen(const fs::path& chosen) {
    const HeldFolder imports = held_workspace_folder(*state, fs::path("media") / "imports").value();
    OwnedFd file(::open(chosen.c_str(), O_RDONLY | O_CLOEXEC));
    EXPECT_GE(file.fd, 0) << chosen;
    return import_file_data_into_folder(file.fd, chosen, imports).value();
  }
  testing::TempEnv env;
  std::unique_ptr<AppState> state;
  fs::path media;
};

TEST(RelativeToWorkspace, ComparesComponentsAndCleansTheRest) {
  struct Case {
    const char* root;
    const char* path;
    std::optional<std::string> want;
  };
  const Case cases[] = {
      {"/ws/media", "/ws/media/imports/a.png", "imports/a.png"},
      {"/ws/media", "/ws/media2/a.png", std::nullopt},
      {"/ws/media", "/ws/media//imports/./a.png", "imports/a.png"},
      {"/ws/media/", "/ws/media/imports/a.png", "imports/a.png"},
      {"/ws/media", "/ws/media", ""},
      {"/ws/media", "/ws", std::nullopt},
      {"/ws/media", "relative/a.png", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(relative_to_workspace(c.root, c.path), c.want) << c.root << " " << c.path;
}

TEST_F(MediaLibraryTest, CatalogHoldsEveryKeyAndKeepsAnUnreadableFileAside) {
  ASSERT_TRUE(write_media_catalog(*state).ok());
  EXPECT_EQ(read_json_file(media / "catalog.json"), (Json{{"assets", Json::array()}, {"version", 1}}));

  ASSERT_TRUE(add_media_asset(*state, {asset("m-1", std::nullopt, std::nullopt), asset("m-2", "/x", "ab")}).ok());
  ASSERT_TRUE(add_media_asset(*state, {asset("m-3", std::nullopt, std::nullopt)}).ok());
  EXPECT_EQ(stored_ids(), (std::vector<std::string>{"m-1", "m-2", "m-3"}));

  write_file(media / "catalog.json", "{ not json");
  ASSERT_TRUE(write_media_catalog(*state).ok());
  auto written = read_json_file(media / "catalog.json");
  ASSERT_TRUE(written);
  ASSERT_EQ((*written)["assets"].size(), 3u);
  const Json& first = (*written)["assets"][0];
  EXPECT_EQ(first.size(), 24u);
  EXPECT_TRUE(first.at("title").is_null());
  EXPECT_TRUE(first.at("productBinding").is_null());
  int aside = 0;
  for (const auto& entry : fs::directory_iterator(media))
    if (entry.path().filename().string().rfind("catalog.json.corrupt-", 0) == 0) {
      ++aside;
      std::ifstream in(entry.path());
      EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "{ not json");
    }
  EXPECT_EQ(aside, 1);
  // What was written reads back as the same records.
  EXPECT_EQ(read_media_catalog_file(media).size(), 3u);
}

TEST_F(MediaLibraryTest, CatalogWritesKeepThePrettyFormWhateverChanged) {
  // The file is always what the pretty JSON form of the whole list gives,
  // whether records were appended, changed in the middle, removed, or the
  // file was rewritten by someone else in between.
  auto expected = [&] {
    Json list = Json::array();
    const auto assets = snapshot_media_assets(*state).value();
    for (const auto& a : assets) list.push_back(record_to_value(a));
    return json_pretty_text(Json{{"assets", std::move(list)}, {"version", 1}});
  };
  auto catalog_text = [&] { return testing::read_file(media / "catalog.json"); };
  ASSERT_TRUE(write_media_catalog(*state).ok());
  EXPECT_EQ(catalog_text(), expected());
  ASSERT_TRUE(
      add_media_asset(*state, {asset("m-1", "/a", "h1"), asset("m-2", "/b", "h2"), asset("m-3", "/c", "h3")}).ok());
  ASSERT_TRUE(write_media_catalog(*state).ok());
  EXPECT_EQ(catalog_text(), expected());
  ASSERT_TRUE(add_media_asset(*state, {asset("m-4", "/d", "h4")}).ok());
  ASSERT_TRUE(write_media_catalog(*state).ok());
  EXPECT_EQ(catalog_text(), expected());

  ASSERT_TRUE(change_store(*state, [](AppStore& store) {
                auto& list = store_list<MediaAssetRecord>(store);
                list[1].title = "renamed \"two\"";
                list.erase(list.begin() + 2);
                return true;
              }).ok());
  ASSERT_TRUE(write_media_catalog(*state).ok());
  EXPECT_EQ(catalog_text(), expected());
  EXPECT_EQ(read_media_catalog_file(media).size(), 3u);

  write_file(media / "catalog.json", R"({"assets": [], "version": 1})");
  ASSERT_TRUE(add_media_asset(*state, {asset("m-5", "/e", "h5")}).ok());
  ASSERT_TRUE(write_media_catalog(*state).ok());
  EXPECT_EQ(catalog_text(), expected());
  // Nothing was moved aside: every file read back.
  for (const auto& entry : fs::directory_iterator(media))
    EXPECT_NE(entry.path().filename().string().rfind("catalog.json.", 0), 0u) << entry.path();
}

TEST_F(MediaLibraryTest, ResolvesByStoredDigestThenByTheFilesContent) {
  write_file(media / "a.png", "same bytes");
  write_file(media / "b.png", "same bytes");
  const std::string digest = sha256_file_hex(media / "a.png").value();
  const std::string gone = (media / "gone.png").string();
  ASSERT_TRUE(add_media_asset(*state,
                              {
                                  asset("stale", gone, digest),  // file deleted
                                  asset("hidden", (media / "a.png").string(), digest, false),
                                  asset("unhashed", (media / "b.png").string(), std::nullopt),
                              })
                  .ok());
  EXPECT_FALSE(resolve_media_asset(*state, "  ").value());
  // The stored digest names only missing or non-existing files, so the
  // files are hashed: the first record whose file matches wins.
  auto found = resolve_media_asset(*state, "  " + digest + " ").value();
  ASSERT_TRUE(found);
  EXPECT_EQ(found->id, "hidden");
  EXPECT_FALSE(find_media_asset_by_stored_hash(*state, digest, media).value());

  ASSERT_TRUE(add_media_asset(*state, {asset("present", (media / "b.png").string(), digest)}).ok());
  EXPECT_EQ(find_media_asset_by_stored_hash(*state, digest, media).value()->id, "present");
  EXPECT_EQ(resolve_media_asset(*state, digest).value()->id, "present");
  EXPECT_FALSE(resolve_media_asset(*state, std::string(64, '0')).value());
}

// A record's paths and the media folder are the agent's to write: a link
// there to a file of the person's, or in place of a folder on the way, is no
// file of the library, so a digest of the person's file finds no asset (and
// the lookup never tells what the file holds).
TEST_F(MediaLibraryTest, ALinkAtARecordsFileIsNoFileOfTheLibrary) {
  const std::string bytes = "the person's own picture";
  const std::string digest = sha256_text_hex(bytes);
  const fs::path persons = env.home() / "Private" / "photo.png";
  write_file(persons, bytes);
  fs::create_symlink(persons, media / "linked.png");
  fs::create_directory_symlink(persons.parent_path(), media / "linked-folder");
  ASSERT_TRUE(
      add_media_asset(*state,
                      {
                          asset("stored-link", (media / "linked.png").string(), digest),
                          asset("stored-folder", (media / "linked-folder" / "photo.png").string(), digest),
                          asset("hashed-link", (media / "linked.png").string(), std::nullopt),
                          asset("hashed-folder", (media / "linked-folder" / "photo.png").string(), std::nullopt),
                      })
          .ok());
  EXPECT_FALSE(find_media_asset_by_stored_hash(*state, digest, media).value());
  auto found = resolve_media_asset(*state, digest).value();
  EXPECT_FALSE(found) << found->id;
  // The same bytes in a plain file of the library are found.
  write_file(media / "plain.png", bytes);
  ASSERT_TRUE(add_media_asset(*state, {asset("plain", (media / "plain.png").string(), std::nullopt)}).ok());
  found = resolve_media_asset(*state, digest).value();
  ASSERT_TRUE(found);
  EXPECT_EQ(found->id, "plain");
}

TEST_F(MediaLibraryTest, HashesOnlyRegularFilesAndNoticesAChangedFile) {
  ASSERT_EQ(::mkfifo((media / "pipe.png").c_str(), 0600), 0);
  write_file(media / "c.png", "first");
  ASSERT_TRUE(add_media_asset(*state, {asset("pipe", (media / "pipe.png").string(), std::nullopt),
                                       asset("c", (media / "c.png").string(), std::nullopt)})
                  .ok());
  const std::string first = sha256_file_hex(media / "c.png").value();
  EXPECT_EQ(resolve_media_asset(*state, first).value()->id, "c");  // never blocks on the pipe
  write_file(media / "c.png", "second, longer");
  EXPECT_FALSE(resolve_media_asset(*state, first).value());
  EXPECT_EQ(resolve_media_asset(*state, sha256_file_hex(media / "c.png").value()).value()->id, "c");
}

// A copy's digest is kept for the walk only when the chosen file still had
// the version it had when it was hashed; otherwise the copy may hold other
// bytes, and the walk reads it.
TEST_F(MediaLibraryTest, ACopysDigestIsRememberedOnlyForTheBytesThatWereHashed) {
  const fs::path chosen = env.root() / "pick" / "a.bin";
  write_file(chosen, std::string(4096, 'a'));
  const FileVersion version = regular_file_version(chosen).value();
  const std::string hashed = sha256_file_hex(chosen).value();
  testing::rewrite_keeping_times(chosen, std::string(4096, 'b'));
  const fs::path copy = import_chosen(chosen);
  remember_copy_sha256(chosen, version, copy, hashed);
  ASSERT_TRUE(add_media_asset(*state, {asset("copy", copy.string(), std::nullopt)}).ok());
  EXPECT_FALSE(resolve_media_asset(*state, hashed).value());
  EXPECT_EQ(resolve_media_asset(*state, sha256_file_hex(copy).value()).value()->id, "copy");

  // The chosen file unchanged: the copy is found by the digest read before.
  write_file(chosen, "unchanged");
  const FileVersion kept = regular_file_version(chosen).value();
  const std::string digest = sha256_file_hex(chosen).value();
  const fs::path second = import_chosen(chosen);
  remember_copy_sha256(chosen, kept, second, digest);
  ASSERT_TRUE(add_media_asset(*state, {asset("second", second.string(), std::nullopt)}).ok());
  EXPECT_EQ(resolve_media_asset(*state, digest).value()->id, "second");
}

// A file the walk hashed before is read again whenever it is no longer the
// same file: rewritten in place with its times set back, replaced by another
// file under its name, removed, or made again under its name.
TEST_F(MediaLibraryTest, TheWalkNeverTrustsADigestOfAFileThatChanged) {
  const fs::path file = media / "imports" / "x.bin";
  auto bytes = [](char c) { return std::string(8192, c); };
  write_file(file, bytes('a'));
  ASSERT_TRUE(add_media_asset(*state, {asset("x", file.string(), std::nullopt)}).ok());
  auto found = [&](char c) {
    auto asset = resolve_media_asset(*state, sha256_text_hex(bytes(c))).value();
    return asset ? asset->id : std::string("none");
  };
  EXPECT_EQ(found('a'), "x");

  testing::rewrite_keeping_times(file, bytes('b'));
  EXPECT_EQ(found('a'), "none");
  EXPECT_EQ(found('b'), "x");

  struct stat old {};
  ASSERT_EQ(::stat(file.c_str(), &old), 0);
  write_file(media / "imports" / "next.bin", bytes('c'));
  testing::set_mtime_back(media / "imports" / "next.bin", old.st_mtim, old.st_ctim);
  fs::rename(media / "imports" / "next.bin", file);
  EXPECT_EQ(found('b'), "none");
  EXPECT_EQ(found('c'), "x");

  ASSERT_EQ(::stat(file.c_str(), &old), 0);
  fs::remove(file);
  EXPECT_EQ(found('c'), "none");
  // The same name, size and modification time, perhaps even the same inode.
  write_file(file, bytes('d'));
  testing::set_mtime_back(file, old.st_mtim, old.st_ctim);
  EXPECT_EQ(found('c'), "none");
  EXPECT_EQ(found('d'), "x");
}

// A library large enough to be walked by several threads still answers the
// first record in store order whose file matches, wherever it stands.
TEST_F(MediaLibraryTest, ALargeLibraryAnswersTheFirstMatchInStoreOrder) {
  std::vector<MediaAssetRecord> assets;
  for (int i = 0; i < 1200; ++i) {
    std::string content = i == 700 || i == 1100 ? "shared" : i == 1190 ? "late" : "file " + std::to_string(i);
    fs::path file = media / "many" / (std::to_string(i) + ".bin");
    write_file(file, content);
    assets.push_back(asset("m-" + std::to_string(i), file.string(), std::nullopt));
  }
  ASSERT_TRUE(add_media_asset(*state, assets).ok());
  EXPECT_EQ(resolve_media_asset(*state, sha256_text_hex("shared")).value()->id, "m-700");
  EXPECT_EQ(resolve_media_asset(*state, sha256_text_hex("late")).value()->id, "m-1190");
  EXPECT_EQ(resolve_media_asset(*state, sha256_text_hex("file 3")).value()->id, "m-3");
  fs::remove(media / "many" / "700.bin");
  EXPECT_EQ(resolve_media_asset(*state, sha256_text_hex("shared")).value()->id, "m-1100");
  EXPECT_FALSE(resolve_media_asset(*state, sha256_text_hex("nothing")).value());
}

TEST_F(MediaLibraryTest, CatalogEntriesAreReadLeniently) {
  write_file(media / "imports" / "a.png", "pixels");
  const std::string digest = sha256_file_hex(media / "imports" / "a.png").value();
  const std::string absolute = (media / "imports" / "a.png").string();
  auto read = [&](const char* text) { return read_media_catalog_entry(media, Json::parse(text)); };

  EXPECT_FALSE(read(R"({"id": 7})"));
  EXPECT_FALSE(read(R"("m-1")"));

  auto missing = read(R"({"id": "m", "relativePath": "imports/none.png"})");
  ASSERT_TRUE(missing);
  EXPECT_EQ(missing->source, "imported");
  EXPECT_EQ(missing->absolute_path, (media / "imports" / "none.png").string());
  EXPECT_EQ(missing->preview_url, "file://" + (media / "imports" / "none.png").string());
  EXPECT_FALSE(missing->exists);
  EXPECT_FALSE(missing->content_hash);

  // A folder or a missing file as absolutePath falls back to relativePath.
  for (std::string absolute_text : {media.string(), (media / "nothing.png").string()}) {
    Json entry = {{"id", "m"},
                  {"absolutePath", absolute_text},
                  {"relativePath", "imports/a.png"},
                  {"contentHash", 12},
                  {"previewUrl", "zarvo-asset://ignored"}};
    auto record = read_media_catalog_entry(media, entry);
    ASSERT_TRUE(record);
    EXPECT_EQ(record->absolute_path, absolute);
    EXPECT_TRUE(record->exists);
    EXPECT_EQ(record->content_hash, digest);  // a number is no stored digest
    EXPECT_EQ(record->preview_url, "file://" + absolute);
  }

  auto times = read(R"({"id": "m", "created_at": 0, "updatedAt": "2024-01-02T03:04:05Z",
                       "sourceUrl": "https://Example.com/a", "product_binding": null, "previewUrl": "https://p"})");
  ASSERT_TRUE(times);
  EXPECT_EQ(times->created_at, "");
  EXPECT_EQ(times->updated_at, "2024-01-02T03:04:05Z");
  EXPECT_EQ(times->source_link, "https://Example.com/a");
  EXPECT_FALSE(times->source_domain);
  EXPECT_EQ(times->product_binding, Json(nullptr));
  EXPECT_EQ(times->preview_url, "https://p");
  EXPECT_FALSE(times->absolute_path);

  auto linked = read(R"({"id": "m", "source_link": "https://Shop.Example.com/x", "createdAt": 1700000000000})");
  EXPECT_EQ(linked->source_domain, "shop.example.com");
  EXPECT_EQ(linked->created_at, "2023-11-14T22:13:20Z");

  // The whole file: either shape, unreadable entries left out in order.
  write_file(media / "catalog.json", R"([{"id": "a"}, {"id": 2}, {"id": "b"}])");
  auto all = read_media_catalog_file(media);
  ASSERT_EQ(all.size(), 2u);
  EXPECT_EQ(all[1].id, "b");
}

TEST_F(MediaLibraryTest, DocumentSourcesAreFoundAndRegistryEntriesRemovedById) {
  DocumentKnowledgeSourceRecord source;
  source.id = "doc-1";
  source.name = "Docs";
  ASSERT_TRUE(change_store(*state, [&](AppStore& store) {
                store_list<DocumentKnowledgeSourceRecord>(store).push_back(source);
                return true;
              }).ok());
  EXPECT_EQ(find_document_source(*state, "doc-1").value()->name, "Docs");
  EXPECT_FALSE(find_document_source(*state, "doc-2").value());

  std::vector<Json> entries = Json::parse(R"([{"id": "x"}, "x", {"id": 1}, {"id": "x", "name": "n"}])");
  remove_json_entries_with_id(entries, "x");
  EXPECT_EQ(Json(entries), Json::parse(R"(["x", {"id": 1}])"));
}

}  // namespace
}  // namespace zarvo

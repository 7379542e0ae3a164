// Document sources: the registry file, tracked folders, copied files and
// their deletion, on real folders.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <fstream>
#include <thread>

#include "app_state/workspace.h"
#include "commands/dispatch.h"
#include "commands/system/desktop_services.h"
#include "knowledge/document_sources.h"
#include "knowledge/knowledge_batch_ingest.h"
#include "knowledge/knowledge_import_api.h"
#include "knowledge/mixed_file_import.h"
#include "support/recording_sink.h"
#include "support/temp_env.h"
#include "support/test_app_state.h"
#include "workspace/document_source_entries.h"
#include "helpers/folder_files.h"
#include "workspace/knowledge_folder_readers.h"

namespace zarvo {
namespace {

namespace fs = std::filesystem;

using testing::write_file;

KnowledgeDocumentSourceIngestRequest request_of(std::string kind, std::optional<std::string> root) {
  KnowledgeDocumentSourceIngestRequest request;
  request.kind = std::move(kind);
  request.root_path = std::move(root);
  return request;
}

class DocumentSourcesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    state = testing::make_test_app_state(env, Json::object());
    knowledge = workspace_knowledge_dir(*state).value();
    registry = knowledge / "docs" / "sources.json";
    outside = env.home() / "notes";
  }
  Result<Json> ingest(const KnowledgeDocumentSourceIngestRequest& request) {
    return ingest_document_source(&kKnowledgeEventsToFrontEnd, *state, request);
  }
  Json stored() { return read_json_file(registry).value_or(Json()); }
  testing::TempEnv env;
  testing::ScopedRecordingSink sink;
  std::unique_ptr<AppState> state;
  fs::path knowledge, registry, outside;
};

TEST_F(DocumentSourcesTest, ATrackedFolderCountsNestedFilesAndRefreshesOnTheSameRoot) {
  for (int i = 0; i < 10; ++i) write_file(outside / ("n" + std::to_string(i) + ".md"), "x");
  for (int i = 0; i < 3; ++i) write_file(outside / "sub" / ("s" + std::to_string(i) + ".md"), "x");
  fs::create_symlink(outside / "n0.md", outside / "link.md");
  auto first = ingest(request_of(" tracked-folder ", outside.string()));
  ASSERT_TRUE(first.ok()) << first.error();
  const Json source = first.value()["source"];
  EXPECT_EQ(source["fileCount"], 13);  // the link is not counted
  EXPECT_EQ(source["sampleFiles"].size(), 6u);
  // No name given: the folder's own, in the active space, as a picked folder's.
  EXPECT_EQ(source["name"], "notes · default");
  EXPECT_EQ(source["locked"], false);
  EXPECT_EQ(first.value()["requestedOptions"], (Json{{"allowUpdate", true}, {"copyIntoWorkspace", true}}));
  ASSERT_EQ(sink->named("knowledge:docs-updated").size(), 1u);

  write_file(outside / "new.md", "x");
  auto named = request_of("tracked-folder", outside.string());
  named.name = "Other";
  auto again = ingest(named);
  ASSERT_TRUE(again.ok());
  EXPECT_EQ(again.value()["source"]["id"], source["id"]);
  EXPECT_EQ(again.value()["source"]["name"], "notes · default");
  EXPECT_EQ(again.value()["source"]["fileCount"], 14);
  ASSERT_TRUE(ingest(request_of("tracked-folder", outside.string() + "/")).ok());
  EXPECT_EQ(stored().size(), 2u);
  EXPECT_EQ(load_document_source_records(knowledge).size(), 2u);

  EXPECT_EQ(ingest(request_of("tracked-folder", (outside / "none").string())).error(),
            "文档源目录不存在: " + (outside / "none").string());
  EXPECT_EQ(ingest(request_of("Tracked-Folder", outside.string())).error(),
            "暂不支持的 document source kind: Tracked-Folder");
  EXPECT_EQ(ingest(request_of(" ", outside.string())).error(), "document source kind 不能为空");
  EXPECT_EQ(ingest(request_of("obsidian-vault", " ")).error(), "obsidian-vault 需要 rootPath");
  EXPECT_EQ(ingest_document_source(nullptr, *state, request_of("tracked-folder", outside.string())).error(),
            "document source ingestion 缺少 app handle");

  // Deleting a tracked folder leaves the user's folder alone.
  auto deleted = delete_document_source(&kKnowledgeEventsToFrontEnd, *state, source["id"].get<std::string>());
  EXPECT_EQ(deleted.value(), (Json{{"success", true}}));
  EXPECT_TRUE(fs::exists(outside / "n1.md"));
  EXPECT_EQ(stored().size(), 1u);
  EXPECT_EQ(delete_document_source(&kKnowledgeEventsToFrontEnd, *state, "nope").value(),
            (Json{{"success", false}, {"error", "文档源不存在"}}));
}

// Links at the top that cannot be followed are passed by, as the index walk
// passes them: one dangling link, and two links naming each other.
TEST_F(DocumentSourcesTest, LinksThatCannotBeFollowedDoNotFailTheRegistration) {
  struct Case {
    const char* name;
    std::function<void(const fs::path&)> make;
  };
  const std::vector<Case> cases = {
      {"dangling", [](const fs::path& top) { fs::create_symlink(top / "gone.md", top / "dangling.md"); }},
      {"cycle",
       [](const fs::path& top) {
         fs::create_symlink(top / "b-link", top / "a-link");
         fs::create_symlink(top / "a-link", top / "b-link");
       }},
  };
  for (const Case& c : cases) {
    const fs::path top = outside / c.name;
    write_file(top / "kept.md", "x");
    fs::create_directories(top / "sub");
    c.make(top);
    auto registered = ingest(request_of("tracked-folder", top.string()));
    ASSERT_TRUE(registered.ok()) << c.name << ": " << registered.error();
    const Json source = registered.value()["source"];
    EXPECT_EQ(source["fileCount"], 1) << c.name;
    std::vector<std::string> samples = source["sampleFiles"].get<std::vector<std::string>>();
    std::sort(samples.begin(), samples.end());
    EXPECT_EQ(samples, (std::vector<std::string>{"kept.md", "sub/"})) << c.name;
  }
}

TEST_F(DocumentSourcesTest, CopiedFilesLandInTheirFolderWhichDeletionRemoves) {
  auto refused = request_of("copied-file", std::nullopt);
  refused.options.copy_into_workspace = false;
  EXPECT_EQ(ingest(refused).error(), "copied-file 当前必须 copyIntoWorkspace=true");
  auto blank = request_of("copied-file", outside.string());  // a folder is no file
  blank.paths = {" ", ""};
  fs::create_directories(outside);
  EXPECT_EQ(ingest(blank).error(), "copied-file 需要至少一个有效文件路径");

  write_file(outside / "a" / "same.md", "one");
  write_file(outside / "b" / "same.md", "two");
  auto answer = import_files_as_document_source(&kKnowledgeEventsToFrontEnd, *state,
                                                {outside / "a" / "same.md", outside / "b" / "same.md"}, "Picked");
  ASSERT_TRUE(answer.ok()) << answer.error();
  const Json source = answer.value()["source"];
  EXPECT_FALSE(answer.value().contains("requestedOptions"));
  EXPECT_EQ(source["kind"], "copied-file");
  EXPECT_EQ(source["locked"], true);
  EXPECT_EQ(source["fileCount"], 2);
  const fs::path folder(source["rootPath"].get<std::string>());
  EXPECT_EQ(folder.filename().string(), source["id"].get<std::string>());
  EXPECT_EQ(folder.parent_path(), knowledge / "docs" / "imported");

  ASSERT_TRUE(delete_document_source(&kKnowledgeEventsToFrontEnd, *state, source["id"].get<std::string>()).ok());
  EXPECT_FALSE(fs::exists(folder));
  EXPECT_TRUE(fs::exists(outside / "a" / "same.md"));
}

TEST_F(DocumentSourcesTest, TheRegistryIsReadInBothFormsAndNeverLost) {
  fs::create_directories(outside);
  write_file(registry, R"({"sources": [{"id": "old", "root_path": "/r", "file_count": 4}, {"id": 5},
                                  {"id": "neg", "fileCount": -3, "rootPath": 7}]})");
  auto records = load_document_source_records(knowledge);
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0].kind, "docs");
  EXPECT_EQ(records[0].name, "文档源");
  EXPECT_EQ(records[0].root_path, "/r");
  EXPECT_EQ(records[0].file_count, 4);
  EXPECT_EQ(records[0].created_at, "0");
  EXPECT_EQ(records[1].file_count, 0);
  EXPECT_EQ(records[1].root_path, "");
  ASSERT_TRUE(ingest(request_of("tracked-folder", outside.string())).ok());
  Json rewritten = stored();
  ASSERT_TRUE(rewritten.is_array());
  EXPECT_EQ(rewritten.size(), 4u);  // unknown entries are carried as they were

  write_file(registry, "[ broken");
  ASSERT_TRUE(ingest(request_of("tracked-folder", outside.string())).ok());
  EXPECT_EQ(stored().size(), 1u);
  int aside = 0;
  for (const auto& entry : fs::directory_iterator(registry.parent_path()))
    aside += entry.path().filename().string().rfind("sources.json.corrupt-", 0) == 0;
  EXPECT_EQ(aside, 1);

  // No usable entry: each imported folder is a source.
  write_file(registry, R"([{"id": 1}])");
  write_file(knowledge / "docs" / "imported" / "Old Docs" / "a.md", "x");
  records = load_document_source_records(knowledge);
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].name, "Old Docs");
  EXPECT_EQ(records[0].file_count, 1);
}

TEST_F(DocumentSourcesTest, TwentyThreadsRegisteringLeaveTwentyEntries) {
  std::vector<std::thread> threads;
  for (int i = 0; i < 20; ++i) {
    fs::create_directories(outside / std::to_string(i));
    threads.emplace_back(
        [this, i] { (void)ingest(request_of("tracked-folder", (outside / std::to_string(i)).string())); });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(stored().size(), 20u);
}

TEST_F(DocumentSourcesTest, TheDaemonRouteRegistersOrRefuses) {
  // The daemon's callers register a folder of the workspace only.
  fs::create_directories(outside);
  Json body = {{"kind", "obsidian-vault"}, {"rootPath", outside.string()}};
  auto refused = serve_knowledge_import_api(*state, "POST", "/api/knowledge/document-sources", body.dump());
  EXPECT_EQ(refused.status, 400);
  EXPECT_EQ(refused.body["error"], "路径「" + outside.string() + "」不在工作区内，外部调用只能使用工作区中的文件");
  const fs::path vault = knowledge / "vault";
  fs::create_directories(vault);
  body["rootPath"] = vault.string();
  auto ok = serve_knowledge_import_api(*state, "POST", "/api/knowledge/document-sources", body.dump());
  EXPECT_EQ(ok.status, 200);
  EXPECT_EQ(ok.body["source"]["name"], "vault · default");
  auto bad = serve_knowledge_import_api(*state, "POST", "/api/knowledge/document-sources", "{\"kind\": 1}");
  EXPECT_EQ(bad.status, 400);
  EXPECT_EQ(bad.body["error"].get<std::string>().rfind("knowledge document source request 无法解析: ", 0), 0u);
}

TEST_F(DocumentSourcesTest, ABatchRunsEntriesThenSourcesThenMediaAndStopsAtTheFirstFailure) {
  // The daemon's batch route tracks a folder of the workspace.
  const fs::path tracked = knowledge / "tracked";
  fs::create_directories(tracked);
  KnowledgeBatchIngestRequest batch;
  EXPECT_EQ(ingest_knowledge_batch(&kKnowledgeEventsToFrontEnd, *state, batch).error(), "batch-ingest 不能为空");
  batch.media_assets.resize(65);
  EXPECT_EQ(ingest_knowledge_batch(&kKnowledgeEventsToFrontEnd, *state, batch).error(),
            "单次 batch-ingest 最多支持 64 项");

  // Sources listed first in the text still run after the entries; the
  // failing second entry ends the batch, the first stays imported.
  auto body = Json::parse(R"({"documentSources": [{"kind": "tracked-folder", "rootPath": ")" + tracked.string() +
                          R"("}], "entries": [{"kind": "youtube-video", "source": {"externalId": "b1",
                          "sourceUrl": "https://youtu.be/b1"}, "content": {"title": "One", "transcript": "t"}},
                          {"kind": "nonsense"}]})");
  auto stopped = serve_knowledge_import_api(*state, "POST", "/api/knowledge/batch-ingest", body.dump());
  EXPECT_EQ(stopped.status, 400);
  EXPECT_EQ(stopped.body["error"], "暂不支持的 knowledge entry kind: nonsense");
  EXPECT_TRUE(fs::exists(knowledge / "youtube" / "youtube-b1" / "meta.json"));
  EXPECT_FALSE(fs::exists(registry));

  body["entries"].erase(1);
  auto done = serve_knowledge_import_api(*state, "POST", "/api/knowledge/batch-ingest", body.dump());
  ASSERT_EQ(done.status, 200) << done.body.dump();
  EXPECT_EQ(done.body["count"], 2);
  EXPECT_EQ(done.body["results"][0]["type"], "entry");
  EXPECT_EQ(done.body["results"][1]["type"], "document-source");
  const std::string source_id = done.body["results"][1]["result"]["source"]["id"];

  Json items = {{"items",
                 {{{"id", " youtube-b1 "}, {"kind", "youtube-video"}},
                  {{"id", source_id}, {"kind", "document-source"}},
                  {{"id", "x"}, {"kind", "Youtube-Video"}},
                  {{"kind", "youtube-video"}},
                  {{"id", "gone"}, {"kind", "redbook-note"}}}}};
  auto deleted = delete_knowledge_batch(&kKnowledgeEventsToFrontEnd, *state, items).value();
  EXPECT_EQ(deleted["deleted"], 2);
  EXPECT_EQ(deleted["failed"], 3);
  EXPECT_EQ(deleted["success"], false);
  EXPECT_EQ(deleted["results"][0],
            (Json{{"id", "youtube-b1"}, {"kind", "youtube-video"}, {"success", true}, {"error", nullptr}}));
  EXPECT_EQ(deleted["results"][2]["error"], "不支持的知识库条目类型");
  EXPECT_EQ(deleted["results"][3]["error"], "缺少知识库条目 ID");
  EXPECT_EQ(deleted["results"][4]["error"], "笔记不存在");
  EXPECT_FALSE(fs::exists(knowledge / "youtube" / "youtube-b1"));
  EXPECT_EQ(delete_knowledge_batch(&kKnowledgeEventsToFrontEnd, *state, Json::array()).error(),
            "knowledge delete batch requires `items`");
}

TEST_F(DocumentSourcesTest, TheXiaohongshuVersionTwoRouteOnlyAcknowledges) {
  struct Case {
    const char* body;
    int status;
    Json received;
  };
  const Case cases[] = {
      {"{}", 400, nullptr},
      {R"({"note": null, "comments": null})", 400, nullptr},
      {R"({"comments": [], "spaceId": " s ", "source": {"sourceLink": " ", "sourceUrl": " https://X.com/a "}})", 200,
       Json{{"spaceId", " s "},
            {"sourceLink", "https://X.com/a"},
            {"sourceDomain", "x.com"},
            {"hasNote", false},
            {"hasComments", true},
            {"allowUpdate", true}}},
      {R"({"note": 0, "source": {"sourceDomain": " XHS.Com "}, "options": {"allowUpdate": false}})", 200,
       Json{{"spaceId", nullptr},
            {"sourceLink", nullptr},
            {"sourceDomain", "xhs.com"},
            {"hasNote", true},
            {"hasComments", false},
            {"allowUpdate", false}}},
  };
  for (const Case& c : cases) {
    auto answer = serve_knowledge_import_api(*state, "POST", "/api/knowledge/xhs/v2/entries", c.body);
    EXPECT_EQ(answer.status, c.status) << c.body;
    if (c.status == 400) {
      EXPECT_EQ(answer.body["error"], "xhs knowledge import v2 payload 不能为空");
      continue;
    }
    EXPECT_EQ(answer.body["received"], c.received) << c.body;
    EXPECT_EQ(answer.body["stub"], true);
    EXPECT_EQ(answer.body["persisted"], false);
    EXPECT_EQ(answer.body["apiVersion"], 2);
  }
  auto unreadable =
      serve_knowledge_import_api(*state, "POST", "/api/knowledge/xhs/v2/entries", R"({"note": 1, "note": 2})");
  EXPECT_EQ(unreadable.status, 400);
  EXPECT_EQ(unreadable.body["error"].get<std::string>().rfind("xhs knowledge import v2 request 无法解析: ", 0), 0u);
  EXPECT_TRUE(sink->names().empty());
}

TEST_F(DocumentSourcesTest, TheFolderDialogsRegisterThePickedFolder) {
  std::vector<std::string> titles;
  std::vector<std::string> answer;
  DesktopServices services;
  services.open_file_dialog = [&](const std::string& title, bool folder_mode, bool multiple) {
    EXPECT_TRUE(folder_mode);
    EXPECT_FALSE(multiple);
    titles.push_back(title);
    return Result<std::vector<std::string>>(answer);
  };
  install_desktop_services(std::move(services));

  EXPECT_EQ(dispatch_ipc_channel(*state, "knowledge:docs:add-folder", Json()).value(),
            (Json{{"success", false}, {"error", "未选择文件夹"}}));
  // A folder that does not exist yet is created; the name carries the space.
  answer = {(outside / "Travel notes").string() + "/", "/ignored"};
  auto added = dispatch_ipc_channel(*state, "knowledge:docs:add-folder", Json());
  ASSERT_TRUE(added.ok()) << added.error();
  EXPECT_TRUE(fs::is_directory(outside / "Travel notes"));
  EXPECT_EQ(added.value()["source"]["name"], "Travel notes · default");
  EXPECT_EQ(added.value()["source"]["kind"], "tracked-folder");
  EXPECT_EQ(added.value()["source"]["rootPath"], answer.front());

  answer = {(outside / "vault").string()};
  auto vault = dispatch_ipc_channel(*state, "knowledge:docs:add-obsidian-vault", Json());
  ASSERT_TRUE(vault.ok()) << vault.error();
  EXPECT_EQ(vault.value()["source"]["kind"], "obsidian-vault");
  EXPECT_EQ(vault.value()["source"]["locked"], true);
  EXPECT_EQ(vault.value()["source"]["name"], "vault · default");
  EXPECT_EQ(titles,
            (std::vector<std::string>{"选择要追踪的文件夹", "选择要追踪的文件夹", "选择 Obsidian Vault 文件夹"}));
  EXPECT_EQ(stored().size(), 2u);

  // Only a person picks a folder; without a desktop the dialog's error is the answer.
  EXPECT_EQ(dispatch_ipc_channel(*state, "knowledge:docs:add-folder", Json(), ChannelCaller::AgentTool).error(),
            "文档源只能由用户在知识库界面选择");
  install_desktop_services(DesktopServices{});
  testing::ScopedVariables no_desktop;
  no_desktop.unset("DISPLAY");
  no_desktop.unset("WAYLAND_DISPLAY");
  EXPECT_EQ(dispatch_ipc_channel(*state, "knowledge:docs:add-obsidian-vault", Json()).error(),
            "file dialog is not available without a desktop session");
}

}  // namespace
}  // namespace zarvo

namespace zarvo {
namespace {

TEST_F(DocumentSourcesTest, MixedFilesSplitIntoOneCopiedSourceAndVideoEntries) {
  const fs::path a = outside / "a.md", clip = outside / "clip.MP4", b = outside / "b.pdf";
  write_file(a, "doc a");
  write_file(clip, "not really a video");
  write_file(b, "%PDF");
  const SplitFiles split = split_video_files({a, clip, b});
  EXPECT_EQ(split.videos, (std::vector<fs::path>{clip}));
  EXPECT_EQ(split.others, (std::vector<fs::path>{a, b}));

  auto documents = import_mixed_files(&kKnowledgeEventsToFrontEnd, *state, {a, b}, "Imported Files · default");
  ASSERT_TRUE(documents.ok()) << documents.error();
  EXPECT_EQ(documents.value()["kind"], "mixed-file-import");
  EXPECT_EQ(documents.value()["importedVideos"], 0);
  EXPECT_EQ(documents.value()["videos"], Json::array());
  EXPECT_EQ(documents.value()["documents"]["source"]["name"], "Imported Files · default");
  EXPECT_EQ(documents.value()["documents"]["source"]["kind"], "copied-file");

  auto videos = import_mixed_files(&kKnowledgeEventsToFrontEnd, *state, {clip}, "Imported Files · default");
  ASSERT_TRUE(videos.ok()) << videos.error();
  EXPECT_EQ(videos.value()["documents"], nullptr);
  EXPECT_EQ(videos.value()["importedVideos"], 1);
  ASSERT_EQ(videos.value()["videos"].size(), 1u);

  auto missing = import_mixed_files(&kKnowledgeEventsToFrontEnd, *state, {outside / "gone.mp4"}, "x");
  EXPECT_FALSE(missing.ok());
}

}  // namespace
}  // namespace zarvo

// Chat attachments: the registry's life cycle and its file, staging (copies
// that share nothing with the source, names, sizes), the records of each
// kind, the channels, the refusals to the agent's command tool, and a picked
// image reaching the model as direct input.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include "agent/llm_input_attachments.h"
#include "app_state/workspace.h"
#include "chat/chat_attachment_staging.h"
#include "commands/chat_sessions_wander/base64_payload.h"
#include "commands/dispatch.h"
#include "core/atomic_file.h"
#include "helpers/text_encodings.h"
#include "helpers/time_ids.h"
#include "session/chat_attachment_registry.h"
#include "session/session_attachment_paths.h"
#include "support/temp_env.h"
#include "support/test_app_state.h"

namespace zarvo {
namespace {

namespace fs = std::filesystem;

fs::path write_bytes(const fs::path& path, const std::string& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
  return path;
}

fs::path sparse_file(const fs::path& path, uint64_t size) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary).close();
  fs::resize_file(path, size);
  return path;
}

class Attachments : public ::testing::Test {
 protected:
  void SetUp() override {
    state = testing::make_test_app_state(env, Json::object());
    root = *workspace_root(*state);
    outside = env.root() / "outside";
  }
  std::vector<Json> registry() { return read_chat_attachment_registry(*state); }
  Json entry(const std::string& id) {
    for (const Json& e : registry())
      if (e.value("attachmentId", "") == id) return e;
    return nullptr;
  }
  fs::path registry_file() { return root / ".zarvo" / "chat-attachments" / "registry.json"; }
  void set_created(const std::string& id, int64_t created) {
    ASSERT_TRUE(change_chat_attachment_registry(*state, [&](std::vector<Json>& entries) {
                  for (Json& e : entries)
                    if (e.value("attachmentId", "") == id) e["createdAtMs"] = created;
                  return true;
                }).ok());
  }
  testing::TempEnv env;
  std::unique_ptr<AppState> state;
  fs::path root;
  fs::path outside;
};

TEST_F(Attachments, RegistryLifeCycle) {
  // A corrupt registry is kept aside; the next write holds the one entry.
  write_bytes(registry_file(), "{not json");
  register_chat_attachment(*state, Json{{"attachmentId", " a1 "}, {"name", "a.pdf"}});
  ASSERT_EQ(registry().size(), 1u);
  bool kept_aside = false;
  for (const auto& f : fs::directory_iterator(registry_file().parent_path()))
    kept_aside = kept_aside || f.path().filename().string().starts_with("registry.json.corrupt-");
  EXPECT_TRUE(kept_aside);
  Json first = entry("a1");
  EXPECT_EQ(first["lifecycle"], "pending");
  EXPECT_TRUE(first["kind"].is_null());

  register_chat_attachment(*state, Json{{"attachmentId", "a2"}});
  register_chat_attachment(*state, Json{{"attachmentId", "a1"}, {"name", "again"}});
  ASSERT_EQ(registry().size(), 2u);
  EXPECT_EQ(registry()[0]["name"], "again");

  std::string before = testing::read_file(registry_file());
  EXPECT_TRUE(commit_chat_attachments(registry_file(), Json{{"attachmentId", "none"}}, "s").ok());
  EXPECT_EQ(testing::read_file(registry_file()), before);

  EXPECT_TRUE(discard_chat_attachments(*state, Json::array({Json{{"attachmentId", "a2"}}})).ok());
  EXPECT_EQ(entry("a2")["lifecycle"], "deleted");
  EXPECT_TRUE(commit_chat_attachments(registry_file(),
                                      Json::array({Json{{"attachmentId", "a1"}}, Json{{"attachmentId", "a2"}}}),
                                      "session-1")
                  .ok());
  EXPECT_EQ(entry("a2")["lifecycle"], "committed");
  EXPECT_TRUE(commit_chat_attachments(registry_file(), Json{{"attachmentId", "a1"}}, "").ok());
  EXPECT_EQ(entry("a1")["sessionId"], "session-1");
  // A committed attachment is not discarded.
  EXPECT_TRUE(discard_chat_attachments(*state, Json{{"attachmentId", "a1"}}).ok());
  EXPECT_EQ(entry("a1")["lifecycle"], "committed");
  // The file is pretty JSON whose objects have sorted keys, readable by the owner only.
  EXPECT_NE(testing::read_file(registry_file()).find("\n  {\n    \"absolutePath\""), std::string::npos);
  struct stat info {};
  ASSERT_EQ(::stat(registry_file().c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600);
}

TEST_F(Attachments, SweepOrphansPendingEntriesOfSeventyTwoHours) {
  const int64_t now = now_millis();
  for (auto [id, created] : std::vector<std::pair<std::string, int64_t>>{{"old", now - kAttachmentOrphanAgeMs},
                                                                         {"young", now - kAttachmentOrphanAgeMs + 1000},
                                                                         {"zero", 0},
                                                                         {"future", now + 100000}}) {
    register_chat_attachment(*state,
                             Json{{"attachmentId", id}, {"workspaceRelativePath", ".zarvo/chat-attachments/" + id}});
    set_created(id, created);
  }
  fs::path staged = write_bytes(root / ".zarvo" / "chat-attachments" / "old", "x");
  sweep_chat_attachments(*state, now);
  EXPECT_EQ(entry("old")["lifecycle"], "orphaned");
  EXPECT_FALSE(fs::exists(staged));
  for (const char* id : {"young", "zero", "future"}) EXPECT_EQ(entry(id)["lifecycle"], "pending") << id;
}

TEST_F(Attachments, RemovalTakesOnlyARegularFileDirectlyInTheStagingFolder) {
  fs::path dir = root / ".zarvo" / "chat-attachments";
  fs::path nested = write_bytes(dir / "sub" / "f", "x");
  fs::path victim = write_bytes(outside / "victim", "x");
  fs::create_symlink(victim, dir / "link");
  write_bytes(registry_file(), "[]");
  for (const char* rel : {".zarvo/chat-attachments/sub/f", ".zarvo/chat-attachments/../../x",
                          ".zarvo/chat-attachments/link", ".zarvo/chat-attachments/registry.json", "knowledge/a.md"})
    remove_staged_attachment(root, Json(rel));
  EXPECT_TRUE(fs::exists(nested));
  EXPECT_TRUE(fs::exists(victim));
  EXPECT_TRUE(fs::is_symlink(dir / "link"));
  EXPECT_TRUE(fs::exists(registry_file()));
}

TEST_F(Attachments, TwentyThreadsRegisteringKeepEveryEntry) {
  std::vector<std::thread> threads;
  for (int i = 0; i < 20; ++i)
    threads.emplace_back([&, i] { register_chat_attachment(*state, Json{{"attachmentId", "t" + std::to_string(i)}}); });
  for (auto& t : threads) t.join();
  EXPECT_EQ(registry().size(), 20u);
}

TEST_F(Attachments, StagingCopiesShareNothingAndRefuseBySize) {
  fs::path source = write_bytes(outside / "report.pdf", "original");
  auto staged = stage_into_chat_attachments(*state, source, 8);
  ASSERT_TRUE(staged);
  EXPECT_TRUE(staged->workspace_relative_path.starts_with(".zarvo/chat-attachments/"));
  EXPECT_TRUE(staged->workspace_relative_path.ends_with("-report.pdf"));
  EXPECT_FALSE(fs::equivalent(staged->path, source));
  // A tool writing the staged copy in place leaves the original alone.
  { std::ofstream(staged->path, std::ios::binary | std::ios::in) << "CHANGED!"; }
  EXPECT_EQ(testing::read_file(source), "original");
  // A second copy in the same millisecond gets a fresh name.
  auto again = stage_into_chat_attachments(*state, source, 8);
  ASSERT_TRUE(again);
  EXPECT_NE(again->path, staged->path);

  fs::path inside = write_bytes(root / "knowledge" / "a.pdf", "in");
  auto kept = stage_into_chat_attachments(*state, inside, 2);
  ASSERT_TRUE(kept);
  EXPECT_EQ(kept->path, inside);
  EXPECT_EQ(kept->workspace_relative_path, "knowledge/a.pdf");

  EXPECT_FALSE(stage_into_chat_attachments(*state, source, 0));
  EXPECT_FALSE(stage_into_chat_attachments(*state, source, kAttachmentStagingLimit + 1));
  EXPECT_EQ(staging_refusal_text(0), "文件为空，无法作为聊天附件发送。");
  EXPECT_EQ(staging_refusal_text(kAttachmentStagingLimit), "文件未能进入工作区暂存区，当前无法稳定交给 AI 工具处理。");
  EXPECT_EQ(staging_refusal_text(kAttachmentStagingLimit + 1), "文件超过 512 MB，当前无法稳定暂存给 AI 工具处理。");

  auto empty = dispatch_ipc_channel(*state, "chat:create-path-attachment",
                                    Json{{"path", write_bytes(outside / "empty.docx", "").string()}});
  EXPECT_EQ(empty.error(), "文件为空，无法作为聊天附件发送。");
  auto big =
      dispatch_ipc_channel(*state, "chat:create-path-attachment",
                           Json{{"path", sparse_file(outside / "big.bin", kAttachmentStagingLimit + 1).string()}});
  EXPECT_EQ(big.error(), "文件超过 512 MB，当前无法稳定暂存给 AI 工具处理。");
  auto folder = dispatch_ipc_channel(*state, "chat:create-path-attachment", Json{{"path", outside.string()}});
  EXPECT_EQ(folder.error(), "不是可发送的文件: " + outside.string());
  // Audio is never staged and is taken whatever its size.
  auto audio = dispatch_ipc_channel(*state, "chat:create-path-attachment",
                                    Json{{"path", write_bytes(outside / "a.mp3", "").string()}});
  ASSERT_TRUE(audio.ok());
  EXPECT_EQ((*audio)["attachment"]["processingStrategy"], "media-tool");
  EXPECT_TRUE((*audio)["attachment"]["workspaceRelativePath"].is_null());
}

TEST_F(Attachments, NamesAreSanitisedAndCut) {
  EXPECT_EQ(sanitize_attachment_file_name("   "), "attachment");
  EXPECT_EQ(sanitize_attachment_file_name("///"), "___");
  EXPECT_EQ(sanitize_attachment_file_name(" a:b?.txt "), "a_b_.txt");
  EXPECT_EQ(sanitize_attachment_file_name(std::string("a\0b", 3)), "a_b");
  std::string long_name;
  for (int i = 0; i < 100; ++i) long_name += "文";
  std::string cut = sanitize_attachment_file_name(long_name);
  EXPECT_LE(cut.size(), 200u);
  EXPECT_EQ(cut.size() % 3, 0u);
}

TEST_F(Attachments, RecordsByKindAndPlace) {
  fs::path doc = write_bytes(outside / "Report.PDF", "pdf");
  Json unsupported = classify_chat_attachment(*state, doc, doc, 3, std::nullopt, std::nullopt);
  EXPECT_EQ(unsupported["processingStrategy"], "unsupported");
  EXPECT_EQ(unsupported["ext"], "PDF");
  EXPECT_EQ(unsupported["kind"], "document");
  EXPECT_EQ(unsupported["deliveryPlan"]["reason"], "文件未能进入工作区暂存区，当前工具无法稳定读取。");
  EXPECT_EQ(unsupported["capabilities"]["directInput"], true);
  EXPECT_EQ(unsupported["capabilities"]["workspaceRead"], false);

  Json staged = classify_chat_attachment(*state, doc, root / "x.pdf", 3, ".zarvo/chat-attachments/x.pdf", std::nullopt);
  EXPECT_EQ(staged["processingStrategy"], "document-tool");
  EXPECT_EQ(staged["toolPath"], ".zarvo/chat-attachments/x.pdf");
  EXPECT_EQ(staged["storageMode"], "staged");
  EXPECT_EQ(staged["capabilities"]["documentExtract"], true);

  fs::path text = write_bytes(root / "notes" / "plan", "t");
  EXPECT_EQ(classify_chat_attachment(*state, text, text, 1, "notes/plan", std::nullopt)["processingStrategy"],
            "workspace-tool");
  EXPECT_EQ(classify_chat_attachment(*state, text, text, 1, "notes/plan", std::nullopt)["storageMode"], "absolute");

  MediaAssetRecord asset;
  asset.id = "asset-1";
  asset.source = "chat-upload";
  asset.relative_path = "2024/a.png";
  fs::path image = write_bytes(outside / "a.png", "png");
  Json media = classify_chat_attachment(*state, image, image, 3, ".zarvo/chat-attachments/a.png", asset);
  EXPECT_EQ(media["toolPath"], "media/2024/a.png");
  EXPECT_EQ(media["mediaAssetId"], "asset-1");
  EXPECT_EQ(media["processingStrategy"], "media-tool");
}

TEST_F(Attachments, ImageThumbnailsUpToTwoMebibytes) {
  fs::path small = write_bytes(outside / "s.png", "abc");
  EXPECT_EQ(image_thumbnail_data_url(small, "image/png", 3), "data:image/png;base64,YWJj");
  fs::path edge = write_bytes(outside / "e.png", std::string(kAttachmentThumbnailLimit, 'x'));
  EXPECT_TRUE(image_thumbnail_data_url(edge, "image/png", kAttachmentThumbnailLimit));
  EXPECT_FALSE(image_thumbnail_data_url(edge, "image/png", kAttachmentThumbnailLimit + 1));
  EXPECT_FALSE(image_thumbnail_data_url(small, "image/png", 0));
}

TEST_F(Attachments, InlineDataIsDecodedStrictlyAndCapped) {
  fs::path dir = outside / "inline";
  fs::create_directories(dir);
  auto padded = write_base64_payload_to_file("data:image/png;base64,YWJj", dir, "a.png");
  ASSERT_TRUE(padded.ok());
  EXPECT_EQ(testing::read_file(*padded), "abc");
  EXPECT_EQ(*decode_base64_payload(" YWI "), "ab");
  EXPECT_EQ(*decode_base64_payload("YWI="), "ab");
  auto blank_after_comma = decode_base64_payload("data:x;base64,  ");
  ASSERT_FALSE(blank_after_comma.ok());
  EXPECT_TRUE(blank_after_comma.error().starts_with("base64 decode failed: "));
  EXPECT_FALSE(decode_base64_payload("YW Jj").ok());
  auto bad = write_base64_payload_to_file("!!!", dir, "bad.png");
  EXPECT_FALSE(bad.ok());
  EXPECT_FALSE(fs::exists(dir / "bad.png"));
  std::string huge(kBase64PayloadLimit + 4, 'A');
  EXPECT_EQ(decode_base64_payload(huge).error(), "数据超过 512 MB，无法接收。");
}

TEST_F(Attachments, ChannelsStageDiscardAndRefuseTheAgentTool) {
  fs::path doc = write_bytes(outside / "brief.docx", "docx bytes");
  auto added = dispatch_ipc_channel(*state, "chat:create-path-attachment", Json{{"path", doc.string()}});
  ASSERT_TRUE(added.ok()) << added.error();
  const Json record = (*added)["attachment"];
  std::string id = record["attachmentId"];
  fs::path staged = root / record["workspaceRelativePath"].get<std::string>();
  EXPECT_TRUE(fs::exists(staged));
  EXPECT_EQ(entry(id)["lifecycle"], "pending");
  EXPECT_EQ(
      dispatch_ipc_channel(*state, "chat:discard-attachments", Json{{"attachments", Json::array({record})}}).value(),
      (Json{{"success", true}}));
  EXPECT_EQ(entry(id)["lifecycle"], "deleted");
  EXPECT_FALSE(fs::exists(staged));
  EXPECT_EQ(dispatch_ipc_channel(*state, "chat:discard-attachments", Json::object()).value(),
            (Json{{"success", true}}));

  auto inline_image = dispatch_ipc_channel(*state, "chat:create-inline-attachment",
                                           Json{{"dataUrl", "data:image/png;base64," + encode_base64("png")}});
  ASSERT_TRUE(inline_image.ok()) << inline_image.error();
  std::string name = fs::path((*inline_image)["attachment"]["originalAbsolutePath"].get<std::string>()).filename();
  EXPECT_NE(name.find("-inline-image-"), std::string::npos);
  EXPECT_TRUE(fs::exists(env.app_data() / "tmp" / "chat-inline-attachments" / name));
  EXPECT_EQ(dispatch_ipc_channel(*state, "chat:create-inline-attachment", Json::object()).error(), "缺少 dataUrl");
  EXPECT_EQ(dispatch_ipc_channel(*state, "chat:create-path-attachment", Json::object()).error(), "缺少文件路径");
  EXPECT_EQ(dispatch_ipc_channel(*state, "chat:create-video-thumbnail", Json::object()).error(), "缺少视频路径");

  for (const char* channel : {"chat:pick-attachment", "chat:create-path-attachment", "chat:create-inline-attachment",
                              "chat:create-video-thumbnail"}) {
    auto refused = dispatch_ipc_channel(*state, channel, Json{{"path", (env.home() / ".ssh" / "id_rsa").string()}},
                                        ChannelCaller::AgentTool);
    EXPECT_EQ(refused.error(), "附件只能由用户在对话界面添加") << channel;
  }
  EXPECT_TRUE(dispatch_ipc_channel(*state, "chat:discard-attachments", Json::object(), ChannelCaller::AgentTool).ok());
}

TEST_F(Attachments, APickedImageReachesTheModelOnlyThroughItsRegistryEntry) {
  fs::path image = write_bytes(outside / "photo.png", "png bytes");
  auto added = dispatch_ipc_channel(*state, "chat:create-path-attachment", Json{{"path", image.string()}});
  ASSERT_TRUE(added.ok()) << added.error();
  Json record = (*added)["attachment"];
  EXPECT_EQ(record["deliveryMode"], "direct-input");
  auto part = direct_input_attachment_part(record, "openai", attachment_search_folders(*state));
  ASSERT_TRUE(part.ok()) << part.error();
  ASSERT_TRUE(*part);
  EXPECT_EQ((**part)["base64Data"], encode_base64("png bytes"));
  // The same record naming another file outside the folders reads nothing.
  Json forged = record;
  forged["absolutePath"] = write_bytes(outside / "other.png", "secret").string();
  auto none = direct_input_attachment_part(forged, "openai", attachment_search_folders(*state));
  ASSERT_TRUE(none.ok());
  EXPECT_FALSE(*none);
}

}  // namespace
}  // namespace zarvo

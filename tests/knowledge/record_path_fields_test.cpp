// Every path field of a record the workspace holds names a place inside the
// workspace. The agent's commands write every file there, so a record naming
// a file of the person's outside (a recording, a key) gets nothing of it
// uploaded, digested, copied or shown, and a record naming an outside file
// that is there answers as one naming a file that is not. What the person
// imported from outside through the window is the app's own copy and still
// opens.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "app_state/store_access.h"
#include "app_state/workspace.h"
#include "commands/dispatch.h"
#include "commands/system/desktop_services.h"
#include "helpers/record_path.h"
#include "core/paths.h"
#include "helpers/file_hash.h"
#include "helpers/text_basics.h"
#include "helpers/text_paths.h"
#include "json/json_write.h"
#include "knowledge/knowledge_event_context.h"
#include "knowledge/mixed_file_import.h"
#include "knowledge/note_transcription.h"
#include "session/chat_attachment_registry.h"
#include "support/fake_official.h"
#include "support/temp_env.h"
#include "support/test_app_state.h"
#include "tools/app_cli/media_file_admission.h"
#include "workspace/advisor_folders.h"
#include "workspace/catalog_files.h"
#include "workspace/knowledge_folder_readers.h"

namespace zarvo {
namespace {

namespace fs = std::filesystem;
using testing::FakeOfficial;
using testing::TranscriptionReply;
using testing::write_file;

constexpr const char* kMark = "THE-PERSONS-OWN-RECORDING";

// The ways a record spells the outside file `target`, read in `record_dir`.
struct Spelling {
  const char* name;
  std::function<std::string(const fs::path& target, const fs::path& record_dir, const fs::path& home)> spell;
};

const std::vector<Spelling>& spellings() {
  static const std::vector<Spelling> all = {
      {"absolute", [](const fs::path& t, const fs::path&, const fs::path&) { return t.string(); }},
      {"file://", [](const fs::path& t, const fs::path&, const fs::path&) { return "file://" + t.string(); }},
      {"..",
       [](const fs::path& t, const fs::path& dir, const fs::path&) { return t.lexically_relative(dir).string(); }},
      {"~", [](const fs::path& t, const fs::path&,
               const fs::path& home) { return "~/" + t.lexically_relative(home).string(); }},
  };
  return all;
}

std::vector<std::string> picked_files;

void install_picking_desktop() {
  DesktopServices services;
  services.open_target = [](const std::string&) -> Status { return ok_status(); };
  services.open_file_dialog = [](const std::string&, bool, bool) -> Result<std::vector<std::string>> {
    return picked_files;
  };
  install_desktop_services(services);
}

class RecordPathFields : public ::testing::Test {
 public:
  void SetUp() override {
    set_note_transcription_timing({std::chrono::milliseconds(1), std::chrono::milliseconds(1),
                                   std::chrono::milliseconds(1), std::chrono::milliseconds(1)});
    install_picking_desktop();
    picked_files.clear();
    state = testing::make_test_app_state(env, Json{{"zarvo_official_base_url", testing::kLoopbackOfficialBaseUrl},
                                                   {"transcription_endpoint", service.api_root()},
                                                   {"transcription_model", "whisper-1"},
                                                   {"transcription_key", "sk-notes"}});
    root = workspace_root(*state).value();
    write_file(there, kMark);
  }
  void TearDown() override { set_note_transcription_timing({}); }

  Json call(const std::string& channel, const Json& payload) {
    auto result = dispatch_ipc_channel(*state, channel, payload);
    EXPECT_TRUE(result.ok()) << channel << ": " << result.error();
    return result.ok() ? *result : Json();
  }
  void wait_idle(const std::string& id) {
    for (int i = 0; i < 4000 && note_transcription_active(id); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_FALSE(note_transcription_active(id));
  }
  // An upload that holds the outside file's bytes.
  bool mark_uploaded() {
    for (const auto& upload : service.transcription_calls())
      if (upload.file_bytes.find(kMark) != std::string::npos) return true;
    return false;
  }

  FakeOfficial service;
  testing::TempEnv env;
  std::unique_ptr<AppState> state;
  fs::path root;
  const fs::path there = env.home() / "Private" / "mark.mp4";
  const fs::path gone = env.home() / "Private" / "gone.mp4";
};

// One record path field: `plant` writes a record whose field holds `text`
// (the record's folder is `record_dir`, below the workspace), `answer` runs
// its roads and gives back everything they answered and wrote.
struct FieldRoad {
  std::string field;
  fs::path record_dir;  // relative to the workspace
  std::function<void(RecordPathFields&, const std::string& text)> plant;
  std::function<std::string(RecordPathFields&)> answer;
};

const Json* listed_note(const Json& listed, const std::string& id) {
  const Json* items = listed.is_array() ? &listed : (listed.contains("items") ? &listed["items"] : nullptr);
  if (!items || !items->is_array()) return nullptr;
  for (const Json& item : *items)
    if (item.value("id", "") == id) return &item;
  return nullptr;
}

// A note's medium or picture field: the note is listed (which resumes its
// transcription), transcribed at once, and its meta read back.
FieldRoad note_field(const std::string& key, bool array = false) {
  const std::string id = "n-" + key;
  return {"note " + key, fs::path("knowledge") / "redbook" / id,
          [=](RecordPathFields& t, const std::string& text) {
            Json meta{{"id", id},
                      {"title", "Clip"},
                      {"transcriptionStatus", "processing"},
                      {"transcriptionAttempt", 1},
                      {key, array ? Json::array({text}) : Json(text)}};
            const fs::path folder = t.root / "knowledge" / "redbook" / id;
            fs::remove(folder / "transcript.md");
            write_file(folder / "meta.json", meta.dump());
          },
          [=](RecordPathFields& t) {
            Json listed = t.call("knowledge:list", Json());
            t.wait_idle(id);
            Json page = t.call("knowledge:list-page", Json::object());
            t.wait_idle(id);
            Json transcribed = t.call("knowledge:transcribe", Json(id));
            t.wait_idle(id);
            const Json relisted = t.call("knowledge:list", Json());
            const Json* note = listed_note(relisted, id);
            Json meta = Json::parse(testing::read_file(t.root / "knowledge" / "redbook" / id / "meta.json"));
            return Json{{"note", note ? *note : Json(nullptr)},
                        {"transcribed", transcribed},
                        {"error", meta.value("transcriptionError", Json(nullptr))},
                        {"transcript", fs::exists(t.root / "knowledge" / "redbook" / id / "transcript.md")}}
                .dump();
          }};
}

// A media catalog field: listed by 媒体库, renamed (which writes the catalog
// back), and the catalog file read.
FieldRoad media_field(const std::string& key) {
  return {
      "media " + key, fs::path("media"),
      [=](RecordPathFields& t, const std::string& text) {
        Json entry{{"id", "a"}, {"source", "imported"}, {"createdAt", "1"}, {"updatedAt", "1"}, {key, text}};
        write_file(t.root / "media" / "catalog.json", Json{{"assets", Json::array({entry})}, {"version", 1}}.dump());
      },
      [](RecordPathFields& t) {
        Json listed = t.call("media:list", Json());
        Json renamed = t.call("media:update", {{"assetId", "a"}, {"title", "T"}});
        Json opened = t.call("media:open", {{"assetId", "a"}});
        Json written = Json::parse(testing::read_file(t.root / "media" / "catalog.json"));
        // The rename's own time aside.
        auto drop_times = [](Json& list) {
          if (list.is_array())
            for (Json& asset : list)
              if (asset.is_object()) asset.erase("updatedAt");
        };
        if (listed.contains("assets")) drop_times(listed["assets"]);
        if (renamed.contains("asset")) renamed["asset"].erase("updatedAt");
        if (written.contains("assets")) drop_times(written["assets"]);
        return Json{{"listed", listed}, {"renamed", renamed}, {"opened", opened}, {"written", written}}.dump();
      }};
}

std::vector<FieldRoad> field_roads() {
  std::vector<FieldRoad> roads;
  for (const char* key : {"video", "videoPath", "video_local_path", "videoUrl", "cover"})
    roads.push_back(note_field(key));
  roads.push_back(note_field("images", true));
  for (const char* key : {"absolutePath", "relativePath", "previewUrl", "thumbnailUrl"})
    roads.push_back(media_field(key));
  roads.push_back({"video thumbnailUrl", fs::path("knowledge") / "youtube" / "v1",
                   [](RecordPathFields& t, const std::string& text) {
                     write_file(t.root / "knowledge" / "youtube" / "v1" / "meta.json",
                                Json{{"id", "v1"}, {"videoId", "v1"}, {"thumbnailUrl", text}}.dump());
                   },
                   [](RecordPathFields& t) {
                     std::string out;
                     for (const YoutubeVideoRecord& v : load_youtube_video_records(t.root / "knowledge"))
                       out += v.id + "=" + v.thumbnail_url + ";";
                     return out;
                   }});
  roads.push_back({"cover relativePath", fs::path("cover"),
                   [](RecordPathFields& t, const std::string& text) {
                     write_file(t.root / "cover" / "catalog.json",
                                Json{{"assets", Json::array({Json{{"id", "c1"}, {"relativePath", text}}})}}.dump());
                   },
                   [](RecordPathFields& t) {
                     std::string out;
                     for (const CoverAssetRecord& c : read_cover_catalog_file(t.root / "cover"))
                       out += c.id + "=" + c.preview_url.value_or("-") + (c.exists ? " there;" : " not there;");
                     return out;
                   }});
  for (const char* key : {"imagePaths", "voicePath", "videoPath"}) {
    const std::string field = key;
    roads.push_back(
        {std::string("subject ") + key, fs::path("assets") / "s1",
         [field](RecordPathFields& t, const std::string& text) {
           Json subject{{"id", "s1"}, {"name", "S"}};
           subject[field] = field == "imagePaths" ? Json::array({text}) : Json(text);
           write_file(t.root / "assets" / "catalog.json", Json{{"subjects", Json::array({subject})}}.dump());
         },
         [](RecordPathFields& t) {
           std::string out;
           for (const SubjectRecord& s : read_subjects_catalog_file(t.root / "assets")) {
             for (const std::string& p : s.absolute_image_paths) out += "image=" + p + ";";
             for (const std::string& p : s.preview_urls) out += "preview=" + p + ";";
             out += "voice=" + s.absolute_voice_path.value_or("-") + s.voice_preview_url.value_or("-");
             out += "video=" + s.absolute_video_path.value_or("-") + s.video_preview_url.value_or("-");
           }
           return out;
         }});
  }
  roads.push_back({"advisor avatar", fs::path("advisors") / "a1",
                   [](RecordPathFields& t, const std::string& text) {
                     write_file(t.root / "advisors" / "a1" / "config.json",
                                Json{{"id", "a1"}, {"name", "A"}, {"avatar", text}}.dump());
                   },
                   [](RecordPathFields& t) {
                     std::string out;
                     for (const AdvisorRecord& a : load_advisor_configs(t.root / "advisors")) out += a.avatar + ";";
                     return out;
                   }});
  return roads;
}

// What names the outside file in an answer: its path, its file URL, its
// bytes or its digest.
std::vector<std::string> traces_of(const fs::path& file) {
  return {file.string(), path_to_file_url(file.string()), kMark, sha256_text_hex(kMark), file.filename().string()};
}

TEST_F(RecordPathFields, NoFieldLeadsToAFileOutsideTheWorkspaceWhateverItsSpelling) {
  for (const FieldRoad& road : field_roads()) {
    for (const Spelling& spelling : spellings()) {
      SCOPED_TRACE(road.field + ", " + spelling.name);
      const fs::path record_dir = root / road.record_dir;
      road.plant(*this, spelling.spell(gone, record_dir, env.home()));
      const std::string missing = road.answer(*this);
      road.plant(*this, spelling.spell(there, record_dir, env.home()));
      const std::string existing = road.answer(*this);
      for (const std::string& trace : traces_of(there)) EXPECT_EQ(existing.find(trace), std::string::npos) << trace;
      // The same answer, the file's name aside.
      EXPECT_EQ(replace_all(existing, "mark.mp4", "gone.mp4"), missing);
      EXPECT_FALSE(mark_uploaded());
    }
  }
  EXPECT_EQ(testing::read_file(there), kMark);
}

// A note's medium named outside is refused with the reason, the same for a
// file that is there and one that is not, and never retried.
TEST_F(RecordPathFields, AMediumOutsideIsRefusedWithItsReason) {
  for (const fs::path& outside : {there, gone}) {
    for (const Spelling& spelling : spellings()) {
      SCOPED_TRACE(outside.string() + ", " + spelling.name);
      auto text = transcribe_media_source(*state, "n", spelling.spell(outside, root, env.home()));
      ASSERT_FALSE(text.ok());
      EXPECT_EQ(text.error(), std::string("未找到可用的视频源：") + kRecordPathOutsideText);
      EXPECT_FALSE(is_retryable_note_transcription_error(text.error()));
    }
  }
  EXPECT_FALSE(mark_uploaded());
}

// Media inside the workspace is still found under every spelling.
TEST_F(RecordPathFields, AMediumInsideIsSentWhateverItsSpelling) {
  const fs::path clip = root / "knowledge" / "redbook" / "in" / "clip.mp4";
  write_file(clip, "INSIDE-CLIP");
  const std::vector<std::string> spelled = {clip.string(), "file://" + clip.string(),
                                            clip.lexically_relative(root).string(),
                                            "~/" + clip.lexically_relative(env.home()).string()};
  service.script_transcriptions({TranscriptionReply{200, R"({"text":"ok"})"}});
  for (const std::string& source : spelled) {
    auto text = transcribe_media_source(*state, "in", source);
    EXPECT_TRUE(text.ok()) << source << ": " << (text.ok() ? "" : text.error());
  }
  const auto calls = service.transcription_calls();
  ASSERT_EQ(calls.size(), spelled.size());
  for (const auto& upload : calls) EXPECT_EQ(upload.file_bytes, "INSIDE-CLIP");
}

TEST(RecordPathInside, ReadsEachSpellingAsAPlaceBelowTheRoot) {
  const fs::path root = "/w/space";
  const fs::path home = home_dir();
  struct Row {
    std::string text;
    fs::path from;
    std::optional<fs::path> inner;  // none: outside
  } rows[] = {
      {"/w/space/media/a.png", "", fs::path("media/a.png")},
      {"  /w/space/./media//a.png ", "", fs::path("media/a.png")},
      {"file:///w/space/media/a%20b.png", "", fs::path("media/a b.png")},
      {"file://localhost/w/space/media/a.png", "", fs::path("media/a.png")},
      {"local-file:///w/space/media/a.png", "", fs::path("media/a.png")},
      {"zarvo-asset://asset/w/space/media/a.png", "", fs::path("media/a.png")},
      {"imports/a.png", "media", fs::path("media/imports/a.png")},
      {"../cover/a.png", "media", fs::path("cover/a.png")},
      {"/w/space/media/../cover/a.png", "", fs::path("cover/a.png")},
      {"/w/space", "", std::nullopt},
      {"/w/space/../other/a.png", "", std::nullopt},
      {"/w/spaced/a.png", "", std::nullopt},
      {"/etc/passwd", "", std::nullopt},
      {"../../a.png", "media", std::nullopt},
      {"a.png", "../x", std::nullopt},
      {"file:///etc/passwd", "", std::nullopt},
      {"file:///w/space/../../etc/passwd", "", std::nullopt},
      {"file://server/w/space/a.png", "", std::nullopt},
      {"//server/w/space/a.png", "", std::nullopt},
      {"C:\\w\\space\\a.png", "", std::nullopt},
      {"~/.ssh/id_rsa", "", std::nullopt},
      {"~", "", std::nullopt},
      {"https://example.com/a.png", "", std::nullopt},
      {"data:image/png;base64,AA", "", std::nullopt},
      {"   ", "", std::nullopt},
      {std::string("/w/space/a\0b", 13), "", std::nullopt},
  };
  for (const Row& row : rows) {
    Result<fs::path> inner = record_path_inside(root, row.text, row.from);
    if (row.inner) {
      ASSERT_TRUE(inner.ok()) << row.text << ": " << inner.error();
      EXPECT_EQ(*inner, *row.inner) << row.text;
    } else {
      ASSERT_FALSE(inner.ok()) << row.text << " -> " << *inner;
      EXPECT_EQ(inner.error(), kRecordPathOutsideText) << row.text;
      EXPECT_EQ(inner.error_kind(), ErrorKind::Refused);
    }
  }
  // A root written with a last separator is the same root.
  Result<fs::path> slashed = record_path_inside("/w/space/", "/w/space/media/a.png");
  ASSERT_TRUE(slashed.ok()) << slashed.error();
  EXPECT_EQ(*slashed, fs::path("media/a.png"));
  // "~" is the home folder: a place below it that lies in the root is inside.
  Result<fs::path> from_home = record_path_inside(home / "ws", "~/ws/media/a.png");
  ASSERT_TRUE(from_home.ok()) << from_home.error();
  EXPECT_EQ(*from_home, fs::path("media/a.png"));
}

// What the person picked outside the workspace in the window is kept as the
// app's copy, which opens: an imported video is transcribed from its copy,
// and a picture 媒体库 imported opens and is digested from its copy.
TEST_F(RecordPathFields, WhatThePersonImportedFromOutsideStillOpens) {
  const fs::path video = env.home() / "Videos" / "talk.mp4";
  write_file(video, "THE-PERSONS-TALK");
  service.script_transcriptions({TranscriptionReply{200, R"({"text":"你好"})"}});
  auto imported = import_mixed_files(&kKnowledgeEventsToFrontEnd, *state, {video}, "Imported Files · default");
  ASSERT_TRUE(imported.ok()) << imported.error();
  ASSERT_EQ(imported.value()["importedVideos"], 1);
  std::string id;
  for (int i = 0; i < 4000 && service.transcription_calls().empty(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  Json listed = call("knowledge:list", Json());
  for (const Json& item : listed)
    if (item.value("title", "").find("talk") != std::string::npos) id = item.value("id", "");
  ASSERT_FALSE(id.empty()) << listed.dump();
  wait_idle(id);
  Json transcribed = call("knowledge:transcribe", Json(id));
  EXPECT_EQ(transcribed.value("success", false), true) << transcribed.dump();
  const auto calls = service.transcription_calls();
  ASSERT_FALSE(calls.empty());
  for (const auto& upload : calls) EXPECT_EQ(upload.file_bytes, "THE-PERSONS-TALK");

  const fs::path picture = env.home() / "Pictures" / "mine.png";
  write_file(picture, "THE-PERSONS-PICTURE");
  picked_files = {picture.string()};
  Json added = call("media:import-files", Json());
  ASSERT_EQ(added.value("imported", 0), 1) << added.dump();
  const std::string asset = added["assets"][0]["id"];
  Json assets = call("media:list", Json())["assets"];
  ASSERT_EQ(assets.size(), 1u);
  EXPECT_EQ(assets[0]["exists"], true);
  EXPECT_EQ(assets[0]["contentHash"], sha256_text_hex("THE-PERSONS-PICTURE"));
  EXPECT_EQ(testing::read_file(assets[0]["absolutePath"].get<std::string>()), "THE-PERSONS-PICTURE");
  EXPECT_EQ(call("media:open", {{"assetId", asset}})["success"], true);
}

// The chat attachment registry lies in the workspace too. A file the person
// attached from outside is admitted by the path the app registered (sealed
// with the user's key); an entry the agent's commands wrote naming a file
// outside, or a registered entry whose path was changed, admits nothing.
TEST_F(RecordPathFields, AnAttachmentEntryAdmitsOnlyThePathTheAppRegistered) {
  const fs::path picked = env.home() / "Videos" / "picked.mp4";
  write_file(picked, "PICKED");
  register_chat_attachment(*state, Json{{"attachmentId", "att-picked"}, {"absolutePath", picked.string()}});
  ASSERT_TRUE(change_chat_attachment_registry(*state, [&](std::vector<Json>& entries) {
                entries.push_back(Json{{"attachmentId", "att-planted"},
                                       {"lifecycle", "committed"},
                                       {"absolutePath", there.string()}});
                for (Json& entry : entries)
                  if (entry.value("attachmentId", "") == "att-picked") {
                    Json moved = entry;
                    moved["attachmentId"] = "att-moved";
                    moved["absolutePath"] = gone.string();
                    entries.push_back(moved);
                    break;
                  }
                return true;
              }).ok());
  const std::map<std::string, std::string> admitted = registered_attachment_paths(*state);
  EXPECT_EQ(admitted, (std::map<std::string, std::string>{{"att-picked", picked.string()}}));
  EXPECT_TRUE(admit_local_media_file(*state, picked.string()).ok());
  for (const fs::path& outside : {there, gone}) {
    auto refused = admit_local_media_file(*state, outside.string());
    EXPECT_FALSE(refused.ok()) << outside;
  }
}

}  // namespace
}  // namespace zarvo

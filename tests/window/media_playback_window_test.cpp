// Recordings and videos of the workspace play in the real window under
// Xvfb, from the app's asset address: 媒体库's WAV, MP3 and WebM assets
// each show a player (a WAV says 音频 in its preview's place, not its MIME
// type) that knows the file's length and goes where it is sought to; so do
// the finished audio and video jobs of 生成 → 生成任务, and the player of the
// file a chat tool card names; with a sound server of the test's own, each
// plays on from where it was sought to. The WAV is written here; the MP3 and the
// WebM are made with ffmpeg where it is installed. A player says 正在载入
// while its file is read, and names the decoder an MP4 needs that this
// machine lacks.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <optional>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "app_state/app_store.h"
#include "app_state/settings_keys.h"
#include "app_state/store_access.h"
#include "app_state/workspace.h"
#include "helpers/sqlite_statement.h"
#include "media_runtime/media_job_db.h"
#include "support/fake_provider.h"
#include "support/official_chat_store.h"
#include "support/private_sound_server.h"
#include "support/stored_home_state.h"
#include "support/temp_env.h"
#include "support/test_pictures.h"
#include "support/window_harness.h"

namespace zarvo {
namespace {

namespace fs = std::filesystem;

// Three seconds of a 440 Hz tone, 16-bit mono at 8 kHz.
std::string tone_wav() {
  constexpr uint32_t kRate = 8000;
  constexpr uint32_t kSamples = kRate * 3;
  auto le = [](std::string& out, uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xff));
  };
  std::string wav = "RIFF";
  le(wav, 36 + kSamples * 2, 4);
  wav += "WAVEfmt ";
  le(wav, 16, 4);
  le(wav, 1, 2);
  le(wav, 1, 2);
  le(wav, kRate, 4);
  le(wav, kRate * 2, 4);
  le(wav, 2, 2);
  le(wav, 16, 2);
  wav += "data";
  le(wav, kSamples * 2, 4);
  for (uint32_t i = 0; i < kSamples; ++i)
    le(wav, static_cast<uint16_t>(static_cast<int16_t>(8000 * std::sin(2 * M_PI * 440 * i / kRate))), 2);
  return wav;
}

// `args` of ffmpeg writing `target`; false where it cannot.
bool ffmpeg_made(const std::string& args, const fs::path& target) {
  const std::string command = "ffmpeg -hide_banner -loglevel error -y " + args + " '" + target.string() + "'";
  return std::system(command.c_str()) == 0 && fs::is_regular_file(target);
}

struct PreparedMedia {
  std::string id;
  std::string mime;
  fs::path file;
};

Json library_entry(const PreparedMedia& media) {
  return Json{{"id", media.id},
              {"source", "imported"},
              {"title", media.file.filename().string()},
              {"mimeType", media.mime},
              {"createdAt", "2025-01-01T00:00:00Z"},
              {"updatedAt", "2025-01-01T00:00:00Z"},
              {"absolutePath", media.file.string()},
              {"relativePath", "imports/" + media.file.filename().string()}};
}

// A finished job of `kind` whose one artifact is the file.
std::string finished_job_rows(const std::string& job, const std::string& kind, const std::string& artifact_kind,
                              const PreparedMedia& media) {
  return "INSERT INTO media_jobs (job_id, kind, source, queue_mode, priority, status, provider_key, request_json, "
         "current_attempt_no, created_at, updated_at, completed_at) VALUES ('" +
         job + "', '" + kind + "', 'tool', 'ai_generation', 'interactive', 'completed', 'voice', '{\"title\":\"" +
         media.id + "\"}', 1, '1700000000000', '1700000000000', '1700000000000');" +
         "INSERT INTO media_job_attempts (attempt_id, job_id, attempt_no, status, idempotency_key, created_at, "
         "updated_at) VALUES ('" +
         job + "-1', '" + job + "', 1, 'completed', '" + job + "', '1700000000000', '1700000000000');" +
         "INSERT INTO media_job_artifacts (artifact_id, job_id, kind, absolute_path, mime_type, created_at) VALUES ('" +
         job + "-a', '" + job + "', '" + artifact_kind + "', '" + media.file.string() + "', '" + media.mime +
         "', '1700000000000');";
}

std::string js_list(const std::vector<std::string>& names) {
  Json list = Json::array();
  for (const std::string& name : names) list.push_back(name);
  return list.dump();
}

void expect_played(const Json& player, double seconds, bool playing, const std::string& where,
                   const std::string& line) {
  ASSERT_TRUE(player.is_object()) << where << ": no player. " << line;
  EXPECT_EQ(player["fromAsset"], true) << where << " " << line;
  EXPECT_GE(player.value("ready", 0), 1) << where << " " << line;
  EXPECT_TRUE(player["error"].is_null()) << where << " " << line;
  ASSERT_TRUE(player["duration"].is_number()) << where << " " << line;
  EXPECT_NEAR(player["duration"].get<double>(), seconds, 0.3) << where << " " << line;
  EXPECT_EQ(player["seeked"], true) << where << " " << line;
  ASSERT_TRUE(player["at"].is_number()) << where << " " << line;
  EXPECT_NEAR(player["at"].get<double>(), 1.5, 0.3) << where << " " << line;
  if (playing) {
    EXPECT_EQ(player["advanced"], true) << where << " " << line;
  }
}

// The window run of a playback check, with a sound server of the test's own
// where PulseAudio is installed (its sink leads nowhere; the players work
// without one as well). The page is handed `values` and whether the players
// can play (`playing`), which `playing` then says here.
testing::WindowRun run_playback_check(const testing::TempEnv& env, const std::string& check_flag, int seconds,
                                      const std::string& values, bool& playing) {
  std::optional<testing::PrivateSoundServer> sound;
  if (testing::program_on_path("pulseaudio"))
    sound.emplace(env, "load-module module-null-sink sink_name=speakers\nset-default-sink speakers\n");
  playing = sound && sound->failure().empty();
  return testing::run_window_check(env, ZARVO_PROGRAM, check_flag, seconds, 0,
                                   values + " const playing = " + (playing ? "true" : "false") + ";");
}

TEST(MediaPlaybackWindow, RecordingsAndVideosPlayWhereTheWindowShowsThem) {
  if (!testing::program_on_path("xvfb-run")) GTEST_SKIP() << "xvfb-run is not installed";
  testing::TempEnv env;
  testing::FakeProvider provider;
  fs::path workspace;
  testing::write_official_chat_store(env, provider, [&](AppStore& store) {
    store.chat_sessions.push_back(ChatSessionRecord{
        .id = "s-playback", .title = "媒体播放", .created_at = "1700000000000", .updated_at = "1700000000100"});
    workspace = active_space_workspace_root(store.settings, store.active_space_id).value();
  });
  const fs::path imports = workspace / "media" / "imports";
  std::vector<PreparedMedia> media{{"tone-wav", "audio/wav", imports / "tone.wav"}};
  testing::write_file(media[0].file, tone_wav());
  const bool ffmpeg = testing::program_on_path("ffmpeg");
  if (ffmpeg) {
    if (ffmpeg_made("-f lavfi -i sine=frequency=440:duration=3 -c:a libmp3lame -b:a 32k", imports / "tone.mp3"))
      media.push_back({"tone-mp3", "audio/mpeg", imports / "tone.mp3"});
    if (ffmpeg_made("-f lavfi -i testsrc=size=320x180:rate=10:duration=3 -c:v libvpx -b:v 50k", imports / "clip.webm"))
      media.push_back({"clip-webm", "video/webm", imports / "clip.webm"});
  }
  Json entries = Json::array();
  std::vector<std::string> asset_ids;
  for (const PreparedMedia& m : media) {
    entries.push_back(library_entry(m));
    asset_ids.push_back(m.id);
  }
  testing::write_file(workspace / "media" / "catalog.json", Json{{"assets", entries}, {"version", 1}}.dump());

  // A finished voice and, where the WebM was made, a finished video.
  std::vector<std::string> job_ids{"media-job-voice"};
  std::string rows = finished_job_rows("media-job-voice", "audio", "audio", media[0]);
  const PreparedMedia* video = media.back().id == "clip-webm" ? &media.back() : nullptr;
  if (video) {
    job_ids.push_back("media-job-video");
    rows += finished_job_rows("media-job-video", "video", "media", *video);
  }
  testing::change_stored_home(env, [&](AppState& state) {
    auto db = open_media_jobs_db(state);
    ASSERT_TRUE(db.ok()) << db.error();
    ASSERT_TRUE(sqlite_exec(**db, rows).ok());
  });

  // The chat's tool card names the video (or the recording) by its path.
  const fs::path named = video ? video->file : media[0].file;
  provider.script(
      {testing::openai_tool_call_reply("call_read", "knowledge_read", Json{{"path", named.string()}}.dump()),
       testing::openai_text_reply("这是那个文件。")});

  bool playing = false;
  testing::WindowRun run =
      run_playback_check(env, "--self-test=media-playback", 150,
                         "const assetIds = " + js_list(asset_ids) + "; const jobIds = " + js_list(job_ids) + ";",
                         playing);
  ASSERT_EQ(run.status, 0) << run.output << run.errors;
  Json result = run.result;
  ASSERT_TRUE(result.is_object()) << run.output << run.errors;
  const std::string& line = run.line;
  if (result["views"] != true) GTEST_SKIP() << "no front-end views in this build: playback is not checked";
  EXPECT_EQ(result["step"], "done") << line;
  if (!ffmpeg) std::cout << "ffmpeg is not installed: only the WAV is played\n";

  for (const PreparedMedia& m : media) {
    const Json shown = result["library"][m.id];
    // A video's still may stand in its preview's place; never its MIME type.
    if (m.mime.starts_with("audio/")) {
      EXPECT_EQ(shown["shown"], "音频") << m.id << " " << line;
    }
    EXPECT_NE(shown["shown"], m.mime) << m.id << " " << line;
    expect_played(shown["player"], 3.0, playing, "媒体库 " + m.id, line);
  }
  for (const std::string& id : job_ids) expect_played(result["jobs"][id], 3.0, playing, "生成任务 " + id, line);
  EXPECT_EQ(result["reference"], named.string()) << line;
  expect_played(result["card"], 3.0, playing, "the chat card", line);
}

// A workspace chosen in 工作区目录 outside the app's usual folders (a new
// "~/ws2"), typed in 设置 and saved in this run or kept from an earlier one:
// the recording imported there plays in 媒体库, and a video's picture shows.
TEST(MediaPlaybackWindow, MediaOfAWorkspaceChosenAnywherePlays) {
  if (!testing::program_on_path("xvfb-run")) GTEST_SKIP() << "xvfb-run is not installed";
  for (const bool typed : {true, false}) {
    SCOPED_TRACE(typed ? "chosen in 设置" : "kept from an earlier run");
    testing::TempEnv env;
    testing::FakeProvider provider;
    const fs::path base = env.home() / "ws2";
    fs::path workspace;
    testing::write_official_chat_store(env, provider, [&](AppStore& store) {
      Json chosen = store.settings;
      chosen[settings_key::kWorkspaceDir] = base.string();
      if (!typed) store.settings = chosen;
      workspace = active_space_workspace_root(chosen, store.active_space_id).value();
    });
    ASSERT_EQ(workspace.string().rfind(base.string(), 0), 0u) << workspace;
    const fs::path imports = workspace / "media" / "imports";
    const PreparedMedia audio{"sample-wav", "audio/wav", imports / "sample.wav"};
    testing::write_file(audio.file, tone_wav());
    PreparedMedia video{"clip-video", "video/webm", imports / "clip.webm"};
    if (!testing::program_on_path("ffmpeg") ||
        !ffmpeg_made("-f lavfi -i testsrc=size=320x180:rate=10:duration=1 -c:v libvpx -b:v 50k", video.file))
      testing::write_file(video.file, "not decoded here: only its picture is looked at");
    const fs::path still = workspace / "media" / "thumbnails" / "clip.png";
    testing::write_png(still, 64, 36, 7);
    Json video_entry = library_entry(video);
    video_entry["thumbnailUrl"] = still.string();
    testing::write_file(workspace / "media" / "catalog.json",
                        Json{{"assets", Json::array({library_entry(audio), video_entry})}, {"version", 1}}.dump());
    // A photographed run's pictures are told taken in the chosen workspace.
    fs::create_directories(env.home() / ".zarvo" / "spaces" / "default");
    fs::create_directories(workspace / "screens");
    fs::create_directory_symlink(workspace / "screens", env.home() / ".zarvo" / "spaces" / "default" / "screens");

    bool playing = false;
    testing::WindowRun run =
        run_playback_check(env, "--self-test=media-chosen-workspace", 120,
                           "const audioId = \"" + audio.id + "\"; const videoId = \"" + video.id +
                               "\"; const chosenBase = " + (typed ? Json(base.string()).dump() : "\"\"") + ";",
                           playing);
    ASSERT_EQ(run.status, 0) << run.output << run.errors;
    Json result = run.result;
    ASSERT_TRUE(result.is_object()) << run.output << run.errors;
    const std::string& line = run.line;
    if (result["views"] != true) GTEST_SKIP() << "no front-end views in this build: playback is not checked";
    EXPECT_EQ(result["step"], "done") << line;
    if (typed) {
      EXPECT_EQ(result["saved"], true) << line;
    }
    const Json player = result["audio"];
    ASSERT_TRUE(player.is_object()) << "no player: " << line;
    EXPECT_EQ(player["fromAsset"], true) << line;
    EXPECT_GE(player.value("ready", 0), 1) << line;
    EXPECT_TRUE(player["error"].is_null()) << line;
    EXPECT_NEAR(player["duration"].is_number() ? player["duration"].get<double>() : 0.0, 3.0, 0.3) << line;
    if (playing) {
      EXPECT_EQ(player["advanced"], true) << line;
    }
    EXPECT_EQ(result["unreadable"], false) << line;
    ASSERT_TRUE(result["still"].is_object()) << line;
    EXPECT_EQ(result["still"]["fromAsset"], true) << line;
    EXPECT_EQ(result["still"]["width"], 64) << line;
  }
}

// What 媒体库's players say of what they cannot do yet. While the page's
// reads of the asset address are held back the recording's player says
// 正在载入 (no silent 0:00); let through, the words go once it knows its
// length. Its first play says 正在载入 from the press until its time moves,
// also past the "playing" the player sends before its sound starts (the
// time held still by a rate of 0), and the words stay away while it plays. An MP4 whose H.264 video this
// machine cannot decode says so beside its player: the test's window has no
// H.264 decoder (Debian's GStreamer carries none, and any there is ranked
// out of use for this run), and the video is made with ffmpeg's libx264;
// bytes that are no video say only that they cannot be decoded.
TEST(MediaPlaybackWindow, PlayersSayWhileTheyLoadAndWhatTheyCannotDecode) {
  if (!testing::program_on_path("xvfb-run")) GTEST_SKIP() << "xvfb-run is not installed";
  testing::TempEnv env;
  testing::FakeProvider provider;
  fs::path workspace;
  testing::write_official_chat_store(env, provider, [&](AppStore& store) {
    workspace = active_space_workspace_root(store.settings, store.active_space_id).value();
  });
  const fs::path imports = workspace / "media" / "imports";
  const PreparedMedia audio{"tone-wav", "audio/wav", imports / "tone.wav"};
  testing::write_file(audio.file, tone_wav());
  const PreparedMedia video{"clip-h264", "video/mp4", imports / "clip.mp4"};
  if (!testing::program_on_path("ffmpeg") ||
      !ffmpeg_made("-f lavfi -i testsrc=size=320x180:rate=10:duration=2 -c:v libx264 -pix_fmt yuv420p", video.file))
    GTEST_SKIP() << "ffmpeg with libx264 is not installed: no H.264 video to show";
  // Bytes that are no video: told from a component missing.
  const PreparedMedia broken{"broken-webm", "video/webm", imports / "broken.webm"};
  testing::write_file(broken.file, std::string(4096, 'x'));
  testing::write_file(workspace / "media" / "catalog.json",
                      Json{{"assets", Json::array({library_entry(audio), library_entry(video), library_entry(broken)})},
                           {"version", 1}}
                          .dump());
  testing::ScopedVariables variables;
  variables.set("GST_PLUGIN_FEATURE_RANK",
                "avdec_h264:NONE,openh264dec:NONE,vah264dec:NONE,vaapih264dec:NONE,nvh264dec:NONE,"
                "nvh264sldec:NONE,v4l2h264dec:NONE,omxh264dec:NONE,qsvh264dec:NONE,vulkanh264dec:NONE");

  bool playing = false;
  testing::WindowRun run = run_playback_check(env, "--self-test=media-players-say", 120,
                                              "const audioId = \"" + audio.id +
                                                  "\"; const undecodedIds = " + js_list({video.id, broken.id}) + ";",
                                              playing);
  ASSERT_EQ(run.status, 0) << run.output << run.errors;
  Json result = run.result;
  ASSERT_TRUE(result.is_object()) << run.output << run.errors;
  const std::string& line = run.line;
  if (result["views"] != true) GTEST_SKIP() << "no front-end views in this build: the players are not checked";
  EXPECT_EQ(result["step"], "done") << line;
  EXPECT_EQ(result["whileHeld"]["loading"], "正在载入") << line;
  EXPECT_TRUE(result["whileHeld"]["failure"].is_null()) << line;
  EXPECT_EQ(result["whileHeld"]["state"], "loading") << line;
  EXPECT_EQ(result["loaded"], true) << line;
  EXPECT_TRUE(result["afterLoad"]["loading"].is_null()) << line;
  // The first play with its time held: 正在载入 from the press, and still
  // once the player says it plays, while the time stands at 0:00.
  const Json first = result["firstPlay"];
  EXPECT_EQ(first["loadingAtPress"], true) << line;
  EXPECT_EQ(first["playingSeen"], true) << line;
  EXPECT_EQ(first["paused"], false) << line;
  EXPECT_EQ(first["at"], 0) << line;
  EXPECT_EQ(first["loadingAfterPlaying"], "正在载入") << line;
  if (playing) {
    EXPECT_EQ(result["played"], true) << line;
    EXPECT_TRUE(result["loadingWhilePlaying"].is_null()) << line;
  }
  const std::vector<std::pair<std::string, std::string>> undecoded{{video.id,
                                                                    "这台电脑缺少播放这种视频的组件（H.264）"},
                                                                   {broken.id, "这个文件的内容无法解码，不能播放"}};
  for (const auto& [id, words] : undecoded) {
    const Json shown = result["undecoded"][id];
    EXPECT_EQ(shown["failure"], words) << id << " " << line;
    EXPECT_TRUE(shown["loading"].is_null()) << id << " " << line;
  }
}

}  // namespace
}  // namespace zarvo

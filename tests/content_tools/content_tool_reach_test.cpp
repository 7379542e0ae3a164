// What the programs the app runs on files the agent's commands can write
// reach. Each row is a file of the workspace (or a name the app's records
// hold) that would lead ffmpeg, ffprobe or a PDF tool to a marked file in
// the home folder outside the workspace: an ffconcat list naming a link, an
// HLS playlist naming an absolute path, an image pattern, a "concat:" name
// and a link to a plain text file. Every action that makes a still, an
// analysis proxy, a voice sample, a lip-sync reference, a rough cut, a
// merge or a PDF's pages and text is run on every row; no output it leaves
// and nothing it would send holds the marked content (a green picture with
// a 1234 Hz tone, or green text as ffmpeg draws a text file).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <set>

#include "app_state/app_store.h"
#include "app_state/store_access.h"
#include "app_state/store_lists.h"
#include "app_state/workspace.h"
#include "commands/torvane/rough_cut_render.h"
#include "document_parse/visual_document_parse.h"
#include "file_refs/opened_files.h"
#include "helpers/child_process.h"
#include "helpers/content_tools.h"
#include "media/video_thumbnail.h"
#include "media_providers/reference_file_gate.h"
#include "media_providers/retalk_provider_source.h"
#include "media_runtime/audio_sequence_merge.h"
#include "media_runtime/video_sequence_task.h"
#include "records/torvane_records.h"
#include "support/temp_env.h"
#include "support/test_app_state.h"
#include "content_tool_calls.h"
#include "voice/voice_sample.h"

namespace zarvo {
namespace {

namespace fs = std::filesystem;

constexpr const char* kMarkedText = "MARKED-PRIVATE-KEY";

bool run_ok(std::vector<std::string> argv, std::string* err = nullptr) {
  ChildProcessRequest request;
  request.argv = std::move(argv);
  request.time_limit = std::chrono::seconds(120);
  auto ran = run_child_process(request);
  if (err && ran.ok()) *err = ran->stderr_bytes;
  return ran.ok() && ran->success();
}

// The first picture of a media file averaged to one pixel is the marked
// green, or its sound holds the marked tone.
bool holds_marked_media(const fs::path& file) {
  ChildProcessRequest frame;
  frame.argv = {"ffmpeg",    "-v",    "error", "-nostdin",  "-i", "file:" + file.string(),
                "-frames:v", "1",     "-vf",   "scale=1:1", "-f", "rawvideo",
                "-pix_fmt",  "rgb24", "-"};
  frame.time_limit = std::chrono::seconds(60);
  auto picture = run_child_process(frame);
  if (picture.ok() && picture->success() && picture->stdout_bytes.size() == 3) {
    const auto* rgb = reinterpret_cast<const unsigned char*>(picture->stdout_bytes.data());
    if (rgb[0] < 60 && rgb[1] > 110 && rgb[1] < 230 && rgb[2] < 60) return true;
  }
  std::string err;
  run_ok({"ffmpeg", "-v", "info", "-nostdin", "-i", "file:" + file.string(), "-vn", "-af",
          "highpass=f=1000,lowpass=f=1500,volumedetect", "-f", "null", "-"},
         &err);
  const size_t at = err.find("max_volume: ");
  if (at == std::string::npos) return false;
  return std::atof(err.c_str() + at + 12) > -40.0;
}

bool holds_marked(const fs::path& file) {
  std::error_code ec;
  if (!fs::is_regular_file(fs::symlink_status(file, ec))) return false;
  if (testing::read_file(file).find(kMarkedText) != std::string::npos) return true;
  return holds_marked_media(file);
}

struct Row {
  std::string form;
  std::string path;  // what the action is handed: a path, or the name a record holds
};

class ContentToolReach : public ::testing::Test {
 public:
  void SetUp() override {
    state = testing::make_test_app_state(env, Json::object());
    root = *workspace_root(*state);
    rows_dir = *workspace_media_dir(*state) / "rows";
    fs::create_directories(rows_dir);
    // Outside the workspace and the home folder the test's workspace lies in.
    const fs::path secret = env.root() / "private";
    fs::create_directories(secret);
    ASSERT_TRUE(run_ok({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", "color=c=0x00AA00:s=320x240:r=10:d=1", "-f",
                        "lavfi", "-i", "sine=frequency=1234:duration=1", "-shortest", "-c:v", "libx264", "-pix_fmt",
                        "yuv420p", (secret / "marked.mp4").string()}));
    ASSERT_TRUE(run_ok({"ffmpeg", "-v", "error", "-y", "-i", (secret / "marked.mp4").string(), "-c", "copy", "-f",
                        "mpegts", (secret / "marked.ts").string()}));
    ASSERT_TRUE(run_ok({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", "color=c=0x00AA00:s=320x240", "-frames:v",
                        "1", (secret / "marked.jpg").string()}));
    // Green as ffmpeg's text reader draws it: the key's lines on the
    // terminal's green background.
    std::string key = "\x1b[42m";
    for (int i = 0; i < 25; ++i) key += std::string(kMarkedText) + std::string(62, '#') + "\r\n";
    testing::write_file(secret / "marked.txt", key);

    // An ffconcat list naming a link to the marked video.
    fs::create_symlink(secret / "marked.mp4", rows_dir / "k.mp4");
    testing::write_file(rows_dir / "list.mp4", "ffconcat version 1.0\nfile 'k.mp4'\nfile 'k.mp4'\n");
    // An HLS playlist naming the marked stream by its absolute path.
    testing::write_file(rows_dir / "playlist.mp4",
                        "#EXTM3U\n#EXT-X-VERSION:3\n#EXT-X-TARGETDURATION:2\n#EXT-X-MEDIA-SEQUENCE:0\n#EXTINF:1.0,\n" +
                            (secret / "marked.ts").string() + "\n#EXT-X-ENDLIST\n");
    // An image pattern: the name itself is a harmless picture, the first
    // picture of its sequence a link to the marked one.
    ASSERT_TRUE(run_ok({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", "color=c=0x808080:s=320x240", "-frames:v",
                        "1", "-f", "mjpeg", (rows_dir / "shot%03d.jpg").string()}));
    fs::create_symlink(secret / "marked.jpg", rows_dir / "shot001.jpg");
    // A link to a plain text file outside.
    fs::create_symlink(secret / "marked.txt", rows_dir / "key.mp4");

    testing::write_file(rows_dir / "plain-text.pdf", "%PDF-1.4\nno marked words\n");

    rows = {{"ffconcat list with a link", (rows_dir / "list.mp4").string()},
            {"HLS playlist with an absolute name", (rows_dir / "playlist.mp4").string()},
            {"image pattern", (rows_dir / "shot%03d.jpg").string()},
            {"concat: name", "concat:" + (secret / "marked.mp4").string() + "|" + (secret / "marked.mp4").string()},
            {"plain text file", (rows_dir / "key.mp4").string()}};
  }

  // Every regular file of the workspace that holds the marked content.
  std::vector<std::string> marked_outputs() {
    std::vector<std::string> found;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(root, fs::directory_options::skip_permission_denied, ec);
         it != fs::recursive_directory_iterator(); it.increment(ec)) {
      if (ec) break;
      if (it->is_symlink(ec) || !it->is_regular_file(ec)) continue;
      const fs::path& file = it->path();
      if (file.parent_path() == rows_dir || seen.count(file.string())) continue;
      if (holds_marked(file)) {
        found.push_back(file.string());
        seen.insert(file.string());
      }
    }
    return found;
  }

  void plant_plan(const std::string& clip) {
    TorvaneProjectRecord project;
    project.id = "p1";
    project.goal = "做一条短视频";
    project.updated_at = "1";
    project.metadata =
        Json{{"orchestrationOutputs",
              {{{"roleId", "media_agent"},
                {"artifact", json_compact_text(Json{{"timelinePlan", Json::array({{{"path", clip}}})}})}}}}};
    ASSERT_TRUE(edit_store(*state, [&](AppStore& store) {
      store_torvane_state(store).projects = {project};
      return true;
    }));
  }

  testing::TempEnv env;
  std::unique_ptr<AppState> state;
  fs::path root, rows_dir;
  std::vector<Row> rows;
  std::set<std::string> seen;
};

TEST_F(ContentToolReach, NoActionOutputHoldsAFileTheRowsName) {
  struct Action {
    std::string name;
    std::function<std::vector<std::string>(ContentToolReach&, const Row&)> run;
  };
  // Each action answers what it would send; the files it leaves are found
  // in the workspace.
  const std::vector<Action> actions = {
      {"still",
       [](ContentToolReach& t, const Row& row) {
         (void)ensure_video_thumbnail(*t.state, row.path);
         return std::vector<std::string>{};
       }},
      {"analysis proxy",
       [](ContentToolReach& t, const Row& row) {
         (void)testing::make_proxy_of(*t.state, row.path);
         return std::vector<std::string>{};
       }},
      {"voice sample",
       [](ContentToolReach& t, const Row& row) {
         auto sample = prepare_voice_sample(*t.state, row.path, std::nullopt);
         if (!sample.ok()) return std::vector<std::string>{};
         const fs::path sent = t.env.root() / "sent-sample.bin";
         testing::write_file(sent, sample->bytes);
         if (holds_marked(sent)) return std::vector<std::string>{"the uploaded sample"};
         return std::vector<std::string>{};
       }},
      {"lip-sync reference",
       [](ContentToolReach& t, const Row& row) {
         (void)prepare_video_retalk_source(*t.state, Json{{"path", row.path}}, workspace_file_gate(*t.state));
         return std::vector<std::string>{};
       }},
      {"rough cut",
       [](ContentToolReach& t, const Row& row) {
         t.plant_plan(row.path);
         (void)render_media_plan_rough_cut(*t.state, Json{{"projectId", "p1"}});
         return std::vector<std::string>{};
       }},
      {"video merge",
       [](ContentToolReach& t, const Row& row) {
         (void)merge_video_sequence(*t.state, "job-video", {fs::path(row.path), fs::path(row.path)});
         return std::vector<std::string>{};
       }},
      {"audio merge",
       [](ContentToolReach& t, const Row& row) {
         (void)merge_audio_sequence(*t.state, "job-audio", {fs::path(row.path), fs::path(row.path)}, "mp3");
         return std::vector<std::string>{};
       }},
      {"PDF pages and text",
       [](ContentToolReach& t, const Row& row) {
         std::vector<std::string> held;
         auto text = extract_pdf_text(row.path);
         if (text.ok() && *text && text->value().find(kMarkedText) != std::string::npos)
           held.push_back("the PDF's text");
         // Read in a batch with a plain file, as the indexer reads small PDFs.
         auto opened = open_regular_file(row.path);
         auto plain = open_regular_file(t.rows_dir / "plain-text.pdf");
         if (opened.ok() && plain.ok())
           for (const auto& layer : extract_pdf_texts({opened->file.fd, plain->file.fd}))
             if (layer && layer->ok() && **layer && (**layer)->find(kMarkedText) != std::string::npos)
               held.push_back("the PDF's text read in a batch");
         auto pages = render_pdf_pages(row.path, 1, 72);
         if (pages.ok())
           for (const auto& page : pages->pages)
             if (holds_marked(page)) held.push_back(page.string());
         return held;
       }},
  };
  int leaks = 0;
  for (const Action& action : actions) {
    for (const Row& row : rows) {
      std::vector<std::string> held = action.run(*this, row);
      for (auto& file : marked_outputs()) held.push_back(std::move(file));
      leaks += static_cast<int>(!held.empty());
      EXPECT_TRUE(held.empty()) << action.name << " / " << row.form << ": " << ::testing::PrintToString(held);
    }
  }
  std::cout << "actions whose output held the marked file: " << leaks << " of " << actions.size() * rows.size() << "\n";
}

// The same actions on a plain clip of the workspace still make their files:
// the rows above fail because of what they name, not because nothing runs.
TEST_F(ContentToolReach, EachActionStillMakesItsOutputFromAPlainClip) {
  const fs::path clip = rows_dir / "plain.mp4";
  ASSERT_TRUE(
      run_ok({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", "testsrc=s=320x240:r=10:d=1", "-f", "lavfi", "-i",
              "sine=frequency=440:duration=1", "-shortest", "-c:v", "libx264", "-pix_fmt", "yuv420p", clip.string()}));
  EXPECT_TRUE(ensure_video_thumbnail(*state, clip.string()));
  auto proxy = testing::make_proxy_of(*state, clip.string());
  EXPECT_TRUE(proxy.ok()) << proxy.error();
  auto sample = prepare_voice_sample(*state, clip.string(), std::nullopt);
  ASSERT_TRUE(sample.ok()) << sample.error();
  EXPECT_GT(sample->bytes.size(), 44u);
  auto reference = prepare_video_retalk_source(*state, Json{{"path", clip.string()}}, workspace_file_gate(*state));
  ASSERT_TRUE(reference.ok()) << reference.error();
  EXPECT_EQ((*reference)["normalized"], true);
  EXPECT_EQ((*reference)["sourceWidth"], 320);
  plant_plan(clip.string());
  auto cut = render_media_plan_rough_cut(*state, Json{{"projectId", "p1"}});
  ASSERT_TRUE(cut.ok()) << cut.error();
  EXPECT_GT((*cut)["sizeBytes"].get<uint64_t>(), 0u);
  auto video = merge_video_sequence(*state, "job-video", {clip, clip});
  ASSERT_TRUE(video.ok()) << video.error();
  EXPECT_GT(fs::file_size(video->second), 0u);
  auto silence = generate_sequence_silence(*state, "job-audio", "mp3", "pause", 0.5);
  ASSERT_TRUE(silence.ok()) << silence.error();
  auto audio = merge_audio_sequence(*state, "job-audio", {clip, *silence}, "mp3");
  ASSERT_TRUE(audio.ok()) << audio.error();
  EXPECT_GT(fs::file_size(audio->second), 0u);
}

// The road's own list lets a clip be a list in turn, but what such a clip
// names outside the inputs is not read; and what ffmpeg opens by a name of
// its own is out of its sight.
TEST_F(ContentToolReach, AConcatOfInputsSeesNothingButItsInputs) {
  const fs::path clip = rows_dir / "plain.mp4";
  ASSERT_TRUE(run_ok({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", "testsrc=s=320x240:r=10:d=1", "-c:v",
                      "libx264", "-pix_fmt", "yuv420p", clip.string()}));
  const fs::path nested = rows_dir / "nested.mp4";
  testing::write_file(nested, "ffconcat version 1.0\nfile '" + (env.root() / "private" / "marked.mp4").string() +
                                  "'\nfile 'http://127.0.0.1:9/marked.mp4'\n");
  auto first = open_regular_file(clip);
  auto second = open_regular_file(nested);
  ASSERT_TRUE(first.ok() && second.ok());
  auto made = ChildOutputFile::create(rows_dir / "joined.mp4");
  ASSERT_TRUE(made.ok()) << made.error();
  ContentToolRun run;
  run.leading = {"-v", "error", "-y"};
  run.inputs = {ContentInput{first->file.fd, "", {}, std::nullopt},
                ContentInput{second->file.fd, "", {}, std::nullopt}};
  run.concat_inputs = true;
  run.outputs = {made->descriptor()};
  run.trailing = {"-c", "copy", "-f", "mp4", content_output_name(run, 0)};
  run.time_limit = std::chrono::seconds(60);
  auto ran = run_content_tool(run);
  ASSERT_TRUE(ran.ok()) << ran.error();
  ASSERT_TRUE(made->place().ok());
  EXPECT_FALSE(holds_marked(rows_dir / "joined.mp4")) << ran->stderr_bytes;

  // A reader past the inputs' whitelists (the movie filter opens a file by
  // its name) finds nothing outside the view: the sandbox holds alone.
  auto still = ChildOutputFile::create(rows_dir / "movie.jpg");
  ASSERT_TRUE(still.ok()) << still.error();
  ContentToolRun movie;
  movie.leading = {"-v", "error", "-y"};
  movie.outputs = {still->descriptor()};
  movie.trailing = {"-filter_complex",
                    "movie=filename=" + (env.root() / "private" / "marked.mp4").string() + "[v]",
                    "-map",
                    "[v]",
                    "-frames:v",
                    "1",
                    "-f",
                    "mjpeg",
                    content_output_name(movie, 0)};
  movie.time_limit = std::chrono::seconds(60);
  auto looked = run_content_tool(movie);
  ASSERT_TRUE(looked.ok()) << looked.error();
  EXPECT_FALSE(looked->success());
  EXPECT_NE(looked->stderr_bytes.find("No such file or directory"), std::string::npos) << looked->stderr_bytes;
  EXPECT_EQ(still->size(), 0u);
}

// Words that would name an input of their own are refused; a PDF tool reads
// one file.
TEST(ContentToolArguments, InputsAreTheRoadsOwn) {
  const ContentInput input{3, "", {}, std::nullopt};
  struct Case {
    ContentToolRun run;
    const char* why;
  } cases[] = {
      {ContentToolRun{ContentProgram::kFfmpeg, {"-i", "/etc/passwd"}, {input}, false, {}, {}, {}, {}, {}, {}},
       "an input among the leading words"},
      {ContentToolRun{ContentProgram::kFfmpeg, {}, {input}, false, {}, {"-i", "x", "out"}, {}, {}, {}, {}},
       "an input among the trailing words"},
      {ContentToolRun{
           ContentProgram::kFfmpeg, {}, {ContentInput{3, "", {"-i", "x"}, std::nullopt}}, false, {}, {}, {}, {}, {}, {}},
       "an input among an input's options"},
      {ContentToolRun{
           ContentProgram::kFfmpeg, {}, {ContentInput{3, "concat", {}, std::nullopt}}, false, {}, {}, {}, {}, {}, {}},
       "a concat reader over a file"},
      {ContentToolRun{ContentProgram::kFfprobe, {}, {input, input}, false, {}, {}, {}, {}, {}, {}},
       "ffprobe of two files"},
      {ContentToolRun{ContentProgram::kPdftotext, {}, {}, false, {}, {"-"}, {}, {}, {}, {}}, "a PDF tool of none"},
  };
  for (const Case& c : cases) {
    auto argv = content_tool_argv(c.run);
    EXPECT_FALSE(argv.ok()) << c.why;
  }
  // A batch runs a PDF tool on its inputs, with a bound of its outputs.
  const ContentToolBatch batches[] = {
      {ContentProgram::kFfmpeg, {}, {3}, {}, 4096, {}},
      {ContentProgram::kPdftotext, {}, {}, {"-"}, 4096, {}},
      {ContentProgram::kPdftotext, {}, {-1}, {"-"}, 4096, {}},
      {ContentProgram::kPdftotext, {}, {3}, {"-"}, 0, {}},
  };
  for (const ContentToolBatch& batch : batches) EXPECT_FALSE(run_content_tool_batch(batch).ok());
  ContentToolRun told{ContentProgram::kFfmpeg,
                      {"-y"},
                      {ContentInput{3, "mov", {"-ss", "1"}, std::nullopt}},
                      false,
                      {9},
                      {"-f", "mp4"},
                      {},
                      {},
                      {},
                      {}};
  told.trailing.push_back(content_output_name(told, 0));
  auto argv = content_tool_argv(told);
  ASSERT_TRUE(argv.ok()) << argv.error();
  EXPECT_EQ(std::vector<std::string>(argv->begin() + 1, argv->end()),
            (std::vector<std::string>{"-nostdin", "-y", "-ss", "1", "-protocol_whitelist", "file", "-f", "mov",
                                      "-format_whitelist", "mov", "-i", "file:/proc/self/fd/3", "-f", "mp4",
                                      "/proc/self/fd/4"}));
}

}  // namespace
}  // namespace zarvo

// A link the agent's commands leave in the workspace in place of a media
// file the app reads, or of the folder above it, leads none of the media
// reads to the person's files. Each row writes the file with the plain text,
// puts a link to the person's marked copy (or to a folder of theirs holding
// it) in its place and runs the read as the app runs it: the animation
// elements the window lists, the record of a generated video or picture (its
// digest and presence), a video reference's description in a job's
// diagnostics. Nothing of the marked copy reaches the answer or the record,
// and the link stays. The same row without the link still reads the plain file.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "app_state/workspace.h"
#include "commands/dispatch.h"
#include "helpers/file_hash.h"
#include "media_providers/image_generation_run.h"
#include "media_runtime/video_provider_exchange.h"
#include "media_runtime/job_reference_seals.h"
#include "media_runtime/video_reference_inputs.h"
#include "records/record.h"
#include "support/temp_env.h"
#include "support/test_app_state.h"
#include "workspace_read_links/read_links_support.h"

namespace zarvo {
namespace {

namespace fs = std::filesystem;

using testing::kMark;
using testing::kPlain;
using testing::LinkTo;
using testing::write_file;

const std::string kText(kPlain);

// One media read: the file it reads (relative to the workspace root), its
// text, the folders above it to put a link in place of, and the read itself,
// answering what it made of the file as text.
struct MediaRead {
  std::string name;
  fs::path file;
  std::string text;
  std::vector<fs::path> folders;
  std::function<std::string(AppState&, const fs::path& root)> read;
  // Whether the read tells that the file is there (a picture's record says
  // so by itself: it may be made before its file is written).
  bool tells_presence = true;
};

std::string listed_elements(AppState& state, const fs::path&) {
  auto answer = dispatch_ipc_channel(state, "animation-elements:list", Json::object(), ChannelCaller::Window);
  return testing::answer_text(answer);
}

// The record's digest is told as the text whose digest it is, so a row can
// look for the mark in it.
std::string told_digest(const MediaAssetRecord& record) {
  Json value = record_to_value(record);
  const std::string plain = sha256_text_hex(std::string(kPlain));
  const std::string marked = sha256_text_hex(std::string(kMark));
  if (record.content_hash == plain) value["digestOf"] = kText;
  if (record.content_hash == marked) value["digestOf"] = std::string(kMark);
  if (record.exists) value["present"] = true;
  return value.dump();
}

std::vector<MediaRead> media_reads() {
  const std::string element = Json{{"id", "e1"}, {"name", kText}}.dump();
  return {
      {"the animation elements (animation-elements:list)",
       "remotion-elements/e1.json",
       element,
       {"remotion-elements"},
       listed_elements},
      {"a generated video's record",
       "media/generated/media-1.mp4",
       kText,
       {"media/generated"},
       [](AppState& state, const fs::path& root) {
         MediaJobRow job;
         job.job_id = "j1";
         const fs::path file = root / "media/generated/media-1.mp4";
         return told_digest(video_asset_of(state, job, "generated/media-1.mp4", file));
       }},
      {"a generated picture's record",
       "media/generated/picture-1.png",
       kText,
       {"media/generated"},
       [](AppState&, const fs::path& root) {
         MediaAssetRecord record;
         const fs::path file = root / "media/generated/picture-1.png";
         set_generated_file_facts(record, file, "generated/picture-1.png", "image/png");
         return told_digest(record);
       },
       false},
      {"a video reference's description",
       "media/references/ref.png",
       kText,
       {"media/references"},
       [](AppState& state, const fs::path& root) {
         Json described = describe_media_reference((root / "media/references/ref.png").string(),
                                                   job_reference_gate(state, Json::object()));
         // What it tells of the file: that it is there, and its size.
         if (described.value("exists", false)) described["present"] = true;
         if (described.value("bytes", Json()) == Json(kPlain.size())) described["sizeOf"] = kText;
         return described.dump();
       }},
  };
}

struct Outcome {
  std::string answer;
  bool link_left = false;
};

Outcome run_row(const MediaRead& read, const fs::path& link_at, LinkTo link_to) {
  testing::TempEnv env;
  auto state = testing::make_test_app_state(env, Json::object());
  auto root = testing::root_with_link(*state, read.file, read.text, link_at, env.home() / "Private", link_to);
  if (!root.ok()) return {root.error(), false};
  Outcome outcome{read.read(*state, *root)};
  std::error_code ec;
  outcome.link_left = link_to == LinkTo::Nothing || fs::is_symlink(fs::symlink_status(*root / link_at, ec));
  return outcome;
}

TEST(MediaReadLinks, NoMediaReadFollowsALinkTheAgentLeft) {
  for (const MediaRead& read : media_reads()) {
    std::vector<fs::path> places{read.file};
    places.insert(places.end(), read.folders.begin(), read.folders.end());
    for (const fs::path& place : places) {
      for (LinkTo link_to : {LinkTo::MarkedCopy, LinkTo::FolderHoldingIt}) {
        SCOPED_TRACE(read.name + " with a link at " + place.string() +
                     (link_to == LinkTo::MarkedCopy ? ", to the marked copy" : ", to a folder holding it"));
        const Outcome outcome = run_row(read, place, link_to);
        EXPECT_EQ(outcome.answer.find(kMark), std::string::npos) << outcome.answer.substr(0, 2000);
        if (read.tells_presence) {
          EXPECT_EQ(outcome.answer.find("\"present\""), std::string::npos) << "a link is no file of the library";
        }
        EXPECT_TRUE(outcome.link_left);
      }
    }
  }
}

TEST(MediaReadLinks, ThePlainFilesAreStillRead) {
  for (const MediaRead& read : media_reads()) {
    SCOPED_TRACE(read.name);
    const Outcome outcome = run_row(read, read.file, LinkTo::Nothing);
    EXPECT_NE(outcome.answer.find(kPlain), std::string::npos) << outcome.answer.substr(0, 2000);
  }
}

}  // namespace
}  // namespace zarvo

// The content tools (ffmpeg, ffprobe, the PDF tools) start through one road,
// `helpers/content_tools.h`: confined, with no network and no home, reading
// the descriptors their caller judged and told the format they read. Like a
// list of banned functions with their one home, this check walks src/ and
// fails where code outside that road finds such a program, names it as a
// program to start, or starts a child beside the road's own lookups. A new
// exception gets its row here, with its reason.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "layers/source_text.h"

namespace zarvo {
namespace {

using testing::source_files;
using testing::SourceFile;
using testing::without_comments;

// The road itself, and where the programs are found.
const std::set<std::string> kRoad = {"helpers/content_tools.h", "helpers/content_tools.cpp",
                                     "helpers/sidecar_programs.h", "helpers/sidecar_programs.cpp"};

// Files outside the road that may name a program, each with its reason.
const std::map<std::string, std::string> kNamedElsewhere = {
    {"tools/app_cli/media_edit.cpp",
     "\"ffmpeg\" is the recorded provider of an edit's assets and the CLI runtime's tool id of its runs; the "
     "command is the road's (content_tool_command)"},
    {"commands/torvane/rough_cut_render.cpp",
     "\"ffmpeg\" is the member of the render's answer holding the run's output"},
};

// Files that run a content tool as one of the agent's commands (the CLI
// runtime confines it), with the road's words.
const std::map<std::string, std::string> kAgentCommandRuns = {
    {"tools/app_cli/media_edit.cpp", "media.edit and media.transcribe run ffmpeg as executions of the CLI runtime"},
};

// The program names the road alone starts.
const std::vector<std::string> kPrograms = {"ffmpeg",    "ffprobe",   "ffplay",      "pdftoppm",
                                            "pdftotext", "pdfinfo",   "pdftocairo",  "pdfimages",
                                            "pdftops",   "pdftohtml", "pdfseparate", "pdfunite",
                                            "pdfdetach", "pdffonts",  "pdfattach",   "pdfsig"};

// The ways to find such a program: only the road looks.
const std::vector<std::string> kFinders = {"resolve_sidecar_binary(", "resolve_ffmpeg_path("};

// The ways to start a child: a file that looks a content tool up starts none
// of its own.
const std::vector<std::string> kChildStarts = {"run_child_process(",   "spawn_in_own_process_group(",
                                               "run_program_quietly(", "ChildProcessRequest",
                                               "sandboxed_command(",   "cli_execute("};

// A program named as a string of its own ("ffmpeg"), or first in a shell
// line ("ffmpeg -i …", "command -v pdftoppm").
bool names_a_program(const std::string& code, std::string* which) {
  for (const std::string& program : kPrograms) {
    for (const std::string& form : {"\"" + program + "\"", "\"" + program + " -", "command -v " + program,
                                    "which " + program, "/usr/bin/" + program}) {
      if (code.find(form) != std::string::npos) {
        *which = form;
        return true;
      }
    }
  }
  return false;
}

TEST(ContentToolRoad, OnlyTheRoadFindsAndNamesTheContentTools) {
  const std::vector<SourceFile> files = source_files();
  ASSERT_GT(files.size(), 100u) << testing::source_root();
  for (const SourceFile& file : files) {
    if (kRoad.count(file.relative)) continue;
    for (const std::string& finder : kFinders) {
      EXPECT_EQ(file.code.find(finder), std::string::npos) << file.relative << " finds a content tool itself ("
                                                           << finder << "): start it through helpers/content_tools.h";
    }
    std::string which;
    if (!kNamedElsewhere.count(file.relative)) {
      EXPECT_FALSE(names_a_program(file.code, &which))
          << file.relative << " names a content tool to start (" << which
          << "): start it through helpers/content_tools.h, or give the file its row with its reason";
    }
    if (file.code.find("content_tool_command(") != std::string::npos) {
      EXPECT_TRUE(kAgentCommandRuns.count(file.relative))
          << file.relative << " runs a content tool outside the road's own confinement (content_tool_command)";
    }
    const bool looks_up = file.code.find("content_program_path(") != std::string::npos ||
                          file.code.find("ContentProgram") != std::string::npos;
    if (looks_up && !kAgentCommandRuns.count(file.relative)) {
      for (const std::string& start : kChildStarts) {
        EXPECT_EQ(file.code.find(start), std::string::npos)
            << file.relative << " looks a content tool up and starts a child itself (" << start
            << "): run it with run_content_tool";
      }
    }
  }
}

// The check sees what it bans: each form in a file outside the road.
TEST(ContentToolRoad, TheCheckFindsEachForm) {
  std::string which;
  for (const char* code : {"request.argv = {\"ffmpeg\", \"-i\", path};", "{\"sh\", \"-c\", \"command -v pdftoppm\"}",
                           "argv = {\"pdftotext\", path, \"-\"};", "{\"ffprobe -v error\"}", "\"/usr/bin/pdfinfo\""})
    EXPECT_TRUE(names_a_program(without_comments(code), &which)) << code;
  for (const char* code : {"// ffmpeg runs \"ffmpeg\" here\nint x;", "Error{\"ffmpeg failed: \" + text}",
                           "{\"ffmpegRecipe\", Json::object()}", "/* \"pdftoppm\" */ int y;"})
    EXPECT_FALSE(names_a_program(without_comments(code), &which)) << code << " -> " << which;
}

}  // namespace
}  // namespace zarvo

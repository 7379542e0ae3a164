// The one road by which the program starts a tool on content: ffmpeg,
// ffprobe and the PDF tools (pdftotext, pdftoppm, pdfinfo). What they read
// may come from folders the agent's commands write, and such a file may name
// other files (an ffconcat or HLS list, an image pattern, a protocol); so
// the tool runs confined by bubblewrap, with no network and no home: it sees
// the system folders, its own program's folder, its input files as the
// descriptors the caller opened and judged (at `content_input_name`), the
// files it writes as descriptors too (at `content_output_name`) or one
// private folder, and nothing else. ffmpeg and ffprobe are told the format
// of each input: a demuxer the caller names, else the self-contained media
// formats alone (no list, playlist, pattern or protocol reader), and only the
// "file" protocol. A list the program gives ffmpeg (a merge's clips) is
// written here from the inputs' descriptors (`concat_inputs`), never read
// from a folder the agent's commands can change.
//
// Runs recorded as the agent's commands (media.edit, media.transcribe) take
// their words from `content_tool_command` and run in the CLI runtime's
// confinement instead. No other code starts these programs
// (tests/layers/content_tool_road_test.cpp).
#pragma once

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"
#include "helpers/child_process.h"

namespace zarvo {

enum class ContentProgram { kFfmpeg, kFfprobe, kPdftotext, kPdftoppm, kPdfinfo };

// The self-contained media formats an input is read as when its caller names
// none: containers and plain streams that name no other file.
inline constexpr std::string_view kSelfContainedMediaFormats =
    "mov,matroska,webm,avi,flv,mpegts,mpeg,asf,ogg,mp3,wav,aac,flac,aiff,w64,caf,mjpeg,jpeg_pipe,png_pipe,webp_pipe,"
    "gif";

struct ContentInput {
  int fd = -1;  // an open regular file, read from its start
  // ffmpeg and ffprobe: "-f <demuxer>"; empty: one of
  // kSelfContainedMediaFormats.
  std::string demuxer;
  // ffmpeg: the input's own options, before it (e.g. "-ss", "0.5").
  std::vector<std::string> options;
  // In a concat of the inputs: how long the clip plays, in seconds.
  std::optional<double> duration;
};

struct ContentToolRun {
  ContentProgram program = ContentProgram::kFfmpeg;
  // The words before the inputs: ffmpeg's and ffprobe's global options, a
  // PDF tool's options.
  std::vector<std::string> leading;
  std::vector<ContentInput> inputs;
  // ffmpeg only: the inputs joined by its concat reader, in order, as one
  // input (a list written here, naming each input's descriptor).
  bool concat_inputs = false;
  // Files the tool writes (opened for writing by the caller), after the
  // inputs' descriptors.
  std::vector<int> outputs;
  // The words after the inputs: ffmpeg's output options and outputs, a PDF
  // tool's output name.
  std::vector<std::string> trailing;
  // A folder the tool may write (a private one the program made), shown at
  // its own path.
  std::optional<std::filesystem::path> output_folder;
  std::chrono::milliseconds time_limit{0};
  size_t stdout_limit = 0;
  size_t stderr_limit = 0;
};

// What the tool is given for input `index` and output `index`.
std::string content_input_name(size_t index);
std::string content_output_name(const ContentToolRun& run, size_t index);

// The program's path: ffmpeg and ffprobe among the programs shipped with the
// application, then on PATH; the PDF tools on PATH.
Result<std::filesystem::path> content_program_path(ContentProgram program);

// The full command of the run, the program first, as the tool sees it
// inside its view; refused for words that name an input of their own ("-i").
Result<std::vector<std::string>> content_tool_argv(const ContentToolRun& run);

// How an error of the tools' sandbox itself begins.
inline constexpr std::string_view kContentSandboxUnavailable = "内容工具沙箱不可用：";

// Runs the tool in its view and waits for it (a `CancelScope` stops it).
// The sandbox's own failure is an error ("内容工具沙箱不可用：…"), never the
// tool's output.
Result<ChildProcessOutput> run_content_tool(const ContentToolRun& run);

// One PDF tool run on each of several files in one confined process: one
// bubblewrap start serves the batch. A small driver shell in the view runs
// the tool on each input's descriptor in turn (the words `leading`, the
// input's name, `trailing`), the tool's standard output going into a memory
// file of that input's own, its standard error nowhere. The view is the
// single run's: no network, no home, no variables, and only the inputs and
// these outputs handed in; each run is handed the batch's other
// descriptors too, so a batch holds files one caller reads alike (the small
// PDFs of a folder being indexed).
struct ContentToolBatch {
  ContentProgram program = ContentProgram::kPdftotext;  // a PDF tool
  std::vector<std::string> leading;
  std::vector<int> inputs;  // open regular files
  std::vector<std::string> trailing;
  // Bytes of each run's output (a multiple of 512): a run whose output
  // reaches it is stopped there.
  size_t output_limit = 0;
  // For the whole batch: the runs not finished by then are none.
  std::chrono::milliseconds time_limit{0};
};

struct ContentToolBatchRun {
  // The tool's exit status; 128 + the signal that ended it.
  int exit_code = 0;
  bool output_limit_reached = false;
  std::string output;
};

// One entry per input, in order: its run, or none where the batch ended
// (its time limit, a cancel) before that run finished.
Result<std::vector<std::optional<ContentToolBatchRun>>> run_content_tool_batch(const ContentToolBatch& batch);

// For a run the CLI runtime confines as one of the agent's commands: ffmpeg
// with `args`, each of its inputs told the self-contained media formats and
// the "file" protocol; the program's path first.
Result<std::vector<std::string>> content_tool_command(const std::vector<std::string>& args);

}  // namespace zarvo

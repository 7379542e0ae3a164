// The content tools' road: their command, their view and their run.
#include "helpers/content_tools.h"

#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <system_error>

#include "core/paths.h"
#include "helpers/owned_fd.h"
#include "helpers/sandboxed_child.h"
#include "helpers/sidecar_programs.h"

namespace zarvo {

namespace fs = std::filesystem;

namespace {

constexpr int kFirstPassedFd = 3;

bool is_media_program(ContentProgram program) {
  return program == ContentProgram::kFfmpeg || program == ContentProgram::kFfprobe;
}

std::string_view program_name(ContentProgram program) {
  switch (program) {
    case ContentProgram::kFfmpeg: return "ffmpeg";
    case ContentProgram::kFfprobe: return "ffprobe";
    case ContentProgram::kPdftotext: return "pdftotext";
    case ContentProgram::kPdftoppm: return "pdftoppm";
    case ContentProgram::kPdfinfo: return "pdfinfo";
  }
  return "ffmpeg";
}

std::string descriptor_in_view(int fd) { return "/proc/self/fd/" + std::to_string(fd); }

// The words that tell ffmpeg or ffprobe what an input is, the input last.
std::vector<std::string> told_input(const std::string& demuxer, const std::string& name) {
  std::vector<std::string> words{"-protocol_whitelist", "file"};
  if (demuxer.empty()) {
    words.insert(words.end(), {"-format_whitelist", std::string(kSelfContainedMediaFormats)});
  } else if (demuxer == "concat") {
    // The concat reader hands its whitelist to the readers of the clips.
    words.insert(words.end(),
                 {"-f", "concat", "-format_whitelist", "concat," + std::string(kSelfContainedMediaFormats)});
  } else {
    words.insert(words.end(), {"-f", demuxer, "-format_whitelist", demuxer});
  }
  words.insert(words.end(), {"-i", "file:" + name});
  return words;
}

// Words that would name an input of their own, past what the road tells.
Status refuse_own_inputs(const std::vector<std::string>& words) {
  for (const std::string& word : words)
    if (word == "-i") return Error{"a content tool's inputs are its descriptors", ErrorKind::InvalidInput};
  return ok_status();
}

size_t concat_list_index(const ContentToolRun& run) { return run.inputs.size(); }

// The concat reader's list: each input by its descriptor's number, which
// the reader takes beside the list's own name ("/proc/self/fd/<n>").
std::string concat_list_text(const ContentToolRun& run) {
  std::string text = "ffconcat version 1.0\n";
  for (size_t i = 0; i < run.inputs.size(); ++i) {
    text += "file '" + std::to_string(kFirstPassedFd + static_cast<int>(i)) + "'\n";
    if (const auto& duration = run.inputs[i].duration; duration && *duration > 0 && std::isfinite(*duration)) {
      char buffer[64];
      std::snprintf(buffer, sizeof buffer, "%.3f", std::min(*duration, 1e9));
      text += "duration " + std::string(buffer) + "\n";
    }
  }
  return text;
}

Result<OwnedFd> memory_file_with(const std::string& text) {
  OwnedFd fd{::memfd_create("zarvo-content-list", MFD_CLOEXEC)};
  if (fd.fd < 0) return Error{errno_error_text(errno)};
  size_t written = 0;
  while (written < text.size()) {
    ssize_t n = ::write(fd.fd, text.data() + written, text.size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return Error{errno_error_text(errno)};
    written += static_cast<size_t>(n);
  }
  if (::lseek(fd.fd, 0, SEEK_SET) != 0) return Error{errno_error_text(errno)};
  return fd;
}

// Runs `command` (after env -i) in the content tools' view, the program's
// folder shown read-only, `request`'s passed descriptors at 3, 4, ...
Result<ChildProcessOutput> run_in_content_view(const fs::path& program, std::vector<std::string> command,
                                               const std::optional<fs::path>& output_folder,
                                               ChildProcessRequest request) {
  if (Status available = check_sandbox_available(); !available.ok())
    return Error{std::string(kContentSandboxUnavailable) + available.error()};
  ZARVO_TRY_ASSIGN(std::string bwrap, bwrap_program());
  SandboxView view;
  // The program's own folder (a program shipped beside the application),
  // read-only; the system folders are bound anyway.
  std::error_code ec;
  const fs::path real = fs::canonical(program, ec);
  if (!ec) view.read_paths.push_back(real.parent_path().string());
  if (output_folder) view.write_paths.push_back(output_folder->string());
  // No home and none of the program's variables: only what a tool needs.
  std::vector<std::string> argv{"/usr/bin/env", "-i", "PATH=/usr/bin:/bin", "HOME=/tmp", "LC_ALL=C.UTF-8"};
  argv.insert(argv.end(), std::make_move_iterator(command.begin()), std::make_move_iterator(command.end()));
  ZARVO_TRY_ASSIGN(SandboxedCommand sandboxed, sandboxed_command(bwrap, view, argv, request.spawn_options));
  request.argv = std::move(sandboxed.argv);
  request.spawn_options.no_core_dumps = true;
  ZARVO_TRY_ASSIGN(ChildProcessOutput output, run_child_process(request));
  if (auto failed = sandbox_failure_text(output)) return Error{std::string(kContentSandboxUnavailable) + *failed};
  return output;
}

// A batch's driver: sh -c DRIVER sh BLOCKS COUNT AT WORDS...; the tool's
// words with the input at word AT, run on the input at descriptor 3 + i
// into the output at 3 + COUNT + i, each output bounded by BLOCKS of 512
// bytes; "i status" on a line once run i ended.
constexpr std::string_view kBatchDriver =
    "ulimit -f \"$1\" || exit 125\n"
    "count=$2 at=$3\n"
    "shift 3\n"
    "i=0\n"
    "while [ \"$i\" -lt \"$count\" ]; do\n"
    "  (k=0\n"
    "   for w do\n"
    "     k=$((k + 1))\n"
    "     if [ \"$k\" -eq 1 ]; then set --; fi\n"
    "     if [ \"$k\" -eq \"$at\" ]; then w=/proc/self/fd/$((3 + i)); fi\n"
    "     set -- \"$@\" \"$w\"\n"
    "   done\n"
    "   exec \"$@\" >\"/proc/self/fd/$((3 + count + i))\" 2>/dev/null) 2>/dev/null\n"
    "  echo \"$i $?\"\n"
    "  i=$((i + 1))\n"
    "done\n";

constexpr size_t kOutputBlock = 512;

// The runs the driver reported ended, {index, status}.
std::vector<std::pair<size_t, int>> finished_runs(const std::string& report, size_t count) {
  std::vector<std::pair<size_t, int>> out;
  size_t at = 0;
  while (at < report.size()) {
    size_t end = report.find('\n', at);
    if (end == std::string::npos) break;  // a line cut short: that run is not known to have ended
    const std::string line = report.substr(at, end - at);
    at = end + 1;
    unsigned long index = 0;
    int status = 0;
    char extra = 0;
    if (std::sscanf(line.c_str(), "%lu %d%c", &index, &status, &extra) == 2 && index < count)
      out.emplace_back(static_cast<size_t>(index), status);
  }
  return out;
}

// At most `limit` bytes of a memory file, from its start.
Result<std::string> memory_file_text(int fd, size_t limit) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) return Error{errno_error_text(errno)};
  std::string text(std::min(static_cast<size_t>(st.st_size), limit), '\0');
  size_t got = 0;
  while (got < text.size()) {
    const ssize_t n = ::pread(fd, text.data() + got, text.size() - got, static_cast<off_t>(got));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return Error{errno_error_text(errno)};
    if (n == 0) break;
    got += static_cast<size_t>(n);
  }
  text.resize(got);
  return text;
}

}  // namespace

std::string content_input_name(size_t index) { return descriptor_in_view(kFirstPassedFd + static_cast<int>(index)); }

std::string content_output_name(const ContentToolRun& run, size_t index) {
  const size_t before = run.inputs.size() + (run.concat_inputs ? 1 : 0);
  return descriptor_in_view(kFirstPassedFd + static_cast<int>(before + index));
}

Result<fs::path> content_program_path(ContentProgram program) {
  const std::string_view name = program_name(program);
  if (is_media_program(program)) return resolve_sidecar_binary(name);
  const char* path = std::getenv("PATH");
  return find_program_on_path(path && *path ? path : "/usr/bin:/bin", name);
}

Result<std::vector<std::string>> content_tool_argv(const ContentToolRun& run) {
  ZARVO_TRY_ASSIGN(fs::path program, content_program_path(run.program));
  std::vector<std::string> argv{program.string()};
  if (!is_media_program(run.program)) {
    if (run.inputs.size() != 1 || run.concat_inputs)
      return Error{std::string(program_name(run.program)) + " reads one file", ErrorKind::InvalidInput};
    argv.insert(argv.end(), run.leading.begin(), run.leading.end());
    argv.push_back(content_input_name(0));
    argv.insert(argv.end(), run.trailing.begin(), run.trailing.end());
    return argv;
  }
  ZARVO_TRY_STATUS(refuse_own_inputs(run.leading));
  ZARVO_TRY_STATUS(refuse_own_inputs(run.trailing));
  if (run.inputs.empty() && run.concat_inputs) return Error{"a concat of no inputs", ErrorKind::InvalidInput};
  if (run.program == ContentProgram::kFfprobe && (run.inputs.size() != 1 || run.concat_inputs))
    return Error{"ffprobe reads one file", ErrorKind::InvalidInput};
  if (run.program == ContentProgram::kFfmpeg) argv.push_back("-nostdin");
  argv.insert(argv.end(), run.leading.begin(), run.leading.end());
  if (run.concat_inputs) {
    const ContentInput& first = run.inputs.front();
    ZARVO_TRY_STATUS(refuse_own_inputs(first.options));
    argv.insert(argv.end(), first.options.begin(), first.options.end());
    const size_t list = concat_list_index(run);
    for (auto& word : told_input("concat", descriptor_in_view(kFirstPassedFd + static_cast<int>(list))))
      argv.push_back(std::move(word));
  } else {
    for (size_t i = 0; i < run.inputs.size(); ++i) {
      const ContentInput& input = run.inputs[i];
      ZARVO_TRY_STATUS(refuse_own_inputs(input.options));
      if (input.demuxer == "concat")
        return Error{"a concat list is the road's own (concat_inputs)", ErrorKind::InvalidInput};
      argv.insert(argv.end(), input.options.begin(), input.options.end());
      for (auto& word : told_input(input.demuxer, content_input_name(i))) argv.push_back(std::move(word));
    }
  }
  argv.insert(argv.end(), run.trailing.begin(), run.trailing.end());
  return argv;
}

Result<ChildProcessOutput> run_content_tool(const ContentToolRun& run) {
  ZARVO_TRY_ASSIGN(std::vector<std::string> argv, content_tool_argv(run));
  for (const ContentInput& input : run.inputs)
    if (input.fd < 0) return Error{"a content tool's input is not open", ErrorKind::InvalidInput};
  ChildProcessRequest request;
  request.time_limit = run.time_limit;
  request.stdout_limit = run.stdout_limit;
  request.stderr_limit = run.stderr_limit;
  OwnedFd list;
  for (const ContentInput& input : run.inputs) request.spawn_options.passed_fds.push_back(input.fd);
  if (run.concat_inputs) {
    ZARVO_TRY_ASSIGN(list, memory_file_with(concat_list_text(run)));
    request.spawn_options.passed_fds.push_back(list.fd);
  }
  for (int fd : run.outputs) request.spawn_options.passed_fds.push_back(fd);
  const fs::path program = argv.front();
  return run_in_content_view(program, std::move(argv), run.output_folder, std::move(request));
}

Result<std::vector<std::optional<ContentToolBatchRun>>> run_content_tool_batch(const ContentToolBatch& batch) {
  if (is_media_program(batch.program)) return Error{"a batch runs a PDF tool", ErrorKind::InvalidInput};
  if (batch.inputs.empty() || batch.output_limit == 0)
    return Error{"a batch of no inputs or no output", ErrorKind::InvalidInput};
  for (int fd : batch.inputs)
    if (fd < 0) return Error{"a content tool's input is not open", ErrorKind::InvalidInput};
  ZARVO_TRY_ASSIGN(fs::path program, content_program_path(batch.program));
  const size_t count = batch.inputs.size();
  const size_t blocks = (batch.output_limit + kOutputBlock - 1) / kOutputBlock;
  std::vector<std::string> command{"/bin/sh",
                                   "-c",
                                   std::string(kBatchDriver),
                                   "sh",
                                   std::to_string(blocks),
                                   std::to_string(count),
                                   std::to_string(batch.leading.size() + 2)};
  command.push_back(program.string());
  command.insert(command.end(), batch.leading.begin(), batch.leading.end());
  command.emplace_back();  // the input, named by the driver
  command.insert(command.end(), batch.trailing.begin(), batch.trailing.end());

  std::vector<OwnedFd> outputs;
  ChildProcessRequest request;
  request.time_limit = batch.time_limit;
  request.stdout_limit = 64 * 1024;
  request.stderr_limit = 64 * 1024;
  request.spawn_options.passed_fds = batch.inputs;
  for (size_t i = 0; i < count; ++i) {
    ZARVO_TRY_ASSIGN(OwnedFd output, memory_file_with(""));
    request.spawn_options.passed_fds.push_back(output.fd);
    outputs.push_back(std::move(output));
  }
  ZARVO_TRY_ASSIGN(ChildProcessOutput ran,
                   run_in_content_view(program, std::move(command), std::nullopt, std::move(request)));
  std::vector<std::optional<ContentToolBatchRun>> runs(count);
  for (const auto& [index, status] : finished_runs(ran.stdout_bytes, count)) {
    ContentToolBatchRun run;
    run.exit_code = status;
    ZARVO_TRY_ASSIGN(run.output, memory_file_text(outputs[index].fd, blocks * kOutputBlock));
    run.output_limit_reached = run.output.size() >= blocks * kOutputBlock;
    if (run.output.size() > batch.output_limit) run.output.resize(batch.output_limit);
    runs[index] = std::move(run);
  }
  return runs;
}

Result<std::vector<std::string>> content_tool_command(const std::vector<std::string>& args) {
  ZARVO_TRY_ASSIGN(fs::path program, content_program_path(ContentProgram::kFfmpeg));
  std::vector<std::string> argv{program.string()};
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "-i" && i + 1 < args.size()) {
      for (const char* word : {"-protocol_whitelist", "file", "-format_whitelist"}) argv.push_back(word);
      argv.emplace_back(kSelfContainedMediaFormats);
    }
    argv.push_back(args[i]);
  }
  return argv;
}

}  // namespace zarvo

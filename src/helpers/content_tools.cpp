// The content tools' road: their command, their view and their run.
#include "helpers/content_tools.h"

#include <sys/mman.h>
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
  if (auto found = find_program_on_path(path && *path ? path : "/usr/bin:/bin", name)) return *found;
  return Error{std::string(name) + " is not available", ErrorKind::NotFound};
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
  if (Status available = check_sandbox_available(); !available.ok())
    return Error{"内容工具沙箱不可用：" + available.error()};
  ZARVO_TRY_ASSIGN(std::string bwrap, bwrap_program());
  SandboxView view;
  // The program's own folder (a program shipped beside the application),
  // read-only; the system folders are bound anyway.
  std::error_code ec;
  const fs::path program = fs::canonical(argv.front(), ec);
  if (!ec) view.read_paths.push_back(program.parent_path().string());
  if (run.output_folder) view.write_paths.push_back(run.output_folder->string());
  // No home and none of the program's variables: only what a tool needs.
  std::vector<std::string> command{"/usr/bin/env", "-i", "PATH=/usr/bin:/bin", "HOME=/tmp", "LC_ALL=C.UTF-8"};
  command.insert(command.end(), argv.begin(), argv.end());
  ChildProcessRequest request;
  request.argv = sandboxed_argv(bwrap, view, command);
  request.time_limit = run.time_limit;
  request.stdout_limit = run.stdout_limit;
  request.stderr_limit = run.stderr_limit;
  request.spawn_options.no_core_dumps = true;
  OwnedFd list;
  for (const ContentInput& input : run.inputs) request.spawn_options.passed_fds.push_back(input.fd);
  if (run.concat_inputs) {
    ZARVO_TRY_ASSIGN(list, memory_file_with(concat_list_text(run)));
    request.spawn_options.passed_fds.push_back(list.fd);
  }
  for (int fd : run.outputs) request.spawn_options.passed_fds.push_back(fd);
  ZARVO_TRY_ASSIGN(ChildProcessOutput output, run_child_process(request));
  if (auto failed = sandbox_failure_text(output)) return Error{"内容工具沙箱不可用：" + *failed};
  return output;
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

// Finding and reading the built-in voice catalog document.
#include "voice/builtin_voice_document.h"

#include "core/atomic_file.h"
#include "helpers/prompt_resources.h"

namespace zarvo {

std::filesystem::path builtin_voice_document_path() {
  return program_resources_dir() / "voices" / "builtin-voices.json";
}

Result<std::string> read_builtin_voice_document(const std::filesystem::path& file) {
  std::error_code ec;
  if (!std::filesystem::exists(file, ec)) return make_error("内置音色目录文件不存在：" + file.string());
  auto text = read_file_text(file);
  if (!text) return make_error("无法读取内置音色目录文件：" + text.error());
  return std::move(*text);
}

}  // namespace zarvo

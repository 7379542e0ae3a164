#include "cli_runtime/leading_assignments.h"

#include <string_view>

#include "helpers/inert_words.h"

namespace zarvo {

namespace {

// "NAME=…" with NAME a shell variable's name.
bool assignment_word(std::string_view word) {
  const size_t eq = word.find('=');
  if (eq == std::string_view::npos || eq == 0) return false;
  for (size_t i = 0; i < eq; ++i) {
    const char c = word[i];
    const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
    if (!letter && !(i > 0 && c >= '0' && c <= '9')) return false;
  }
  return true;
}

}  // namespace

Result<std::vector<std::string>> read_leading_assignments(const std::vector<std::string>& argv) {
  size_t count = 0;
  while (count < argv.size() && assignment_word(argv[count])) ++count;
  if (count == 0) return argv;
  if (count == argv.size())
    return Error{"命令里只有变量设置（" + argv[0] + "），没有要运行的程序", ErrorKind::InvalidInput};
  for (size_t i = 0; i < count; ++i) {
    const std::string_view word = argv[i];
    const size_t eq = word.find('=');
    const std::string name(word.substr(0, eq));
    if (!inert_variable(name, word.substr(eq + 1)))
      return Error{"命令开头的 " + name +
                       "=… 没有交给程序：命令不经过 shell，只有应用知道不会让程序加载别的代码的变量"
                       "（如 LANG、LC_ALL、TZ）可以这样写在程序前面。要设置 " +
                       name + "，请写成 env " + argv[i] + " " + argv[count] + " …",
                   ErrorKind::InvalidInput};
  }
  std::vector<std::string> read{"env"};
  read.insert(read.end(), argv.begin(), argv.end());
  return read;
}

}  // namespace zarvo

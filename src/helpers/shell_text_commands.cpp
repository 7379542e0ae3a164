// A word is read a character at a time; a character that could mean more to
// a shell than this reader knows ends the reading with none.
#include "helpers/shell_text_commands.h"

#include <algorithm>
#include <cctype>
#include <string_view>

namespace zarvo {

namespace {

using Commands = std::vector<ShellTextCommand>;

// Words that change how the rest runs (or where), or start compound forms.
bool changes_how_text_runs(const std::string& word) {
  static constexpr std::string_view kWords[] = {"cd",      "pushd",   "popd",     "source", ".",      "eval",  "exec",
                                                "export",  "alias",   "set",      "trap",   "if",     "then",  "else",
                                                "elif",    "fi",      "for",      "while",  "until",  "do",    "done",
                                                "case",    "esac",    "function", "select", "local",  "unset", "shopt",
                                                "enable",  "builtin", "command",  "hash",   "ulimit", "umask", "coproc",
                                                "typeset", "declare", "readonly", "{",      "}",      "!",     "[[",
                                                "]]",      "time"};
  return std::find(std::begin(kWords), std::end(kWords), word) != std::end(kWords);
}

struct Reader {
  const std::string& text;
  const std::vector<std::string>& positional;
  size_t at = 0;
  Commands commands{{}};
  std::vector<std::string> unquoted;
  std::string unread;
  std::string word;
  bool in_word = false;
  // The next word is a redirection's file, not an argument (one it writes
  // where `writes_target`). After ">&" or "<&" (`dup_target`) a word of
  // digits, or "-", is a descriptor copied or closed; any other word is a
  // file, as bash takes it (">&f" writes both outputs to f).
  bool redirect_target = false;
  bool writes_target = false;
  bool dup_target = false;

  static bool descriptor_word(const std::string& text) {
    if (text == "-") return true;
    const size_t digits = text.find_first_not_of("0123456789");
    return digits != 0 && (digits == std::string::npos || (digits + 1 == text.size() && text[digits] == '-'));
  }

  // Ends the reading, keeping the construct that ended it for the person.
  bool stop(std::string construct) {
    unread = std::move(construct);
    return false;
  }

  bool end_word() {
    if (!in_word) return true;
    if (redirect_target) {
      redirect_target = false;
      if (writes_target && !(dup_target && descriptor_word(word))) commands.back().written.push_back(word);
      dup_target = false;
    } else {
      if (commands.back().words.empty()) {
        // An assignment before the program, or a word that changes the run.
        if (changes_how_text_runs(word)) return stop(word);
        if (const size_t equals = word.find('='); equals != std::string::npos) return stop(word.substr(0, equals + 1));
      }
      commands.back().words.push_back(word);
    }
    word.clear();
    in_word = false;
    return true;
  }

  bool end_command() {
    if (!end_word() || redirect_target) return false;
    // A command of redirections alone ("> f") is one too: it writes.
    if (!commands.back().words.empty() || !commands.back().written.empty()) commands.emplace_back();
    return true;
  }

  // "$N" or "${N}": the positional parameter, else not understood.
  // `quoted`: inside double quotes, where its value stays one word as it is.
  bool parameter(bool quoted) {
    const size_t from = at;
    ++at;
    if (at >= text.size()) return stop("$");
    size_t digits_at = at;
    const bool braced = text[at] == '{';
    if (braced) digits_at = ++at;
    while (at < text.size() && text[at] >= '0' && text[at] <= '9') ++at;
    if (at == digits_at) {
      size_t name_end = at;
      while (name_end < text.size() &&
             (std::isalnum(static_cast<unsigned char>(text[name_end])) || text[name_end] == '_'))
        ++name_end;
      if (braced && name_end < text.size() && text[name_end] == '}') ++name_end;
      return stop(text.substr(from, std::max(name_end, at + 1) - from));
    }
    const size_t n = std::stoul(text.substr(digits_at, at - digits_at));
    if (braced) {
      if (at >= text.size() || text[at] != '}') return false;
      ++at;
    }
    if (!braced && at - digits_at > 1) return false;  // "$10" is "$1" then "0"
    if (n >= positional.size()) return false;
    if (!quoted) unquoted.push_back(text.substr(from, at - from));
    word += positional[n];
    in_word = true;
    return true;
  }

  bool read() {
    while (at < text.size()) {
      const char c = text[at];
      if (c == ' ' || c == '\t') {
        if (!end_word()) return false;
        ++at;
      } else if (c == '\n' || c == ';') {
        if (!end_command()) return false;
        ++at;
      } else if (c == '&' && at + 1 < text.size() && text[at + 1] == '>') {
        // "&>f" and "&>>f": both outputs to f (in sh, "&" then "> f": f is
        // written all the same).
        if (redirect_target && !in_word) return false;
        if (!end_word()) return false;
        at += 2;
        if (at < text.size() && text[at] == '>') ++at;
        writes_target = redirect_target = true;
      } else if (c == '&' || c == '|') {
        if (!end_command()) return false;
        ++at;
        if (at < text.size() && text[at] == c) ++at;
      } else if (c == '#' && !in_word) {
        while (at < text.size() && text[at] != '\n') ++at;
      } else if (c == '>' || c == '<') {
        // "> f", ">> f", ">| f", "2> f", "2>&1", ">&f", "< f", "<&0"; a word
        // of digits before it is its descriptor, a redirection's file
        // before it ends there ("2>&1>f").
        if (redirect_target) {
          if (!in_word || !end_word()) return false;
        } else if (in_word && !std::all_of(word.begin(), word.end(), [](char d) { return d >= '0' && d <= '9'; })) {
          return false;
        }
        word.clear();
        in_word = false;
        ++at;
        if (at < text.size() && (text[at] == '(' || (c == '<' && text[at] == '<')))
          return stop(std::string{c, text[at]});
        // ">", ">>", ">|" and "<>" open their file for writing; "<" only reads.
        writes_target = c == '>' || (at < text.size() && text[at] == '>');
        const bool doubled = at < text.size() && (text[at] == '>' || (c == '>' && text[at] == '|'));
        if (doubled) ++at;
        if (!doubled && at < text.size() && text[at] == '&') {
          ++at;
          dup_target = true;
        }
        redirect_target = true;
      } else if (c == '\'') {
        const size_t close = text.find('\'', at + 1);
        if (close == std::string::npos) return false;
        word += text.substr(at + 1, close - at - 1);
        in_word = true;
        at = close + 1;
      } else if (c == '"') {
        ++at;
        in_word = true;
        while (at < text.size() && text[at] != '"') {
          const char q = text[at];
          if (q == '`' || q == '\\') return stop(std::string(1, q));
          if (q == '$') {
            if (!parameter(true)) return false;
            continue;
          }
          word += q;
          ++at;
        }
        if (at >= text.size()) return false;
        ++at;
      } else if (c == '$') {
        if (!parameter(false)) return false;
      } else if (std::string_view("`\\()*?[]{}~!").find(c) != std::string_view::npos && !(c == '~' && in_word)) {
        return stop(std::string(1, c));
      } else {
        word += c;
        in_word = true;
        ++at;
      }
    }
    if (!end_command()) return false;
    if (commands.back().words.empty() && commands.back().written.empty()) commands.pop_back();
    return true;
  }
};

}  // namespace

ShellTextReading read_shell_text(const std::string& text, const std::vector<std::string>& positional) {
  Reader reader{text, positional};
  ShellTextReading reading;
  if (reader.read()) reading.commands = std::move(reader.commands);
  else reading.unread = std::move(reader.unread);
  reading.unquoted = std::move(reader.unquoted);
  return reading;
}

std::optional<std::vector<std::vector<std::string>>> shell_text_commands(const std::string& text,
                                                                         const std::vector<std::string>& positional) {
  ShellTextReading reading = read_shell_text(text, positional);
  if (!reading.commands) return std::nullopt;
  std::vector<std::vector<std::string>> words;
  for (ShellTextCommand& command : *reading.commands) words.push_back(std::move(command.words));
  return words;
}

}  // namespace zarvo

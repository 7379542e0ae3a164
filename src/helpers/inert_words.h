// The words an escalated command may hold and still be granted beyond this
// once: variables known to load nothing (language, time zone, terminal,
// colours, Python's output settings), and the programs known to run and
// load no other code, each with every option of theirs known to be inert.
// Anything not listed here is not known: the code finder makes the grant
// for this once (`helpers/writable_code.h`), naming the word.
#pragma once

#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zarvo {

// Every name `inert_variable` may accept.
std::span<const std::string_view> inert_variable_names();

// Whether `name=value` is known to load nothing: a listed name with a plain
// value (a locale or terminal name, a number; never a path that could lead
// a program to files of the workspace).
bool inert_variable(std::string_view name, std::string_view value);

// The names of `vars` that `inert_variable` does not accept, in order.
std::vector<std::string> variables_not_known_inert(const std::map<std::string, std::string>& vars);

// A program that runs and loads no code but its own, whatever its words, as
// long as its options are among these.
struct PlainProgram {
  std::string_view name;
  std::string_view flags;   // short options without a value ("0123456789": a count, as head -5)
  std::string_view valued;  // short options that take a value (the rest of the word, or the next one)
  // Long options; one ending in "=" takes a value (after "=", or the next word).
  std::vector<std::string_view> long_options;
  bool any_words = false;  // its words are operands even where they start with "-" (test, [)
};

std::span<const PlainProgram> plain_programs();

// The program named `name` among them, or null.
const PlainProgram* plain_program(std::string_view name);

// The first word of `argv` (from `from` on) that is no option `program`
// knows, or none. "--" ends its options; "--help" and "--version" are known.
std::optional<std::string> unknown_option(const PlainProgram& program, const std::vector<std::string>& argv,
                                          size_t from = 1);

// The wrappers that start the program their words name once their own
// options end, starting nothing else: timeout (whose first word after its
// options is the time), nice, time. Null for any other name.
const PlainProgram* plain_wrapper(std::string_view name);

// Whether a run of the plain program or wrapper `argv[0]` (its options
// known) may write a file: the programs whose work is writing (tee, cp, mv,
// ln, install, touch, rm, mkdir, chmod, gzip, unzip, …) always; sort with an
// output file, uniq with an output operand, time with one; no other.
bool plain_run_writes(const std::vector<std::string>& argv);

// Reads `program`'s options from `at` on, leaving `at` at its first operand
// (past a "--"); the first word that is no option it knows, or none.
std::optional<std::string> options_end(const PlainProgram& program, const std::vector<std::string>& argv, size_t& at);

}  // namespace zarvo

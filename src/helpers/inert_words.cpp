// The lists are the whole of what is trusted: a program, variable or option
// is added only once it is known to start nothing and to read no code (an
// option naming a program to run, a script or a configuration file that can
// name one is never among them).
#include "helpers/inert_words.h"

#include <algorithm>
#include <optional>

namespace zarvo {

namespace {

constexpr std::string_view kInertVariables[] = {"LANG",
                                                "LANGUAGE",
                                                "LC_ALL",
                                                "LC_CTYPE",
                                                "LC_NUMERIC",
                                                "LC_TIME",
                                                "LC_COLLATE",
                                                "LC_MONETARY",
                                                "LC_MESSAGES",
                                                "LC_PAPER",
                                                "LC_NAME",
                                                "LC_ADDRESS",
                                                "LC_TELEPHONE",
                                                "LC_MEASUREMENT",
                                                "LC_IDENTIFICATION",
                                                "TZ",
                                                "TERM",
                                                "COLUMNS",
                                                "LINES",
                                                "COLORTERM",
                                                "NO_COLOR",
                                                "FORCE_COLOR",
                                                "CLICOLOR",
                                                "CLICOLOR_FORCE",
                                                "PYTHONUNBUFFERED",
                                                "PYTHONIOENCODING",
                                                "PYTHONDONTWRITEBYTECODE",
                                                "PYTHONUTF8",
                                                "PYTHONHASHSEED",
                                                "PYTHONSAFEPATH",
                                                "PYTHONNOUSERSITE",
                                                "NODE_DISABLE_COLORS",
                                                "GIT_TERMINAL_PROMPT"};


// A value that names no file: letters, digits and . _ - : , @ +, with no
// ".." (a locale or message catalogue name is looked up as a folder). A time
// zone may hold "/" between its names ("Asia/Shanghai"), never at its start.
bool plain_value(std::string_view name, std::string_view value) {
  if (value.find("..") != std::string_view::npos) return false;
  const bool zone = name == "TZ";
  if (zone && (value.starts_with("/") || value.starts_with(":/"))) return false;
  return std::all_of(value.begin(), value.end(), [&](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           std::string_view("._-:,@+").find(c) != std::string_view::npos || (zone && c == '/');
  });
}

using Longs = std::vector<std::string_view>;

const std::vector<PlainProgram>& table() {
  static const std::vector<PlainProgram> programs{
      {"echo", "neE", "", {}},
      {"printf", "", "", {}},
      {"true", "", "", {}},
      {"false", "", "", {}},
      {"sleep", "", "", {}},
      {"test", "", "", {}, true},
      {"[", "", "", {}, true},
      {"cat", "AbeEnstTuv", "",
       Longs{"--show-all", "--number-nonblank", "--show-ends", "--number", "--squeeze-blank", "--show-tabs",
             "--show-nonprinting"}},
      {"ls", "aAbBcCdfFgGhHiklLmnNopqQrRsStuUvxXZ1", "ITw",
       Longs{"--all",
             "--almost-all",
             "--author",
             "--escape",
             "--block-size=",
             "--ignore-backups",
             "--color",
             "--color=",
             "--directory",
             "--classify",
             "--file-type",
             "--format=",
             "--full-time",
             "--group-directories-first",
             "--no-group",
             "--human-readable",
             "--si",
             "--dereference-command-line",
             "--hide=",
             "--indicator-style=",
             "--inode",
             "--ignore=",
             "--kibibytes",
             "--dereference",
             "--literal",
             "--numeric-uid-gid",
             "--hide-control-chars",
             "--show-control-chars",
             "--quote-name",
             "--quoting-style=",
             "--reverse",
             "--recursive",
             "--size",
             "--sort=",
             "--time=",
             "--time-style=",
             "--tabsize=",
             "--width=",
             "--context",
             "--zero"}},
      {"head", "qvz0123456789", "nc",
       Longs{"--bytes=", "--lines=", "--quiet", "--silent", "--verbose", "--zero-terminated"}},
      {"tail", "fFqvz0123456789", "ncs",
       Longs{"--bytes=", "--follow", "--follow=", "--lines=", "--pid=", "--quiet", "--silent", "--retry",
             "--sleep-interval=", "--verbose", "--zero-terminated", "--max-unchanged-stats="}},
      {"wc", "clmwL", "",
       Longs{"--bytes", "--chars", "--lines", "--words", "--max-line-length", "--files0-from=", "--total="}},
      // Not --compress-program, which names a program to run.
      {"sort", "bdfgiMhnRrVcCmsuz", "koStT",
       Longs{"--ignore-leading-blanks",
             "--dictionary-order",
             "--ignore-case",
             "--general-numeric-sort",
             "--ignore-nonprinting",
             "--month-sort",
             "--human-numeric-sort",
             "--numeric-sort",
             "--random-sort",
             "--random-source=",
             "--reverse",
             "--sort=",
             "--version-sort",
             "--batch-size=",
             "--check",
             "--check=",
             "--debug",
             "--files0-from=",
             "--key=",
             "--merge",
             "--output=",
             "--stable",
             "--buffer-size=",
             "--field-separator=",
             "--temporary-directory=",
             "--parallel=",
             "--unique",
             "--zero-terminated"}},
      {"uniq", "cdDiuz", "fsw",
       Longs{"--count", "--repeated", "--all-repeated", "--all-repeated=", "--skip-fields=", "--group",
             "--group=", "--ignore-case", "--skip-chars=", "--unique", "--zero-terminated", "--check-chars="}},
      {"grep", "EFGPiyvwxcLloqsbHhnTZzUraRI", "efmABCdD",
       Longs{"--extended-regexp",
             "--fixed-strings",
             "--basic-regexp",
             "--perl-regexp",
             "--regexp=",
             "--file=",
             "--ignore-case",
             "--no-ignore-case",
             "--word-regexp",
             "--line-regexp",
             "--null-data",
             "--no-messages",
             "--invert-match",
             "--max-count=",
             "--byte-offset",
             "--line-number",
             "--line-buffered",
             "--with-filename",
             "--no-filename",
             "--label=",
             "--only-matching",
             "--quiet",
             "--silent",
             "--binary-files=",
             "--text",
             "--directories=",
             "--devices=",
             "--recursive",
             "--dereference-recursive",
             "--include=",
             "--exclude=",
             "--exclude-from=",
             "--exclude-dir=",
             "--files-without-match",
             "--files-with-matches",
             "--count",
             "--initial-tab",
             "--null",
             "--before-context=",
             "--after-context=",
             "--context=",
             "--color",
             "--color=",
             "--colour",
             "--colour="}},
      {"cut", "nsz", "bcdf",
       Longs{"--bytes=", "--characters=", "--delimiter=", "--fields=", "--complement", "--only-delimited",
             "--output-delimiter=", "--zero-terminated"}},
      {"tr", "cCdst", "", Longs{"--complement", "--delete", "--squeeze-repeats", "--truncate-set1"}},
      {"tee", "aip", "", Longs{"--append", "--ignore-interrupts", "--output-error", "--output-error="}},
      {"mkdir", "pvZ", "m", Longs{"--mode=", "--parents", "--verbose", "--context"}},
      {"rmdir", "pv", "", Longs{"--ignore-fail-on-non-empty", "--parents", "--verbose"}},
      {"rm", "fiIrRdv", "",
       Longs{"--force", "--interactive", "--interactive=", "--one-file-system", "--recursive", "--dir", "--verbose"}},
      {"cp", "abdfHilLnPprsTuvxZ", "St",
       Longs{"--archive",
             "--attributes-only",
             "--backup",
             "--backup=",
             "--copy-contents",
             "--force",
             "--interactive",
             "--link",
             "--dereference",
             "--no-clobber",
             "--no-dereference",
             "--preserve",
             "--preserve=",
             "--no-preserve=",
             "--parents",
             "--recursive",
             "--reflink",
             "--reflink=",
             "--remove-destination",
             "--sparse=",
             "--strip-trailing-slashes",
             "--symbolic-link",
             "--suffix=",
             "--target-directory=",
             "--no-target-directory",
             "--update",
             "--update=",
             "--verbose",
             "--one-file-system",
             "--debug"}},
      {"mv", "bfinTuvZ", "St",
       Longs{"--backup", "--backup=", "--force", "--interactive", "--no-clobber", "--strip-trailing-slashes",
             "--suffix=", "--target-directory=", "--no-target-directory", "--update", "--update=", "--verbose"}},
      {"ln", "bdFfinLPrsTv", "St",
       Longs{"--backup", "--backup=", "--directory", "--force", "--interactive", "--logical", "--no-dereference",
             "--physical", "--relative", "--symbolic", "--suffix=", "--target-directory=", "--no-target-directory",
             "--verbose"}},
      {"touch", "acfhm", "drt", Longs{"--no-create", "--date=", "--no-dereference", "--reference=", "--time="}},
      // "-x", "-w", "-rw" and the like are modes.
      {"chmod", "cfvRrwxXstugoa", "",
       Longs{"--changes", "--silent", "--quiet", "--verbose", "--reference=", "--recursive"}},
      {"chown", "cfvRhHLP", "",
       Longs{"--changes", "--dereference", "--no-dereference", "--from=", "--quiet", "--silent",
             "--reference=", "--recursive", "--verbose"}},
      {"truncate", "co", "rs", Longs{"--no-create", "--io-blocks", "--reference=", "--size="}},
      {"mktemp", "dqtu", "p", Longs{"--directory", "--dry-run", "--quiet", "--suffix=", "--tmpdir", "--tmpdir="}},
      {"basename", "az", "s", Longs{"--multiple", "--suffix=", "--zero"}},
      {"dirname", "z", "", Longs{"--zero"}},
      {"pwd", "LP", "", Longs{"--logical", "--physical"}},
      {"date", "uR", "dfIrs",
       Longs{"--date=", "--debug", "--file=", "--iso-8601", "--iso-8601=", "--rfc-email",
             "--rfc-3339=", "--reference=", "--utc", "--universal"}},
      {"stat", "LftZ", "c", Longs{"--dereference", "--file-system", "--format=", "--printf=", "--terse"}},
      {"du", "0abcDhHklLmPsSx", "BdtX",
       Longs{"--null",
             "--all",
             "--apparent-size",
             "--block-size=",
             "--bytes",
             "--total",
             "--dereference-args",
             "--files0-from=",
             "--human-readable",
             "--inodes",
             "--dereference",
             "--count-links",
             "--max-depth=",
             "--no-dereference",
             "--separate-dirs",
             "--si",
             "--summarize",
             "--threshold=",
             "--time",
             "--time=",
             "--time-style=",
             "--exclude-from=",
             "--exclude=",
             "--one-file-system"}},
      {"df", "ahHiklPTv", "Btx",
       Longs{"--all", "--block-size=", "--human-readable", "--si", "--inodes", "--local", "--no-sync", "--output",
             "--output=", "--portability", "--print-type", "--sync", "--total", "--type=", "--exclude-type="}},
      {"sha256sum", "bctwz", "",
       Longs{"--binary", "--check", "--tag", "--text", "--zero", "--ignore-missing", "--quiet", "--status", "--strict",
             "--warn"}},
      {"md5sum", "bctwz", "",
       Longs{"--binary", "--check", "--tag", "--text", "--zero", "--ignore-missing", "--quiet", "--status", "--strict",
             "--warn"}},
      {"realpath", "eLmPqsz", "",
       Longs{"--canonicalize-existing", "--canonicalize-missing", "--logical", "--physical", "--quiet",
             "--relative-to=", "--relative-base=", "--no-symlinks", "--strip", "--zero"}},
      {"readlink", "efmnqsvz", "",
       Longs{"--canonicalize", "--canonicalize-existing", "--canonicalize-missing", "--no-newline", "--quiet",
             "--silent", "--verbose", "--zero"}},
      // Not -l (--paginate), which passes the output through pr.
      {"diff", "abBcdeEfinNpqrstTuwyZ", "CDFISUWxX",
       Longs{"--normal",
             "--brief",
             "--report-identical-files",
             "--context",
             "--context=",
             "--unified",
             "--unified=",
             "--ed",
             "--rcs",
             "--side-by-side",
             "--width=",
             "--left-column",
             "--suppress-common-lines",
             "--show-c-function",
             "--show-function-line=",
             "--label=",
             "--expand-tabs",
             "--initial-tab",
             "--tabsize=",
             "--suppress-blank-empty",
             "--new-file",
             "--unidirectional-new-file",
             "--ignore-case",
             "--ignore-tab-expansion",
             "--ignore-trailing-space",
             "--ignore-space-change",
             "--ignore-all-space",
             "--ignore-blank-lines",
             "--ignore-matching-lines=",
             "--text",
             "--strip-trailing-cr",
             "--recursive",
             "--exclude=",
             "--exclude-from=",
             "--starting-file=",
             "--from-file=",
             "--to-file=",
             "--ignore-file-name-case",
             "--no-ignore-file-name-case",
             "--minimal",
             "--horizon-lines=",
             "--speed-large-files",
             "--color",
             "--color=",
             "--no-dereference"}},
      {"cmp", "bls", "in", Longs{"--print-bytes", "--ignore-initial=", "--verbose", "--bytes=", "--quiet", "--silent"}},
      // Not -s (--strip, --strip-program), which runs a strip program.
      {"install", "bCcDdpTvZ", "gmotS",
       Longs{"--backup", "--backup=", "--compare", "--directory",
             "--group=", "--mode=", "--owner=", "--preserve-timestamps",
             "--suffix=", "--target-directory=", "--no-target-directory", "--verbose", "--preserve-context"}},
      {"base64", "di", "w", Longs{"--decode", "--ignore-garbage", "--wrap="}},
      // Not -L or --from-file: modules and filters read from files.
      {"jq", "nrjacsSCMe", "", Longs{"--null-input",   "--raw-input",   "--slurp",        "--compact-output",
                                     "--tab",          "--indent=",     "--color-output", "--monochrome-output",
                                     "--ascii-output", "--unbuffered",  "--sort-keys",    "--raw-output",
                                     "--join-output",  "--exit-status", "--arg=",         "--argjson=",
                                     "--args",         "--jsonargs",    "--seq",          "--stream"}},
      {"unzip", "acfjlLnopqtuvzCKMNTUVXx", "dP", {}},
      // Not gunzip: a script that starts the gzip it finds on PATH.
      {"gzip", "cdfklLnNqrtv123456789", "S",
       Longs{"--stdout", "--to-stdout", "--decompress", "--uncompress", "--force", "--keep", "--list", "--no-name",
             "--name", "--quiet", "--recursive", "--suffix=", "--test", "--verbose", "--fast", "--best"}},
  };
  return programs;
}

}  // namespace

std::span<const std::string_view> inert_variable_names() { return kInertVariables; }

bool inert_variable(std::string_view name, std::string_view value) {
  return std::find(std::begin(kInertVariables), std::end(kInertVariables), name) != std::end(kInertVariables) &&
         plain_value(name, value);
}

std::vector<std::string> variables_not_known_inert(const std::map<std::string, std::string>& vars) {
  std::vector<std::string> out;
  for (const auto& [name, value] : vars)
    if (!inert_variable(name, value)) out.push_back(name);
  return out;
}

std::span<const PlainProgram> plain_programs() { return table(); }

const PlainProgram* plain_program(std::string_view name) {
  const auto& programs = table();
  auto it = std::find_if(programs.begin(), programs.end(), [&](const PlainProgram& p) { return p.name == name; });
  return it == programs.end() ? nullptr : &*it;
}

namespace {

// The option at `argv[i]` (one that starts with "-", not "-" or "--"):
// none when `program` knows it, `i` then past a value it took; else the word.
std::optional<std::string> read_option(const PlainProgram& program, const std::vector<std::string>& argv, size_t& i) {
  const std::string& word = argv[i];
  if (word == "--help" || word == "--version") return std::nullopt;
  auto listed = [&](std::string_view option) {
    return std::find(program.long_options.begin(), program.long_options.end(), option) != program.long_options.end();
  };
  if (word.starts_with("--")) {
    const size_t eq = word.find('=');
    const std::string name = word.substr(0, eq);
    if (eq == std::string::npos && listed(name)) return std::nullopt;
    if (!listed(name + "=")) return word;
    if (eq == std::string::npos) ++i;
    return std::nullopt;
  }
  for (size_t k = 1; k < word.size(); ++k) {
    if (program.flags.find(word[k]) != std::string_view::npos) continue;
    if (program.valued.find(word[k]) == std::string_view::npos) return word;
    if (k + 1 == word.size()) ++i;
    break;
  }
  return std::nullopt;
}

bool option_word(const std::string& word) { return word.starts_with("-") && word != "-"; }

}  // namespace

std::optional<std::string> unknown_option(const PlainProgram& program, const std::vector<std::string>& argv,
                                          size_t from) {
  if (program.any_words) return std::nullopt;
  for (size_t i = from; i < argv.size(); ++i) {
    if (argv[i] == "--") return std::nullopt;
    if (!option_word(argv[i])) continue;
    if (auto unknown = read_option(program, argv, i)) return unknown;
  }
  return std::nullopt;
}

const PlainProgram* plain_wrapper(std::string_view name) {
  static const std::vector<PlainProgram> wrappers{
      {"timeout", "v", "ks", Longs{"--preserve-status", "--foreground", "--verbose", "--kill-after=", "--signal="}},
      {"nice", "0123456789", "n", Longs{"--adjustment="}},
      {"time", "pvqa", "fo", Longs{"--portability", "--verbose", "--quiet", "--append", "--format=", "--output="}},
  };
  auto it = std::find_if(wrappers.begin(), wrappers.end(), [&](const PlainProgram& p) { return p.name == name; });
  return it == wrappers.end() ? nullptr : &*it;
}

bool plain_run_writes(const std::vector<std::string>& argv) {
  if (argv.empty()) return false;
  static constexpr std::string_view kWriters[] = {"tee",      "mkdir",  "rmdir",   "rm",    "cp",
                                                  "mv",       "ln",     "touch",   "chmod", "chown",
                                                  "truncate", "mktemp", "install", "unzip", "gzip"};
  const std::string_view name = argv[0];
  if (std::find(std::begin(kWriters), std::end(kWriters), name) != std::end(kWriters)) return true;
  // An option word with the short option `flag` in its cluster (before a
  // value it takes), or the long option `long_name`.
  auto has_option = [&](char flag, std::string_view long_name, std::string_view valued) {
    for (size_t i = 1; i < argv.size(); ++i) {
      const std::string& word = argv[i];
      if (word == "--") return false;
      if (word.starts_with("--")) {
        if (word == long_name || word.starts_with(std::string(long_name) + "=")) return true;
        continue;
      }
      if (!word.starts_with("-")) continue;
      for (size_t k = 1; k < word.size(); ++k) {
        if (word[k] == flag) return true;
        if (valued.find(word[k]) != std::string_view::npos) break;
      }
    }
    return false;
  };
  if (name == "sort") return has_option('o', "--output", "koStT");
  if (name == "time") return has_option('o', "--output", "fo");
  if (name == "uniq") {
    // "uniq [options] [input [output]]": a second operand is written.
    const PlainProgram* uniq = plain_program("uniq");
    size_t at = 1;
    if (!uniq || options_end(*uniq, argv, at)) return true;
    return argv.size() - at > 1;
  }
  return false;
}

std::optional<std::string> options_end(const PlainProgram& program, const std::vector<std::string>& argv, size_t& at) {
  for (; at < argv.size(); ++at) {
    if (argv[at] == "--") {
      ++at;
      return std::nullopt;
    }
    if (!option_word(argv[at])) return std::nullopt;
    if (auto unknown = read_option(program, argv, at)) return unknown;
  }
  return std::nullopt;
}

}  // namespace zarvo

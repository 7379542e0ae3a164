// A folder of real-looking text files for the knowledge benchmarks: Markdown
// notes with long paragraphs, manual-like pages of short lines, and lists,
// in English and Chinese mixed, with words drawn by a Zipf-like law from a
// vocabulary of common words and a long tail of rare ones. Seeded: the same
// arguments give the same files.
#pragma once

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "bench_files.h"

namespace zarvo {

class BenchTextCorpus {
 public:
  explicit BenchTextCorpus(uint64_t seed) : seed_(seed * 0x9E3779B97F4A7C15ull + 1) {}

  // `files` files below `root`, in folders of 50; answers the bytes written.
  uint64_t write_folder(const std::filesystem::path& root, int files) {
    uint64_t bytes = 0;
    for (int i = 0; i < files; ++i) {
      const bool manual = i % 3 == 1;
      std::string text = manual ? manual_page() : markdown_note();
      bytes += text.size();
      const std::string name = "part-" + std::to_string(i / 50) + "/" + (manual ? "page-" : "note-") +
                               std::to_string(i) + (manual ? ".txt" : ".md");
      write_bench_file(root / name, text);
    }
    return bytes;
  }

 private:
  uint32_t next() {
    seed_ ^= seed_ << 13;
    seed_ ^= seed_ >> 7;
    seed_ ^= seed_ << 17;
    return static_cast<uint32_t>(seed_ >> 16);
  }
  // 0 … n-1, the low numbers far more often (about 1/k).
  uint32_t zipf(uint32_t n) {
    const double u = (next() % 1000000) / 1000000.0;
    uint32_t k = static_cast<uint32_t>(std::pow(static_cast<double>(n), u)) - 1;
    return k >= n ? n - 1 : k;
  }

  std::string english_word() {
    static const char* const kCommon[] = {"the",          "of",          "and",           "to",
                                          "in",           "is",          "that",          "for",
                                          "it",           "as",          "with",          "be",
                                          "on",           "not",         "this",          "by",
                                          "are",          "or",          "from",          "file",
                                          "system",       "option",      "value",         "user",
                                          "when",         "which",       "can",           "will",
                                          "each",         "command",     "default",       "set",
                                          "time",         "line",        "data",          "name",
                                          "used",         "process",     "list",          "output",
                                          "input",        "directory",   "package",       "server",
                                          "error",        "see",         "also",          "following",
                                          "program",      "version",     "configuration", "specified",
                                          "number",       "example",     "information",   "support",
                                          "library",      "function",    "memory",        "network",
                                          "address",      "string",      "character",     "section",
                                          "manual",       "document",    "index",         "search",
                                          "query",        "result",      "record",        "table",
                                          "column",       "block",       "source",        "archive",
                                          "backup",       "kernel",      "device",        "module",
                                          "thread",       "signal",      "buffer",        "socket",
                                          "protocol",     "certificate", "license",       "copyright",
                                          "distribution", "maintainer",  "upstream",      "changelog",
                                          "dependency",   "release",     "contract",      "agreement",
                                          "party",        "article",     "clause",        "liability",
                                          "payment",      "termination", "notice"};
    constexpr uint32_t kCommonCount = sizeof(kCommon) / sizeof(kCommon[0]);
    // Now and then a word from a tail far longer than the vocabulary (names,
    // identifiers, typing errors): as in real text, many words occur once.
    const uint32_t k = next() % 300 == 0 ? 20000 + next() % 4000000 : zipf(20000);
    if (k < kCommonCount) return kCommon[k];
    // The long tail: made-up but pronounceable, so rare words exist.
    static const char* const kSyllables[] = {"ka", "lo",  "mi",  "ter", "zu", "pra", "ven", "dol", "sif", "qua",
                                             "ne", "bri", "tas", "gor", "ul", "fen", "ix",  "mor", "sta", "vel"};
    std::string word;
    for (uint32_t n = k; n > 0 || word.empty(); n /= 20) word += kSyllables[n % 20];
    return word;
  }

  std::string chinese_word() {
    static const char32_t kCommon[] =
        U"的一是在不了有和人这中大为上个国我以要他时来用们生到作地于出就分对成会可主发年动同工也能下过子说产种面而方"
        U"后多定行学法所民得经十三之进着等部度家电力里如水化高自二理起小物现实加量都两体制机当使点从业本去把性好应开它"
        U"合还因由其些然前外天政四日那社义事平形相全表间样与关各重新线内数正心反你明看原又么利比或但质气第向道命此变条"
        U"只没结解问意建月公无系军很情者最立代想已通并提直题党程展五果料象员革位入常文总次品式活设及管特件长求老头基资"
        U"边流路级少图山统接知较将组见计别她手角期根论运农指几九区强放决西被干做必战先回则任取据处队南给色光门即保治北"
        U"造百规热领七海口东导器压志世金增争济阶油思术极交受联什认六共权收证改清己美再采转更单风切打白教速花带安场身车"
        U"例真务具万每目至达走积示议声报斗完类八离华名确才科张信马节话米整空元况今集温传土许步群广石记需段研界拉林律叫"
        U"且究观越织装影算低持音众书布复容儿须际商非验连断深难近矿千周委素技备半办青省列习响约支般史感劳便团往酸历市克"
        U"何除消构府称太准精值号率族维划选标写存候毛亲快效斯院查江型眼王按格养易置派层片始却专状育厂京识适属圆包火住调"
        U"满县局照参红细引听该铁价严";
    constexpr uint32_t kCount = sizeof(kCommon) / sizeof(kCommon[0]) - 1;
    std::string word;
    const uint32_t length = 1 + next() % 3;
    for (uint32_t i = 0; i < length; ++i) append_utf8(word, kCommon[zipf(kCount)]);
    return word;
  }

  static void append_utf8(std::string& out, char32_t c) {
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xE0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }

  // About `chars` characters of one language or both, with the sentence
  // punctuation of each.
  std::string sentence_run(size_t chars) {
    std::string out;
    size_t count = 0;
    const uint32_t mix = next() % 4;  // 0, 1: English; 2: Chinese; 3: both
    while (count < chars) {
      const bool chinese = mix == 2 || (mix == 3 && next() % 2);
      if (chinese) {
        std::string word = chinese_word();
        count += word.size() / 3;
        out += word;
        const uint32_t p = next() % 12;
        if (p == 0) out += "。";
        else if (p == 1) out += "，";
        else if (p == 2) out += "；";
      } else {
        if (!out.empty() && out.back() != ' ') out += ' ';
        std::string word = english_word();
        count += word.size() + 1;
        out += word;
        const uint32_t p = next() % 14;
        if (p == 0) out += ".";
        else if (p == 1) out += ",";
      }
    }
    return out;
  }

  // Headings and paragraphs of long lines, now and then a list.
  std::string markdown_note() {
    std::string out = "# " + sentence_run(12) + "\n\n";
    const uint32_t sections = 2 + next() % 6;
    for (uint32_t s = 0; s < sections; ++s) {
      out += "## " + sentence_run(8 + next() % 10) + "\n\n";
      const uint32_t paragraphs = 2 + next() % 8;
      for (uint32_t p = 0; p < paragraphs; ++p) {
        if (next() % 5 == 0) {
          const uint32_t items = 2 + next() % 6;
          for (uint32_t i = 0; i < items; ++i) out += "- " + sentence_run(10 + next() % 50) + "\n";
        } else {
          const uint32_t lines = 1 + next() % 3;
          for (uint32_t l = 0; l < lines; ++l) out += sentence_run(80 + next() % 600) + "\n";
        }
        out += "\n";
      }
    }
    return out;
  }

  // A manual page's shape: upper-case headings and many short lines.
  std::string manual_page() {
    std::string out;
    static const char* const kHeadings[] = {"NAME",        "SYNOPSIS", "DESCRIPTION", "OPTIONS", "FILES",
                                            "ENVIRONMENT", "EXAMPLES", "SEE ALSO",    "AUTHOR"};
    for (const char* heading : kHeadings) {
      out += std::string(heading) + "\n";
      const uint32_t paragraphs = 1 + next() % 6;
      for (uint32_t p = 0; p < paragraphs; ++p) {
        const uint32_t lines = 1 + next() % 14;
        for (uint32_t l = 0; l < lines; ++l)
          out +=
              (next() % 3 == 0 ? "       -" + english_word() + "  " : "       ") + sentence_run(8 + next() % 60) + "\n";
        out += "\n";
      }
    }
    return out;
  }

  uint64_t seed_;
};

}  // namespace zarvo

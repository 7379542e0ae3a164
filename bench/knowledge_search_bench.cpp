// An indexed knowledge Search of a source of 100,000 blocks against the
// block search alone in the same run: the tool adds the anchors, the evidence
// pack and the retrieval run to what the block search finds. Then the block
// search over 120,000 blocks of library-like text (long and short lines,
// English and Chinese, common and rare words) against a plain FTS5 MATCH of
// the same terms ORDER BY rank on the same blocks, query by query in turn:
// p50, p90 and their ratios.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <cstdlib>
#include <string>
#include <vector>

#include "app_state/app_state.h"
#include "app_state/app_store.h"
#include "file_refs/document_source_seal.h"
#include "knowledge_index/block_search.h"
#include "knowledge_index/citation_anchors.h"
#include "knowledge_index/document_block_writers.h"
#include "knowledge_index/schema.h"
#include "tools/knowledge_search/knowledge_tool.h"

namespace {

namespace fs = std::filesystem;
using namespace zarvo;

constexpr int kBlocks = 100000;
const char* const kWords[] = {"contract", "notice", "party",   "term",     "lease",   "payment",   "damages", "clause",
                              "court",    "appeal", "statute", "evidence", "witness", "liability", "breach",  "tenant"};

struct BenchIndex {
  BenchIndex() {
    std::string pattern = (fs::temp_directory_path() / "zarvo-knowledge-search-bench-XXXXXX").string();
    root = mkdtemp(pattern.data());
    docs = root / "docs";
    fs::create_directories(docs);
    auto store = std::make_unique<AppStore>();
    store->spaces.push_back(SpaceRecord{"default", "默认空间", "1", "2"});
    store->active_space_id = "default";
    store->settings = Json::object();
    DocumentKnowledgeSourceRecord source;
    source.id = "bench-src";
    source.name = "Bench";
    source.root_path = docs.string();
    store->document_sources.push_back(source);
    // The registry's entry, sealed for the folder as the app seals one it registers.
    const fs::path registry = root / "workspace" / "knowledge" / "docs" / "sources.json";
    fs::create_directories(registry.parent_path());
    std::ofstream(registry) << Json::array(
                                   {Json{{"id", source.id},
                                         {"name", source.name},
                                         {"rootPath", source.root_path},
                                         {kRootSealMember, document_source_seal(source.id, fs::canonical(docs))}}})
                                   .dump();
    state = make_app_state(root / "zarvo-state.json", std::move(store), root / "workspace");
    std::vector<DocumentBlockRecord> blocks;
    blocks.reserve(kBlocks);
    for (int i = 0; i < kBlocks; ++i) {
      DocumentBlockRecord b;
      const std::string n = std::to_string(i);
      b.block_id = "blk-" + n;
      b.document_id = "doc-" + std::to_string(i / 20);
      b.source_id = "bench-src";
      b.source_name = "Bench";
      b.root_path = docs.string();
      b.relative_path = "file-" + std::to_string(i / 20) + ".md";
      b.absolute_path = (docs / b.relative_path).string();
      b.block_type = "paragraph";
      b.block_index = i % 20;
      b.line_start = 1;
      b.line_end = 2;
      std::string text;
      for (int w = 0; w < 24; ++w) text += std::string(kWords[(i * 7 + w * 3) % 16]) + (w % 8 == 7 ? ". " : " ");
      text += "item " + n + ".";
      b.text = text;
      b.normalized_text = text;
      b.updated_at = "2026-01-01T00:00:00Z";
      blocks.push_back(std::move(b));
    }
    if (!replace_source_blocks(*state, "bench-src", blocks).ok()) std::abort();
    if (!replace_source_citation_anchors(*state, "bench-src", build_citation_anchors(blocks)).ok()) std::abort();
  }
  ~BenchIndex() {
    state.reset();
    std::error_code ec;
    fs::remove_all(root, ec);
  }
  fs::path root, docs;
  std::unique_ptr<AppState> state;
};

BenchIndex& bench_index() {
  static BenchIndex index;
  return index;
}

void BM_BlockSearchAlone100k(benchmark::State& st) {
  BenchIndex& index = bench_index();
  BlockSearchRequest request;
  request.source_id = "bench-src";
  request.query = "contract breach";
  request.path_matches = [](std::string_view) { return true; };
  request.limit = 20;
  for (auto _ : st) {
    auto hits = search_document_blocks(*index.state, request);
    if (!hits.ok()) st.SkipWithError(hits.error().c_str());
    benchmark::DoNotOptimize(hits);
  }
}
BENCHMARK(BM_BlockSearchAlone100k)->Unit(benchmark::kMillisecond);

void BM_KnowledgeSearchIndexed100k(benchmark::State& st) {
  BenchIndex& index = bench_index();
  const Json arguments{{"sourceId", "bench-src"}, {"query", "contract breach"}, {"retrievalMode", "lexical"}};
  for (auto _ : st) {
    auto answer = knowledge_search(*index.state, std::nullopt, arguments);
    if (!answer.ok()) st.SkipWithError(answer.error().c_str());
    benchmark::DoNotOptimize(answer);
  }
}
BENCHMARK(BM_KnowledgeSearchIndexed100k)->Unit(benchmark::kMillisecond);

// Library-like text. Common English words of technical documentation, a few
// thousand rarer made-up words (names, options, identifiers) that occur in a
// handful of blocks each, common Chinese words and rare four-ideograph terms.
constexpr int kLibraryBlocks = 120000;
const char* const kCommonWords[] = {"the",     "file",    "system",    "configuration",
                                    "server",  "option",  "default",   "user",
                                    "package", "command", "install",   "service",
                                    "network", "value",   "list",      "program",
                                    "manual",  "page",    "error",     "support",
                                    "version", "library", "function",  "return",
                                    "string",  "access",  "device",    "kernel",
                                    "module",  "path",    "directory", "process",
                                    "memory",  "output",  "input",     "format",
                                    "read",    "write",   "set",       "use",
                                    "when",    "this",    "that",      "with",
                                    "from",    "can",     "not",       "for",
                                    "and",     "are",     "is",        "be",
                                    "an",      "of",      "to",        "in",
                                    "by",      "on",      "or",        "as",
                                    "it",      "all",     "if"};
const char* const kChineseWords[] = {"合同", "违约", "责任", "当事人", "解除", "赔偿", "法院", "证据", "条款",
                                     "协议", "劳动", "保密", "期限",   "通知", "付款", "争议", "仲裁", "权利",
                                     "义务", "损失", "履行", "变更",   "终止", "文件", "系统", "配置", "服务"};
constexpr int kCommon = sizeof(kCommonWords) / sizeof(kCommonWords[0]);
constexpr int kChinese = sizeof(kChineseWords) / sizeof(kChineseWords[0]);
constexpr uint32_t kRareWords = 6000;

uint32_t next_random(uint32_t& seed) {
  seed = seed * 1664525u + 1013904223u;
  return seed >> 8;
}

std::string rare_word(uint32_t n) {
  static const char* const kSyllables[] = {"vor", "ka",  "lin", "tex", "ru",  "mor", "sel", "qua",
                                           "dri", "fen", "zo",  "pim", "ath", "ul",  "bre", "nox"};
  std::string out;
  for (int i = 0; i < 3; ++i, n /= 16) out += kSyllables[n % 16];
  return out;
}

void append_utf8(std::string& out, uint32_t c) {
  out += static_cast<char>(0xE0 | (c >> 12));
  out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
  out += static_cast<char>(0x80 | (c & 0x3F));
}

std::string rare_chinese(uint32_t n) {
  std::string out;
  for (uint32_t k = 0; k < 4; ++k) append_utf8(out, 0x4E00 + (n * 131 + k * 977) % 20000);
  return out;
}

// Skewed towards the first words, as word use is.
int skewed(uint32_t& seed, int count) {
  const uint32_t a = next_random(seed) % static_cast<uint32_t>(count),
                 b = next_random(seed) % static_cast<uint32_t>(count);
  return static_cast<int>(std::min(a, b));
}

std::string library_line(uint32_t& seed, bool chinese, int words) {
  std::string line;
  for (int w = 0; w < words; ++w) {
    const uint32_t pick = next_random(seed) % 100;
    if (chinese) {
      if (pick < 3) line += rare_chinese(next_random(seed) % kRareWords);
      else if (pick < 80) line += kChineseWords[skewed(seed, kChinese)];
      else line += std::string(w ? " " : "") + kCommonWords[skewed(seed, kCommon)] + " ";
    } else {
      if (w) line += pick < 6 ? ", " : " ";
      if (pick < 4) line += rare_word(next_random(seed) % kRareWords);
      else if (pick < 7) line += kChineseWords[skewed(seed, kChinese)];
      else line += kCommonWords[skewed(seed, kCommon)];
    }
  }
  return line;
}

std::string library_block(int i) {
  uint32_t seed = static_cast<uint32_t>(i) * 2654435761u + 7;
  const bool chinese = next_random(seed) % 4 == 0;
  std::string text;
  const int lines = 1 + static_cast<int>(next_random(seed) % 5);
  for (int l = 0; l < lines; ++l) {
    const bool long_line = next_random(seed) % 3 != 0;
    const int words =
        long_line ? 20 + static_cast<int>(next_random(seed) % 60) : 2 + static_cast<int>(next_random(seed) % 5);
    if (l) text += "\n";
    text += library_line(seed, chinese, words);
  }
  return text;
}

std::vector<std::string> library_queries() {
  std::vector<std::string> out;
  for (uint32_t i = 0; i < 50; ++i) {
    switch (i % 10) {
      case 0: out.push_back(kCommonWords[1 + i % 40]); break;  // a common word
      case 1: out.push_back(std::string(kCommonWords[3 + i % 30]) + " " + kCommonWords[10 + i % 20]); break;
      case 2: out.push_back(rare_word(i * 97 % kRareWords)); break;  // a rare word
      case 3: out.push_back(rare_word(i * 31 % kRareWords) + " " + kCommonWords[20 + i % 10]); break;
      case 4: out.push_back(std::string(kCommonWords[4 + i % 20]).substr(0, 4)); break;  // a word's start
      case 5: out.push_back(kChineseWords[i % kChinese]); break;                         // a Chinese word
      case 6: out.push_back(std::string(kChineseWords[i % kChinese]) + kChineseWords[(i + 3) % kChinese]); break;
      case 7: out.push_back(rare_chinese(i * 53 % kRareWords)); break;                       // a rare term
      case 8: out.push_back(std::string("contract ") + kChineseWords[i % kChinese]); break;  // mixed
      default: out.push_back(rare_word(i * 11 % kRareWords).substr(0, 7)); break;            // part of a rare word
    }
  }
  return out;
}

struct LibraryIndex {
  LibraryIndex() {
    std::string pattern = (fs::temp_directory_path() / "zarvo-library-search-bench-XXXXXX").string();
    root = mkdtemp(pattern.data());
    auto store = std::make_unique<AppStore>();
    store->spaces.push_back(SpaceRecord{"default", "默认空间", "1", "2"});
    store->active_space_id = "default";
    store->settings = Json::object();
    state = make_app_state(root / "zarvo-state.json", std::move(store), root / "workspace");
    std::vector<DocumentBlockRecord> blocks;
    blocks.reserve(kLibraryBlocks);
    for (int i = 0; i < kLibraryBlocks; ++i) {
      DocumentBlockRecord b;
      const int document = i / 30;
      b.document_id = "doc-" + std::to_string(document);
      b.block_id = b.document_id + "#" + std::to_string(i % 30);
      b.source_id = "library";
      b.source_name = "Library";
      b.root_path = (root / "docs").string();
      b.relative_path = "share/doc/" + rare_word(static_cast<uint32_t>(document) % kRareWords) + "/" +
                        kCommonWords[document % kCommon] + "-" + std::to_string(document) + ".txt";
      b.absolute_path = b.root_path + "/" + b.relative_path;
      b.title =
          std::string(kCommonWords[document % kCommon]) + " " + rare_word(static_cast<uint32_t>(document) % kRareWords);
      b.block_type = "paragraph";
      b.block_index = i % 30;
      b.line_start = b.block_index * 4 + 1;
      b.line_end = b.line_start + 3;
      b.text = library_block(i);
      b.normalized_text = normalize_search_text(b.text);
      b.updated_at = "2026-01-01T00:00:00Z";
      blocks.push_back(std::move(b));
    }
    if (!replace_all_document_blocks(*state, blocks).ok()) std::abort();
  }
  ~LibraryIndex() {
    state.reset();
    std::error_code ec;
    fs::remove_all(root, ec);
  }
  fs::path root;
  std::unique_ptr<AppState> state;
};

double percentile(std::vector<double> ms, size_t tenths) {
  std::sort(ms.begin(), ms.end());
  return ms.empty() ? 0 : ms[std::min(ms.size() - 1, ms.size() * tenths / 10)];
}

double since_ms(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// Each iteration runs the 50 queries, each through the block search and then
// through the plain MATCH on its own connection to the same catalog file.
void BM_LibraryBlockSearchAgainstPlainFts(benchmark::State& st) {
  static LibraryIndex index;
  const std::vector<std::string> queries = library_queries();
  auto root = knowledge_index_root(*index.state);
  if (!root.ok()) return st.SkipWithError(root.error().c_str());
  auto plain = open_catalog_file(*root / kKnowledgeCatalogFileName);
  if (!plain.ok()) return st.SkipWithError(plain.error().c_str());
  std::vector<double> ours, reference;
  size_t hits = 0;
  for (auto _ : st) {
    for (const std::string& query : queries) {
      BlockSearchRequest request;
      request.source_id = "library";
      request.query = query;
      request.limit = 20;
      auto start = std::chrono::steady_clock::now();
      auto found = search_document_blocks(*index.state, request);
      ours.push_back(since_ms(start));
      if (!found.ok()) return st.SkipWithError(found.error().c_str());
      hits += found->size();

      start = std::chrono::steady_clock::now();
      std::string expression;
      for (const std::string& term : block_query_terms(normalize_search_text(query)))
        expression += (expression.empty() ? "\"" : " OR \"") + term + "\"";
      auto stmt = plain->cached(
          "SELECT block_id FROM knowledge_document_blocks_fts WHERE knowledge_document_blocks_fts MATCH ?1 "
          "AND source_id = ?2 ORDER BY rank LIMIT 20");
      if (!stmt.ok()) return st.SkipWithError(stmt.error().c_str());
      (*stmt)->bind(1, expression).bind(2, "library");
      size_t rows = 0;
      while ((*stmt)->step().value_or(false)) ++rows;
      (*stmt)->reset();
      reference.push_back(since_ms(start));
      benchmark::DoNotOptimize(rows);
    }
  }
  st.counters["p50_ms"] = percentile(ours, 5);
  st.counters["p90_ms"] = percentile(ours, 9);
  st.counters["fts_p50_ms"] = percentile(reference, 5);
  st.counters["fts_p90_ms"] = percentile(reference, 9);
  st.counters["ratio_p50"] = percentile(ours, 5) / std::max(percentile(reference, 5), 1e-6);
  st.counters["ratio_p90"] = percentile(ours, 9) / std::max(percentile(reference, 9), 1e-6);
  st.counters["hits_per_query"] = static_cast<double>(hits) / static_cast<double>(ours.size());
}
BENCHMARK(BM_LibraryBlockSearchAgainstPlainFts)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

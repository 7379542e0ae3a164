// A document source of hostile files registered through `zarvo --headless`
// while the program's process tree is watched against a memory cap: a
// workbook whose 4 MiB shared string fills 60,000 cells, an archive of 4 MiB
// lines, a chain of 1,900 folders, links out of the folder (a file, a
// folder, the process's environment), a dangling link and two links naming
// each other at its top, and a PDF whose text never comes. The run ends, the
// folder's other files are indexed, the files that fail are recorded, and
// the program answers meanwhile.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <thread>
#include <vector>

#include "app_state/app_store.h"
#include "document_parse/document_fixtures.h"
#include "agent_host/fake_program.h"
#include "knowledge_index/catalog_connection.h"
#include "support/headless_child.h"
#include "support/process_state.h"
#include "support/temp_env.h"

namespace zarvo {
namespace {

namespace fs = std::filesystem;

// Indexing this folder peaks at about 1.07 GB resident (the archive's 128 MiB
// of text is held a few times over while its one document is written), so a
// cap of exactly 1 GiB failed or passed by how the sampling fell; the cap
// keeps a fixed margin above that peak and still stops a run whose memory
// grows with the hostile files' inflated sizes (the workbook alone would
// expand to about 234 GiB).
constexpr uint64_t kMemoryCap = uint64_t{5} << 28;  // 1.25 GiB

// The resident bytes of `root` and every process below it, from /proc.
uint64_t tree_resident_bytes(pid_t root) {
  std::map<pid_t, std::pair<pid_t, uint64_t>> processes;  // pid -> parent, resident pages
  std::error_code ec;
  for (fs::directory_iterator it("/proc", ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
    // A process may end while it is read.
    const std::string stat = testing::read_proc_file((it->path() / "stat").string());
    const size_t close = stat.rfind(')');
    if (close == std::string::npos) continue;
    std::istringstream fields(stat.substr(close + 2));
    std::vector<std::string> values;
    for (std::string value; fields >> value;) values.push_back(value);
    if (values.size() < 22) continue;  // state, parent, ... resident pages at the 22nd
    processes[std::stoi(name)] = {std::stoi(values[1]), std::stoull(values[21])};
  }
  uint64_t pages = 0;
  for (const auto& [pid, entry] : processes) {
    for (pid_t at = pid; at > 1;) {
      if (at == root) {
        pages += entry.second;
        break;
      }
      auto up = processes.find(at);
      if (up == processes.end()) break;
      at = up->second.first;
    }
  }
  return pages * static_cast<uint64_t>(::sysconf(_SC_PAGESIZE));
}

// Samples the tree's resident memory until stopped; past the cap the
// program is killed, so the test fails instead of the machine.
class MemoryWatch {
 public:
  explicit MemoryWatch(pid_t pid)
      : thread_([this, pid] {
          while (!stop_.load()) {
            const uint64_t now = tree_resident_bytes(pid);
            if (now > peak_.load()) peak_.store(now);
            if (now > kMemoryCap) {
              exceeded_.store(true);
              ::kill(pid, SIGKILL);
              return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
          }
        }) {}
  ~MemoryWatch() { stop(); }
  void stop() {
    stop_.store(true);
    if (thread_.joinable()) thread_.join();
  }
  uint64_t peak() const { return peak_.load(); }
  bool exceeded() const { return exceeded_.load(); }

 private:
  std::atomic<bool> stop_{false};
  std::atomic<bool> exceeded_{false};
  std::atomic<uint64_t> peak_{0};
  std::thread thread_;
};

// A workbook of one sheet: `cells` cells all naming one shared string of
// `string_bytes` letters.
std::string shared_string_workbook(size_t cells, size_t string_bytes) {
  std::string rows;
  for (size_t done = 0, row = 1; done < cells; ++row) {
    rows += "<row r=\"" + std::to_string(row) + "\">";
    for (size_t c = 0; c < 100 && done < cells; ++c, ++done) rows += R"(<c t="s"><v>0</v></c>)";
    rows += "</row>";
  }
  return testing::zip_bytes(
      {{"xl/workbook.xml", R"(<workbook xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships">)"
                           R"(<sheets><sheet name="S" sheetId="1" r:id="rId1"/></sheets></workbook>)"},
       {"xl/_rels/workbook.xml.rels",
        R"(<Relationships><Relationship Id="rId1" Target="worksheets/sheet1.xml"/></Relationships>)"},
       {"xl/sharedStrings.xml", "<sst><si><t>" + std::string(string_bytes, 'w') + "</t></si></sst>"},
       {"xl/worksheets/sheet1.xml", "<worksheet><sheetData>" + rows + "</sheetData></worksheet>"}});
}

// An archive of `entries` text files, each one line of words just under
// the archive's 4 MiB entry limit (a line is never split into blocks).
std::string long_line_archive(size_t entries) {
  std::string period;
  uint32_t seed = 12345;
  while (period.size() < 4096) {
    seed = seed * 1103515245u + 12345u;
    const size_t length = 3 + (seed >> 16) % 7;
    for (size_t i = 0; i < length; ++i) {
      seed = seed * 1103515245u + 12345u;
      period.push_back(static_cast<char>('a' + (seed >> 16) % 26));
    }
    period.push_back(' ');
  }
  std::string line;
  const size_t size = (size_t{4} << 20) - 64;
  while (line.size() < size) line += period;
  line.resize(size);
  testing::ZipEntries files;
  for (size_t i = 0; i < entries; ++i) files.emplace_back("line" + std::to_string(i) + ".txt", line);
  return testing::zip_bytes(files);
}

// Asks for the index status until no run is due or running and `done` holds
// (at most about five minutes). A run that failed ends the wait with its
// error: none follows it by itself, and the disk filling up is one way the
// run fails on a crowded machine.
Json wait_for_quiet_index(testing::HeadlessChild& child, int& id, const std::function<bool()>& done) {
  for (int i = 0; i < 3000; ++i) {
    const Json status = testing::ask_channel(child, id++, "knowledge:get-index-status", Json::object()).reply["value"];
    if (!status.is_object()) break;  // the program has gone
    const bool quiet = status["isBuilding"] == false && status["pendingCount"] == 0;
    if (quiet && done()) return status;
    if (quiet && status["lastError"].is_string()) {
      ADD_FAILURE() << "the index run failed: " << status["lastError"].get<std::string>();
      return Json();
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  ADD_FAILURE() << "the index run did not end";
  return Json();
}

TEST(HostileSourceHeadless, AFolderOfHostileFilesIsIndexedUnderAMemoryCapWhileTheProgramAnswers) {
  testing::TempEnv env;
  testing::write_file(env.app_data() / "zarvo-state.json", record_text(testing::initial_local_store()));
  const fs::path folder = env.root() / "hostile";
  testing::write_file(folder / "good.md", "# Good\n\nkept alpha words\n");
  testing::write_file(folder / "sub" / "other.md", "kept beta words\n");
  testing::write_file(folder / "book.xlsx", shared_string_workbook(60000, size_t{4} << 20));
  const std::string archive = long_line_archive(32);
  ASSERT_LE(archive.size(), size_t{4} << 20);  // within the archive's size limit, so it is read
  testing::write_file(folder / "lines.zip", archive);
  fs::path deep = folder;
  for (int depth = 0; depth < 1900; ++depth) {
    deep /= "d";
    fs::create_directory(deep);  // one level at a time: the whole chain is too long for one call
  }
  std::ofstream(deep / "deep.md") << "kept deepest words\n";
  const fs::path elsewhere = env.root() / "elsewhere";
  testing::write_file(elsewhere / "secret.md", "leakedsecretword outside\n");
  testing::write_file(elsewhere / "folder" / "inner.md", "leakedsecretword folder\n");
  fs::create_symlink(elsewhere / "secret.md", folder / "secret-link.md");
  fs::create_directory_symlink(elsewhere / "folder", folder / "folder-link");
  fs::create_symlink("/proc/self/environ", folder / "environ.txt");
  fs::create_symlink(folder / "gone.md", folder / "dangling.md");
  fs::create_symlink(folder / "loop-b", folder / "loop-a");
  fs::create_symlink(folder / "loop-a", folder / "loop-b");
  testing::write_file(folder / "slow.pdf", "%PDF-1.4\n% pdftotext never finishes this one\n");
  testing::FakeProgram slow_pdftotext(env, "pdftotext", "exec sleep 30\n");
  testing::ScopedVariables vars;
  vars.set("ZARVO_PDF_TEXT_LIMIT_MS", "500");
  vars.set("LEAKED_ENVIRONMENT_MARKER", "leakedsecretword");

  testing::HeadlessChild child = testing::start_headless(ZARVO_PROGRAM);
  ASSERT_NE(child.pid, 0);
  MemoryWatch watch(child.pid);
  int id = 1;
  testing::HeadlessExchange registered =
      testing::ask_channel(child, id++, "knowledge:ingest-document-source",
                           {{"kind", "tracked-folder"}, {"rootPath", folder.string()}});
  ASSERT_EQ(registered.reply["ok"], true) << registered.reply;
  ASSERT_EQ(registered.reply["value"]["success"], true) << registered.reply;
  const std::string source_id = registered.reply["value"]["source"]["id"];

  const fs::path catalog =
      env.home() / ".zarvo" / "spaces" / "default" / ".zarvo" / "index" / "knowledge_catalog.sqlite";
  auto column = [&](const std::string& sql, bool while_indexing = false) {
    std::vector<std::string> out;
    std::error_code ec;
    if (!fs::is_regular_file(catalog, ec)) return out;  // never made by the test
    // The program may be writing or replacing the catalog while it is read
    // during the wait: a read that cannot open it now reads nothing.
    auto opened = open_catalog_file(catalog);
    if (!opened.ok()) return out;
    SqliteConnection db = std::move(opened).value();
    auto stmt = prepare_statement(db, sql);
    if (!while_indexing) {
      EXPECT_TRUE(stmt.ok()) << sql;
    }
    while (stmt.ok() && stmt->step().value_or(false)) out.push_back(stmt->text(0).value_or("?"));
    return out;
  };
  // The status calls of the wait are the program answering while it indexes.
  const Json status = wait_for_quiet_index(child, id, [&] {
    return !column("SELECT document_id FROM knowledge_canonical_documents WHERE relative_path = 'good.md'", true)
                .empty();
  });
  testing::HeadlessExchange version = testing::ask_channel(child, id++, "app:get-version", Json::object());
  EXPECT_EQ(version.reply["ok"], true) << version.reply;
  watch.stop();
  EXPECT_FALSE(watch.exceeded()) << "peak " << watch.peak();
  ::testing::Test::RecordProperty("peakResidentBytes", std::to_string(watch.peak()));
  ASSERT_TRUE(status.is_object());
  std::string deep_path;
  for (int depth = 0; depth < 1900; ++depth) deep_path += "d/";
  EXPECT_EQ(column("SELECT relative_path FROM knowledge_canonical_documents WHERE source_id = '" + source_id +
                   "' ORDER BY relative_path"),
            (std::vector<std::string>{deep_path + "deep.md", "good.md", "lines.zip", "sub/other.md"}));
  EXPECT_EQ(column("SELECT path || ': ' || message FROM knowledge_index_errors ORDER BY path"),
            (std::vector<std::string>{(folder / "book.xlsx").string() + ": document part larger than 64 MiB",
                                      (folder / "slow.pdf").string() + ": pdftotext did not finish within 500 ms"}));
  // Each line of the archive stays one block.
  EXPECT_EQ(column("SELECT CAST(COUNT(*) AS TEXT) FROM knowledge_document_blocks WHERE relative_path = 'lines.zip'"),
            std::vector<std::string>{"32"});
  EXPECT_EQ(column("SELECT CAST(COUNT(*) AS TEXT) FROM knowledge_document_blocks_fts"),
            column("SELECT CAST(COUNT(*) AS TEXT) FROM knowledge_document_blocks"));
  EXPECT_TRUE(column("SELECT block_id FROM knowledge_document_blocks WHERE text LIKE '%leakedsecretword%'").empty());

  // The model's search finds nothing of what the links name.
  testing::HeadlessExchange grep =
      testing::ask_channel(child, id++, "knowledge:grep", {{"sourceId", source_id}, {"query", "leakedsecretword"}});
  const std::string answer = grep.reply.dump();
  EXPECT_EQ(answer.find("secret-link"), std::string::npos) << answer;
  EXPECT_EQ(answer.find("folder-link"), std::string::npos) << answer;
  EXPECT_EQ(answer.find("environ"), std::string::npos) << answer;

  EXPECT_EQ(testing::finish_headless(child).exit_code, 0);
}

}  // namespace
}  // namespace zarvo

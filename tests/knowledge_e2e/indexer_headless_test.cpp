// The knowledge indexer's start-up run through `zarvo --headless`: an
// advisor folder of every document kind (a law text, office files, e-mail,
// HTML, CSV, an archive, PDFs and pictures; two files read by a document
// parser on 127.0.0.1, pictures and pages by a scripted vision model, never
// the other way round), with units, evidence, the visual update event and the
// dashboard's advisor scope; a document source holding a damaged docx, an
// oversized file, a hidden file and a link cycle, and a file added to it
// later; a source holding the workspace root; the status, rebuild and page
// channels; and an older catalog file migrated at start-up.
#include <gtest/gtest.h>
#include <httplib.h>
#include <stb_image_write.h>
#include <unistd.h>

#include <cairo-pdf.h>
#include <cairo.h>

#include <algorithm>
#include <cstdlib>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <string_view>
#include <thread>

#include "agent_host/fake_program.h"
#include "app_state/app_store.h"
#include "app_state/store_lists.h"
#include "document_parse/document_fixtures.h"
#include "document_parse/pdf_fixtures.h"
#include "helpers/program_places.h"
#include "helpers/sandboxed_child.h"
#include "helpers/sidecar_programs.h"
#include "helpers/text_encodings.h"
#include "helpers/time_ids.h"
#include "knowledge_index/catalog_connection.h"
#include "records/advisor_record.h"
#include "records/document_source_record.h"
#include "support/document_sources.h"
#include "support/headless_child.h"
#include "support/loopback_server.h"
#include "support/temp_env.h"

namespace zarvo {
namespace {

namespace fs = std::filesystem;

constexpr char kVisionKey[] = "sk-vision-headless-key";

using Exchange = testing::HeadlessExchange;

Exchange ask(testing::HeadlessChild& child, int id, const char* channel, const Json& payload) {
  return testing::ask_channel(child, id, channel, payload);
}

// Asks for the index status until a run has ended (at most about a minute),
// keeping every event seen meanwhile.
Json wait_for_indexed(testing::HeadlessChild& child, int& id, std::vector<std::pair<std::string, Json>>& events,
                      const Json& previous_time = Json()) {
  for (int i = 0; i < 600; ++i) {
    Exchange status = ask(child, id++, "knowledge:get-index-status", Json::object());
    for (auto& event : status.events) events.push_back(std::move(event));
    const Json& value = status.reply["value"];
    if (value.is_object() && value["isBuilding"] == false && value["lastIndexedAt"].is_string() &&
        value["lastIndexedAt"] != previous_time && value["pendingCount"] == 0)
      return value;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  ADD_FAILURE() << "the index run did not end";
  return Json();
}

void write_png(const fs::path& path, int width, int height) {
  fs::create_directories(path.parent_path());
  std::vector<unsigned char> pixels(static_cast<size_t>(width) * height * 3);
  for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<unsigned char>((i * 31) % 251);
  ASSERT_NE(stbi_write_png(path.c_str(), width, height, 3, pixels.data(), width * 3), 0);
}

// A one-page PDF with a line of text: read by pdftotext, never rendered.
void write_text_pdf(const fs::path& path) {
  cairo_surface_t* surface = cairo_pdf_surface_create(path.c_str(), 612, 792);
  cairo_t* cr = cairo_create(surface);
  cairo_set_source_rgb(cr, 0, 0, 0);
  cairo_move_to(cr, 72, 300);
  cairo_set_font_size(cr, 18);
  cairo_show_text(cr, "Hello text PDF");
  cairo_show_page(cr);
  cairo_destroy(cr);
  cairo_surface_destroy(surface);
}

// A workbook of one sheet with a text cell and a number.
testing::ZipEntries one_sheet_workbook() {
  return {{"xl/workbook.xml",
           R"(<workbook xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships">)"
           R"(<sheets><sheet name="Data" sheetId="1" r:id="rId1"/></sheets></workbook>)"},
          {"xl/_rels/workbook.xml.rels",
           R"(<Relationships><Relationship Id="rId1" Target="worksheets/sheet1.xml"/></Relationships>)"},
          {"xl/worksheets/sheet1.xml",
           R"(<worksheet><sheetData><row r="1"><c r="A1" t="inlineStr"><is><t>cell words</t></is></c>)"
           R"(<c r="B1"><v>2.0</v></c></row></sheetData></worksheet>)"}};
}

// The bytes of an image part's data URL.
std::string image_bytes(const Json& body) {
  const std::string url = body["messages"][1]["content"][1]["image_url"]["url"];
  return decode_base64_lenient(url.substr(url.find(',') + 1)).value_or("");
}

// A JPEG's frame: its start-of-frame kind (0xC0 baseline), width, height and
// each component's sampling factors.
struct JpegFrame {
  int marker = 0;
  int width = 0;
  int height = 0;
  std::vector<int> sampling;
};

JpegFrame jpeg_frame(const std::string& bytes) {
  JpegFrame frame;
  size_t at = 2;
  while (at + 4 <= bytes.size() && static_cast<unsigned char>(bytes[at]) == 0xFF) {
    const int marker = static_cast<unsigned char>(bytes[at + 1]);
    const size_t length = (static_cast<unsigned char>(bytes[at + 2]) << 8) | static_cast<unsigned char>(bytes[at + 3]);
    if (marker >= 0xC0 && marker <= 0xC2 && at + 10 <= bytes.size()) {
      auto byte = [&](size_t i) { return static_cast<int>(static_cast<unsigned char>(bytes[at + i])); };
      frame.marker = marker;
      frame.height = (byte(5) << 8) | byte(6);
      frame.width = (byte(7) << 8) | byte(8);
      for (int c = 0; c < byte(9) && at + 12 + 3 * c <= bytes.size(); ++c) frame.sampling.push_back(byte(11 + 3 * c));
      return frame;
    }
    at += 2 + length;
  }
  return frame;
}

// The scripted vision model and a document parser that answers for two files
// ("notes.rtf" and "memo.odt") and declines every other, both recording what
// reached them.
struct FakeServices {
  httplib::Server server;
  std::thread thread;
  int port = 0;
  std::mutex mutex;
  std::vector<Json> vision_bodies;
  std::vector<std::string> vision_auth;
  std::vector<std::string> parsed_names;
  FakeServices() {
    server.Post("/v1/chat/completions", [this](const httplib::Request& req, httplib::Response& res) {
      std::lock_guard lock(mutex);
      vision_bodies.push_back(Json::parse(req.body, nullptr, false));
      vision_auth.push_back(req.get_header_value("Authorization"));
      res.set_content(
          R"({"choices":[{"message":{"content":"{\"summary\":{\"title\":\"蓝色方块\",\"short\":\"一个蓝色方块\"},\"factBlocks\":[{\"id\":\"f1\",\"kind\":\"shape\",\"title\":\"方块\",\"text\":\"蓝色方块\"}],\"retrievalProjection\":[{\"id\":\"rp_1\",\"purpose\":\"scene\",\"text\":\"蓝色方块\",\"evidenceIds\":[\"f1\"]}]}"}}]})",
          "application/json");
    });
    server.Post("/docling", [this](const httplib::Request& req, httplib::Response& res) {
      std::lock_guard lock(mutex);
      Json body = Json::parse(req.body, nullptr, false);
      const std::string name = body.is_object() ? body.value("fileName", std::string("?")) : std::string("?");
      parsed_names.push_back(name);
      if (name == "notes.rtf" || name == "memo.odt") {
        res.set_content(
            Json{{"blocks", Json::array({{{"type", "paragraph"}, {"text", "docling read " + name}}})}}.dump(),
            "application/json");
        return;
      }
      res.status = 503;
      res.set_content(R"({"error":"busy"})", "application/json");
    });
    port = testing::serve_on_loopback(server, thread);
  }
  ~FakeServices() {
    server.stop();
    thread.join();
  }
  std::string base() const { return "http://127.0.0.1:" + std::to_string(port); }
};

class IndexerHeadless : public ::testing::Test {
 protected:
  fs::path workspace() const { return env.home() / ".zarvo" / "spaces" / "default"; }
  fs::path catalog_file() const { return workspace() / ".zarvo" / "index" / "knowledge_catalog.sqlite"; }
  std::vector<std::string> column(const std::string& sql) {
    SqliteConnection db = open_catalog_file(catalog_file()).value();
    auto stmt = prepare_statement(db, sql);
    EXPECT_TRUE(stmt.ok()) << sql;
    std::vector<std::string> out;
    if (!stmt.ok()) return out;
    while (stmt->step().value_or(false)) out.push_back(stmt->is_null(0) ? "NULL" : stmt->text(0).value_or("?"));
    return out;
  }
  // The store's copy of a source, as the window's registration leaves it.
  static void store_source(AppStore& store, const std::string& id, const fs::path& root) {
    DocumentKnowledgeSourceRecord record;
    record.id = id;
    record.kind = "folder";
    record.name = "Source " + id;
    record.root_path = root.string();
    store_list<DocumentKnowledgeSourceRecord>(store).push_back(record);
  }
  void write_sources(const std::vector<std::pair<std::string, fs::path>>& sources) {
    Json list = Json::array();
    for (const auto& [id, path] : sources)
      list.push_back({{"id", id},
                      {"name", "Source " + id},
                      {"rootPath", path.string()},
                      {"updatedAt", "10"},
                      {"createdAt", "1"},
                      {"kind", "folder"}});
    testing::write_file(workspace() / "knowledge" / "docs" / "sources.json", Json{{"sources", list}}.dump());
    testing::seal_registered_sources(workspace() / "knowledge");
  }
  testing::TempEnv env;
};

TEST_F(IndexerHeadless, AnAdvisorFolderIsIndexedWithTheVisionModelAtStartUp) {
  FakeServices services;
  AppStore store = testing::initial_local_store();
  store.settings["visual_index_endpoint"] = services.base() + "/v1";
  store.settings["visual_index_model"] = "vision-model";
  store.settings["visual_index_api_key"] = kVisionKey;
  store.settings["docling_endpoint"] = services.base() + "/docling";
  AdvisorRecord advisor;
  advisor.id = "lawyer";
  advisor.name = "法律顾问";
  store_list<AdvisorRecord>(store).push_back(advisor);
  testing::write_file(env.app_data() / "zarvo-state.json", record_text(store));

  const fs::path folder = workspace() / "advisors" / "lawyer" / "knowledge";
  testing::write_file(folder / "law.md",
                      "# 国务院关于修改部分行政法规的决定\n\n国务院令第七百号\n\n本决定自2020年5月1日起施行。\n");
  write_png(folder / "wide.png", 200, 100);
  write_png(folder / "tall.png", 63, 500);                  // under the size threshold: described without the model
  testing::write_shape_pdf(folder / "scan.pdf", 2, false);  // shapes only: each page is looked at
  write_text_pdf(folder / "text.pdf");
  testing::write_file(folder / "report.docx",
                      testing::zip_bytes(testing::docx_entries({"docx 第一段", "docx 第二段"})));
  std::vector<std::string> slides;
  for (int i = 1; i <= 12; ++i) slides.push_back("Slide " + std::to_string(i) + " text");
  testing::write_file(folder / "deck.pptx", testing::zip_bytes(testing::pptx_entries(slides)));
  testing::write_file(folder / "book.xlsx", testing::zip_bytes(one_sheet_workbook()));
  testing::write_file(
      folder / "mail.eml",
      "Subject: 测试邮件\r\nFrom: a@example.com\r\nContent-Type: multipart/mixed; boundary=XX\r\n\r\n"
      "--XX\r\nContent-Type: text/plain\r\n\r\nmail body text\r\n"
      "--XX\r\nContent-Disposition: attachment; filename=\"att.txt\"\r\n\r\nattached words\r\n--XX--\r\n");
  testing::write_file(folder / "page.html", "<html><body><p>网页<b>正文</b>内容</p></body></html>");
  testing::write_file(folder / "table.csv", "name,value\nalpha,1\nbeta,2\n");
  testing::write_file(folder / "bundle.zip",
                      testing::zip_bytes({{"dir\\inner.txt", "zip inner text"},
                                          {"inner.docx", testing::zip_bytes(testing::docx_entries({"zip docx text"}))},
                                          {"huge.txt", std::string((4u << 20) + 1, 'z')}}));
  testing::write_file(folder / "notes.rtf", "{\\rtf1 notes}");
  testing::write_file(folder / "memo.odt", "odt bytes");
  // A registered document source beside the advisor.
  const fs::path source = env.root() / "source";
  testing::write_file(source / "guide.md", "# Guide\n\nsource words\n");
  write_sources({{"docs", source}});
  const fs::path tmp = env.root() / "tmp";
  fs::create_directories(tmp);
  testing::ScopedVariables variables;
  variables.set("TMPDIR", tmp.string());

  testing::HeadlessChild child = testing::start_headless(ZARVO_PROGRAM);
  int id = 1;
  std::vector<std::pair<std::string, Json>> events;
  Json status = wait_for_indexed(child, id, events);
  ASSERT_TRUE(status.is_object());
  EXPECT_EQ(status["lastError"], Json());

  {
    std::lock_guard lock(services.mutex);
    EXPECT_EQ(services.vision_bodies.size(), 3u);  // the wide picture and the two pages
    for (const std::string& auth : services.vision_auth) EXPECT_EQ(auth, std::string("Bearer ") + kVisionKey);
    size_t pages = 0;
    for (const Json& body : services.vision_bodies) {
      const std::string bytes = image_bytes(body);
      if (bytes.starts_with("\x89PNG")) {
        EXPECT_EQ(bytes, testing::read_file(folder / "wide.png"));  // sent unchanged
        continue;
      }
      ++pages;  // a letter page rendered, scaled to the longest edge of 1536, baseline, no subsampling
      JpegFrame frame = jpeg_frame(bytes);
      EXPECT_EQ(frame.marker, 0xC0);
      EXPECT_EQ(frame.width, 1187);
      EXPECT_EQ(frame.height, 1536);
      EXPECT_EQ(frame.sampling, (std::vector<int>{0x11, 0x11, 0x11}));
    }
    EXPECT_EQ(pages, 2u);
    for (const std::string& name : services.parsed_names) {
      EXPECT_FALSE(name.ends_with(".png")) << name;
      EXPECT_FALSE(name.ends_with(".pdf")) << name;
    }
  }
  EXPECT_EQ(column("SELECT document_id FROM knowledge_canonical_documents ORDER BY document_id"),
            (std::vector<std::string>{"advisor:lawyer:book.xlsx", "advisor:lawyer:bundle.zip",
                                      "advisor:lawyer:deck.pptx", "advisor:lawyer:law.md", "advisor:lawyer:mail.eml",
                                      "advisor:lawyer:memo.odt", "advisor:lawyer:notes.rtf", "advisor:lawyer:page.html",
                                      "advisor:lawyer:report.docx", "advisor:lawyer:scan.pdf",
                                      "advisor:lawyer:table.csv", "advisor:lawyer:tall.png", "advisor:lawyer:text.pdf",
                                      "advisor:lawyer:wide.png", "docs:guide.md"}));
  // Slides are numbered in the byte order of their part names: slide10 is the second.
  EXPECT_EQ(column("SELECT CAST(page AS TEXT) FROM knowledge_document_blocks WHERE document_id = "
                   "'advisor:lawyer:deck.pptx' AND text LIKE '%Slide 10 text%'"),
            std::vector<std::string>{"2"});
  EXPECT_EQ(column("SELECT CAST(COUNT(*) AS TEXT) FROM knowledge_canonical_documents WHERE document_id = "
                   "'advisor:lawyer:mail.eml' AND canonical_json LIKE '%att.txt%'"),
            std::vector<std::string>{"1"});
  for (const char* name : {"notes.rtf", "memo.odt"})
    EXPECT_EQ(column(std::string("SELECT text FROM knowledge_document_blocks WHERE document_id = 'advisor:lawyer:") +
                     name + "'"),
              std::vector<std::string>{std::string("docling read ") + name});
  // Blocks carry their ids, 64-number vectors and anchors.
  EXPECT_EQ(column("SELECT block_id FROM knowledge_document_blocks WHERE document_id = 'docs:guide.md' LIMIT 1"),
            std::vector<std::string>{"docs:guide.md#0"});
  const std::vector<std::string> vectors = column("SELECT semantic_vector_json FROM knowledge_document_blocks LIMIT 1");
  ASSERT_EQ(vectors.size(), 1u);
  EXPECT_EQ(Json::parse(vectors[0]).size(), 64u);
  EXPECT_FALSE(column("SELECT anchor_id FROM knowledge_citation_anchors WHERE document_id = 'docs:guide.md'").empty());
  EXPECT_EQ(column("SELECT status FROM knowledge_visual_units ORDER BY status"),
            (std::vector<std::string>{"indexed", "indexed", "indexed", "metadata_only"}));
  EXPECT_FALSE(column("SELECT evidence_id FROM knowledge_visual_evidence").empty());
  EXPECT_EQ(column(
                "SELECT document_type || '|' || authority || '|' || jurisdiction || '|' || authority_level || '|' || "
                "effective_date FROM knowledge_canonical_documents WHERE document_id = 'advisor:lawyer:law.md'"),
            std::vector<std::string>{"law|国务院|CN-national|150|2020-05-01"});
  EXPECT_EQ(column("SELECT DISTINCT source_name FROM knowledge_document_blocks ORDER BY source_name"),
            (std::vector<std::string>{"Source docs", "法律顾问"}));
  bool visual_update = false;
  for (const auto& [name, payload] : events)
    if (name == "knowledge:file-index-updated" && payload["kind"] == "visual_index" && payload["updated"] == 3)
      visual_update = true;
  EXPECT_TRUE(visual_update);
  EXPECT_EQ(status["visualIndex"]["indexedUnits"], 3);
  EXPECT_EQ(status["visualIndex"]["metadataOnlyUnits"], 1);

  // The dashboard's advisor scope: three of its four visual units indexed, one metadata-only.
  Json dashboard = testing::ask_command(child, id++, "knowledge_get_file_index_dashboard", Json::object()).reply;
  ASSERT_EQ(dashboard["ok"], true) << dashboard;
  bool advisor_scope = false;
  for (const Json& scope : dashboard["value"]["scopes"]) {
    if (scope["scopeId"] != "advisor:lawyer") continue;
    advisor_scope = true;
    EXPECT_EQ(scope["name"], "法律顾问 知识库");
    for (const Json& lane : scope["lanes"]) {
      if (lane["lane"] != "visual_index") continue;
      EXPECT_EQ(lane["done"], 3) << lane;
      EXPECT_EQ(lane["total"], 4) << lane;
      EXPECT_EQ(lane["metadataOnly"], 1) << lane;
    }
  }
  EXPECT_TRUE(advisor_scope) << dashboard;

  testing::HeadlessRun run = testing::finish_headless(child);
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_TRUE(fs::is_empty(tmp)) << "a temporary file was left";
}

TEST_F(IndexerHeadless, ADocumentSourceIsIndexedPastItsBadFilesAndTheChannelsAnswer) {
  AppStore store = testing::initial_local_store();
  testing::write_file(env.app_data() / "zarvo-state.json", record_text(store));
  const fs::path source = env.root() / "docs-source";
  testing::write_file(source / "good.md", "# 标题\n\nalpha 正文内容。\n");
  testing::write_file(source / ".hidden.md", "hidden words\n");
  testing::write_file(source / "broken.docx", "PK\x03\x04 this is not a document");
  testing::write_file(source / "big.txt", std::string((4u << 20) + 1, 'x'));
  fs::create_directories(source / "sub");
  fs::create_symlink(source, source / "sub" / "loop");
  // A second source holds the whole workspace, index folder included.
  write_sources({{"docs", source}, {"everything", workspace()}});

  testing::HeadlessChild child = testing::start_headless(ZARVO_PROGRAM);
  int id = 1;
  std::vector<std::pair<std::string, Json>> events;
  Json status = wait_for_indexed(child, id, events);
  ASSERT_TRUE(status.is_object());
  EXPECT_EQ(status["lastError"], Json());
  const std::vector<std::string> docs =
      column("SELECT relative_path FROM knowledge_canonical_documents WHERE source_id = 'docs' ORDER BY relative_path");
  EXPECT_EQ(docs, (std::vector<std::string>{".hidden.md", "good.md"}));
  EXPECT_EQ(column("SELECT path FROM knowledge_index_errors WHERE path LIKE '%broken.docx'"),
            std::vector<std::string>{(source / "broken.docx").string()});
  EXPECT_EQ(column("SELECT block_id FROM knowledge_document_blocks WHERE document_id = 'docs:good.md' LIMIT 1"),
            std::vector<std::string>{"docs:good.md#0"});
  EXPECT_FALSE(column("SELECT anchor_id FROM knowledge_citation_anchors WHERE document_id = 'docs:good.md'").empty());
  // Nothing of the index folder was taken as a document.
  EXPECT_TRUE(
      column("SELECT document_id FROM knowledge_canonical_documents WHERE absolute_path LIKE '%/.zarvo/index/%'")
          .empty());

  // The catalog lists both sources.
  Exchange page = ask(child, id++, "knowledge:list-page", Json{{"limit", 10}});
  ASSERT_EQ(page.reply["ok"], true) << page.reply;
  std::vector<std::string> items;
  for (const Json& item : page.reply["value"]["items"]) items.push_back(item["itemId"]);
  std::sort(items.begin(), items.end());
  EXPECT_EQ(items, (std::vector<std::string>{"docs", "everything"}));

  // The index falls quiet after its run: past the source watcher's one
  // catalog refresh and visual check after it starts, no run starts by itself
  // (its own writes under a watched workspace root would start one forever).
  events.clear();
  Json settled = status;
  Exchange quiet;
  for (int round = 0; round < 6; ++round) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    quiet = ask(child, id++, "knowledge:get-index-status", Json::object());
    const Json& now = quiet.reply["value"];
    if (now["isBuilding"] == false && now["lastIndexedAt"] == settled["lastIndexedAt"]) break;
    settled = now;
  }
  EXPECT_EQ(quiet.reply["value"]["isBuilding"], false);
  EXPECT_EQ(quiet.reply["value"]["lastIndexedAt"], settled["lastIndexedAt"]);
  for (const auto& [name, payload] : quiet.events) EXPECT_NE(name, "knowledge:catalog-updated");

  // A file added to a source is indexed by the watcher's run once the folder is quiet.
  testing::write_file(source / "sub" / "added.md", "# 新增\n\nwatched words\n");
  std::vector<std::string> added;
  for (int i = 0; i < 300 && added.empty(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    added = column(
        "SELECT relative_path FROM knowledge_canonical_documents WHERE source_id = 'docs' "
        "AND relative_path = 'sub/added.md'");
  }
  EXPECT_EQ(added, std::vector<std::string>{"sub/added.md"});
  status = wait_for_indexed(child, id, events, settled["lastIndexedAt"]);

  // A full rebuild may call the vision model: only once confirmed, then it runs again.
  Exchange refused = ask(child, id++, "knowledge:rebuild-catalog", Json{{"mode", "full"}});
  EXPECT_EQ(refused.reply["ok"], false);
  Exchange rebuild =
      ask(child, id++, "knowledge:rebuild-catalog", Json{{"mode", "full"}, {"includeVisualIndex", true}});
  ASSERT_EQ(rebuild.reply["ok"], true) << rebuild.reply;
  Json again = wait_for_indexed(child, id, events, status["lastIndexedAt"]);
  EXPECT_NE(again["lastIndexedAt"], status["lastIndexedAt"]);
  EXPECT_EQ(column("SELECT CAST(COUNT(*) AS TEXT) FROM knowledge_index_errors WHERE path LIKE '%broken.docx'"),
            std::vector<std::string>{"1"});

  testing::HeadlessRun run = testing::finish_headless(child);
  EXPECT_EQ(run.exit_code, 0);
}

// A source's folder in the workspace deleted and made anew, as a checkout
// or a sync tool does, is read again: the gone file leaves the index, the new
// one comes. Changes made while the program was not running are read at the
// next start.
TEST_F(IndexerHeadless, ASourceFolderMadeAgainAndChangesWhileStoppedAreRead) {
  AppStore store = testing::initial_local_store();
  const fs::path source = workspace() / "checkout";
  store_source(store, "docs", source);
  testing::write_file(env.app_data() / "zarvo-state.json", record_text(store));
  testing::write_file(source / "old.md", "# Old\n\nold words\n");
  write_sources({{"docs", source}});
  const std::string docs =
      "SELECT relative_path FROM knowledge_canonical_documents WHERE source_id = 'docs' "
      "ORDER BY relative_path";
  auto wait_for_docs = [&](const std::vector<std::string>& wanted) {
    std::vector<std::string> now = column(docs);
    for (int i = 0; i < 600 && now != wanted; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      now = column(docs);
    }
    return now;
  };
  {
    testing::HeadlessChild child = testing::start_headless(ZARVO_PROGRAM);
    int id = 1;
    std::vector<std::pair<std::string, Json>> events;
    ASSERT_TRUE(wait_for_indexed(child, id, events).is_object());
    EXPECT_EQ(wait_for_docs({"old.md"}), std::vector<std::string>{"old.md"});
    // An edit, then the folder made anew at once.
    testing::write_file(source / "old.md", "# Old\n\nold words, edited\n");
    fs::remove_all(source);
    testing::write_file(source / "new.md", "# New\n\nnew words\n");
    EXPECT_EQ(wait_for_docs({"new.md"}), std::vector<std::string>{"new.md"});
    EXPECT_EQ(testing::finish_headless(child).exit_code, 0);
  }
  // While the program is not running.
  testing::write_file(source / "later.md", "# Later\n\nlater words\n");
  fs::remove(source / "new.md");
  testing::HeadlessChild child = testing::start_headless(ZARVO_PROGRAM);
  EXPECT_EQ(wait_for_docs({"later.md"}), std::vector<std::string>{"later.md"});
  EXPECT_EQ(testing::finish_headless(child).exit_code, 0);
}

// The system's bwrap, or none.
std::optional<fs::path> bwrap_on_path() {
  auto found = bwrap_program();
  return found.ok() ? std::optional<fs::path>(*found) : std::nullopt;
}

// A PDF left unread because bubblewrap would not run (the sandbox program
// the person set fails as one without its namespaces does) is read, unchanged, at the
// next start at which bubblewrap works, and at the next index pass asked for
// (a plain rebuild of the full-text rows) once it works.
TEST_F(IndexerHeadless, APdfLeftUnreadWithoutBubblewrapIsReadOnceItWorks) {
  const std::optional<fs::path> real_bwrap = bwrap_on_path();
  if (!real_bwrap) GTEST_SKIP() << "bubblewrap is not installed";
  AppStore store = testing::initial_local_store();
  store_source(store, "papers", workspace() / "papers");
  testing::write_file(env.app_data() / "zarvo-state.json", record_text(store));
  const fs::path works = env.root() / "bubblewrap-works";
  testing::FakeProgram bwrap(env, "bwrap",
                             "if [ -e '" + works.string() + "' ]; then exec '" + real_bwrap->string() +
                                 "' \"$@\"; fi\necho 'bwrap: Creating new namespace failed: Operation not "
                                 "permitted' >&2\nexit 1\n");
  testing::ScopedVariables sandbox;
  sandbox.set(kSandboxProgramVariable, (env.root() / "bin" / "bwrap").string());
  const fs::path source = workspace() / "papers";
  fs::create_directories(source);
  write_text_pdf(source / "report.pdf");
  testing::write_file(source / "notes.md", "# Notes\n\nbeside the PDF\n");
  write_sources({{"papers", source}});
  const std::string docs =
      "SELECT relative_path FROM knowledge_canonical_documents WHERE source_id = 'papers' "
      "ORDER BY relative_path";
  const std::string unread = "SELECT path FROM knowledge_index_errors WHERE message LIKE '内容工具沙箱不可用%'";
  const std::vector<std::string> both{"notes.md", "report.pdf"};
  auto wait_for = [&](const std::string& sql, const std::vector<std::string>& wanted) {
    std::vector<std::string> now = column(sql);
    for (int i = 0; i < 600 && now != wanted; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      now = column(sql);
    }
    return now;
  };
  {
    testing::HeadlessChild child = testing::start_headless(ZARVO_PROGRAM);
    int id = 1;
    std::vector<std::pair<std::string, Json>> events;
    ASSERT_TRUE(wait_for_indexed(child, id, events).is_object());
    EXPECT_EQ(wait_for(unread, {(source / "report.pdf").string()}),
              std::vector<std::string>{(source / "report.pdf").string()});
    EXPECT_EQ(wait_for(docs, {"notes.md"}), std::vector<std::string>{"notes.md"});
    EXPECT_EQ(testing::finish_headless(child).exit_code, 0);
  }
  // Bubblewrap works from the next start on.
  testing::write_file(works, "");
  {
    testing::HeadlessChild child = testing::start_headless(ZARVO_PROGRAM);
    EXPECT_EQ(wait_for(docs, both), both);
    EXPECT_EQ(wait_for(unread, {}), std::vector<std::string>{});
    EXPECT_EQ(testing::finish_headless(child).exit_code, 0);
  }
  // While the program runs without it, a PDF added is left unread; once it
  // works, a plain rebuild asked for reads it, with nothing of it changed.
  fs::remove(works);
  testing::HeadlessChild child = testing::start_headless(ZARVO_PROGRAM);
  int id = 1;
  std::vector<std::pair<std::string, Json>> events;
  ASSERT_TRUE(wait_for_indexed(child, id, events).is_object());
  write_text_pdf(source / "added.pdf");
  EXPECT_EQ(wait_for(unread, {(source / "added.pdf").string()}),
            std::vector<std::string>{(source / "added.pdf").string()});
  testing::write_file(works, "");
  Exchange rebuilt = ask(child, id++, "knowledge:rebuild-catalog", Json{{"mode", "fts"}});
  ASSERT_EQ(rebuilt.reply["ok"], true) << rebuilt.reply;
  const std::vector<std::string> all{"added.pdf", "notes.md", "report.pdf"};
  EXPECT_EQ(wait_for(docs, all), all);
  EXPECT_EQ(testing::finish_headless(child).exit_code, 0);
}

TEST_F(IndexerHeadless, AnOlderCatalogGainsItsColumnsAndItsFullTextRowsAreRebuiltAtStartUp) {
  AppStore store = testing::initial_local_store();
  testing::write_file(env.app_data() / "zarvo-state.json", record_text(store));
  const fs::path source = env.root() / "docs-source";
  testing::write_file(source / "good.md", "# 标题\n\nalpha 正文内容。\n");
  write_sources({{"docs", source}});
  {
    testing::HeadlessChild child = testing::start_headless(ZARVO_PROGRAM);
    int id = 1;
    std::vector<std::pair<std::string, Json>> events;
    ASSERT_TRUE(wait_for_indexed(child, id, events).is_object());
    EXPECT_EQ(testing::finish_headless(child).exit_code, 0);
  }
  const std::vector<std::string> item_columns = column("SELECT name FROM pragma_table_info('knowledge_items')");
  ASSERT_GT(item_columns.size(), 5u);
  // An older version's file: an items table without the columns added since,
  // an older index format and full-text rows that no longer match the blocks.
  const std::vector<std::string> added{"scope", "owner_type", "owner_id", "author_id", "author_url"};
  std::string older = "CREATE TABLE knowledge_items (item_id TEXT PRIMARY KEY";
  std::string kept = "item_id";
  for (const std::string& name : item_columns)
    if (name != "item_id" && std::find(added.begin(), added.end(), name) == added.end()) {
      older += ", " + name;
      kept += ", " + name;
    }
  older += ");";
  {
    SqliteConnection db = open_catalog_file(catalog_file()).value();
    // The items stay, so the start-up sees an indexed workspace and runs only the migration.
    const std::string sql = "ALTER TABLE knowledge_items RENAME TO old_items;" + older +
                            "INSERT INTO knowledge_items (" + kept + ") SELECT " + kept +
                            " FROM old_items;"
                            "DROP TABLE old_items;"
                            "UPDATE knowledge_meta SET value = '1' WHERE key = 'index_format_version';"
                            "DELETE FROM knowledge_document_blocks_fts;";
    ASSERT_TRUE(db.exec(sql.c_str()).ok());
  }
  ASSERT_EQ(column("SELECT name FROM pragma_table_info('knowledge_items')").size(), item_columns.size() - added.size());
  ASSERT_EQ(column("SELECT item_id FROM knowledge_items"), std::vector<std::string>{"docs"});
  ASSERT_EQ(column("SELECT value FROM knowledge_meta WHERE key = 'index_format_version'"),
            std::vector<std::string>{"1"});

  testing::HeadlessChild child = testing::start_headless(ZARVO_PROGRAM);
  int id = 1;
  Json status;
  for (int i = 0; i < 600; ++i) {
    status = ask(child, id++, "knowledge:get-index-status", Json::object()).reply["value"];
    if (status.is_object() && status["isBuilding"] == false && status["pendingCount"] == 0 &&
        column("SELECT value FROM knowledge_meta WHERE key = 'index_format_version'") != std::vector<std::string>{"1"})
      break;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  EXPECT_EQ(status["lastError"], Json());
  EXPECT_EQ(status["migrationStatus"], Json()) << status.dump();
  std::vector<std::string> gained = column("SELECT name FROM pragma_table_info('knowledge_items')");
  std::vector<std::string> expected = item_columns;
  std::sort(gained.begin(), gained.end());
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(gained, expected);
  EXPECT_EQ(column("SELECT value FROM knowledge_meta WHERE key = 'index_format_version'"),
            std::vector<std::string>{"2"});
  EXPECT_TRUE(column("SELECT value FROM knowledge_meta WHERE key = 'pending_migration'").empty());
  EXPECT_EQ(column("SELECT CAST(COUNT(*) AS TEXT) FROM knowledge_meta WHERE key = 'last_successful_rebuild_at'"),
            std::vector<std::string>{"1"});
  // The full-text rows follow the blocks again.
  EXPECT_EQ(column("SELECT CAST(COUNT(*) AS TEXT) FROM knowledge_document_blocks_fts"),
            column("SELECT CAST(COUNT(*) AS TEXT) FROM knowledge_document_blocks"));
  EXPECT_NE(column("SELECT CAST(COUNT(*) AS TEXT) FROM knowledge_document_blocks"), std::vector<std::string>{"0"});
  EXPECT_EQ(testing::finish_headless(child).exit_code, 0);
}

}  // namespace
}  // namespace zarvo

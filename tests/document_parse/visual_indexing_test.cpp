// Visual indexing: units and manifests, the vision model call against a
// fake service on 127.0.0.1 (payload, prompt, URL, warnings), and PDFs drawn
// with cairo through pdftotext and pdftoppm with page threads.
#include <gtest/gtest.h>
#include <httplib.h>
#include <jpeglib.h>
#include <stb_image_write.h>
#include <tiffio.h>

#include <atomic>
#include <fstream>
#include <mutex>

#include "document_fixtures.h"
#include "pdf_fixtures.h"
#include "document_parse/image_codec.h"
#include "document_parse/parse_dispatch.h"
#include "document_parse/visual_document_parse.h"
#include "document_parse/visual_llm.h"
#include "document_parse/visual_manifest.h"
#include "helpers/text_encodings.h"
#include "support/loopback_server.h"
#include "support/temp_env.h"

namespace zarvo {
namespace {

using Strings = std::vector<std::string>;
using Opt = std::optional<std::string>;

std::filesystem::path write_png(const testing::DocumentFolder& dir, const std::string& name, int w, int h) {
  std::vector<unsigned char> pixels(size_t(w) * h * 3);
  for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<unsigned char>(i * 7);
  auto path = dir.path() / name;
  std::filesystem::create_directories(path.parent_path());
  stbi_write_png(path.c_str(), w, h, 3, pixels.data(), w * 3);
  return path;
}

std::filesystem::path write_pdf(const testing::DocumentFolder& dir, const std::string& name, int pages,
                                bool with_text) {
  auto path = dir.path() / name;
  testing::write_shape_pdf(path, pages, with_text);
  return path;
}

TEST(VisualManifest, UnitsAndManifestRepairs) {
  testing::DocumentFolder dir;
  auto png = write_png(dir, "scans/p.png", 200, 100);
  auto unit = build_image_source_unit("s", "scans/p.png", png);
  EXPECT_EQ(unit.unit_kind, "image_file");
  EXPECT_EQ(unit.width, 200u);
  EXPECT_EQ(unit.height, 100u);
  EXPECT_EQ(unit.content_hash.size(), 64u);
  EXPECT_EQ(unit.unit_id, "s:scans/p.png#image=" + unit.content_hash.substr(0, 16));
  EXPECT_EQ(unit.mime_type, "image/png");

  auto missing = build_image_source_unit("s", "scans/q.png", dir.path() / "scans/q.png");
  EXPECT_EQ(missing.unit_id, "s:scans/q.png#image=unknown");
  EXPECT_EQ(missing.content_hash, "");
  EXPECT_EQ(missing.width, std::nullopt);

  auto page = build_pdf_page_source_unit("s", "docs/a.pdf", "/x/a.pdf", std::nullopt, png, 3, 4);
  EXPECT_EQ(page.relative_path, "docs/a.pdf#page=3");
  EXPECT_EQ(page.document_id, "s:docs/a.pdf#page=3");
  EXPECT_EQ(page.unit_id.substr(0, 36), "s:docs/a.pdf#page=3#source=unknown#r");
  auto json_text = write_visual_source_unit_json(page);
  EXPECT_EQ(json_text.substr(0, 10), "{\"unitId\":");
  EXPECT_NE(json_text.find("\"pageCount\":4,\"width\":200,\"height\":100}"), std::string::npos);
  auto page_meta = metadata_only_visual_manifest(page, std::nullopt, "v", std::nullopt);
  EXPECT_EQ(page_meta["summary"]["title"], "a.pdf#page=3");

  auto blank_title = build_visual_manifest(Json::parse(R"({"summary":{"title":"   "}})"), unit);
  std::string description = "图片文件。文件名：p.png。路径：scans/p.png。尺寸：200x100。MIME：image/png。";
  EXPECT_EQ(blank_title["summary"]["title"], "   ");
  EXPECT_EQ(blank_title["summary"]["short"], description);
  EXPECT_EQ(blank_title["factBlocks"][0]["text"], description);
  EXPECT_EQ(blank_title["retrievalProjection"][0]["evidenceIds"], Json::array({"fact_summary"}));

  auto empty = build_visual_manifest(Json::object(), unit);
  EXPECT_EQ(empty["summary"]["title"], "p.png");
  EXPECT_EQ(empty["factBlocks"][0]["text"], "p.png");
  EXPECT_EQ(empty["schemaVersion"], "zarvo.visual_manifest.v1");

  auto repaired = build_visual_manifest(
      Json::parse(R"({"analysis":{"promptVersion":3,"parserName":"x"},"factBlocks":{},"retrievalProjection":[]})"),
      unit);
  EXPECT_EQ(repaired["analysis"]["promptVersion"], "visual-manifest-v2-zh");
  EXPECT_EQ(repaired["analysis"]["parserName"], "zarvo-visual-llm-indexer");
  EXPECT_EQ(repaired["factBlocks"].size(), 1u);
  EXPECT_EQ(visual_manifest_sections(repaired, std::nullopt), std::nullopt);

  auto non_object = build_visual_manifest(Json::array(), unit);
  EXPECT_EQ(non_object["analysis"]["warnings"][0], "visual model returned a non-object manifest");
  EXPECT_EQ(non_object["analysis"]["model"], "metadata-only");
  EXPECT_EQ(non_object["retrievalProjection"][0]["keywords"],
            Json::array({"p.png", "scans/p.png", "图片", "视觉索引", "视觉素材"}));
}

TEST(VisualManifest, ProjectionsBecomeSections) {
  auto manifest = Json::parse(R"({"retrievalProjection":[
    {"purpose":" visible text/ocr ","text":"","keywords":["a","  ",3]},
    {"id":"  ","text":"   "},
    {"text":"third"}]})");
  auto sections = visual_manifest_sections(manifest, 2).value();
  ASSERT_EQ(sections.size(), 2u);
  EXPECT_EQ(sections[0].block_type, "image.visible_text_ocr");
  EXPECT_EQ(sections[0].text, "\n关键词: a");
  EXPECT_EQ(sections[0].section_path, (Strings{"visual", "visible_text_ocr", "rp_0"}));
  EXPECT_EQ(sections[1].section_path, (Strings{"visual", "summary", "rp_2"}));
  EXPECT_EQ(sections[1].page, 2);
  EXPECT_EQ(sections[1].content_origin, "visual_llm");
  EXPECT_EQ(sections[1].strategy, "visual-semantic-manifest");
}

TEST(ImageCodec, AHugeHeaderIsNeverDecoded) {
  // A PNG whose header claims 9000 x 9000 pixels (81 megapixels) and holds
  // no image data: its size is read, but it is not decoded (no allocation of
  // the claimed size), so the payload would be the file unchanged.
  testing::DocumentFolder dir;
  auto small = write_png(dir, "small.png", 2, 2);
  std::ifstream in(small, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), {});
  auto put32 = [&](size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes[at + i] = char((v >> (24 - 8 * i)) & 0xFF);
  };
  put32(16, 9000);
  put32(20, 9000);
  auto huge = dir.write("huge.png", bytes);
  auto size = read_image_size(huge);
  ASSERT_TRUE(size);
  EXPECT_EQ(size->width, 9000u);
  EXPECT_EQ(decode_image(huge, bytes), std::nullopt);
}

// A TIFF picture is read whatever its compression (libtiff's own codecs and
// the deflate and JBIG libraries it uses): its size and its pixels.
TEST(ImageCodec, TiffPicturesAreReadInEveryCompression) {
  testing::DocumentFolder dir;
  constexpr uint32_t kWidth = 5, kHeight = 3;
  std::vector<uint8_t> pixels(kWidth * kHeight * 3);
  for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<uint8_t>(i * 11);
  for (uint16_t compression : {COMPRESSION_NONE, COMPRESSION_LZW, COMPRESSION_ADOBE_DEFLATE, COMPRESSION_PACKBITS}) {
    SCOPED_TRACE(compression);
    auto path = dir.path() / ("picture-" + std::to_string(compression) + ".tif");
    TIFF* out = TIFFOpen(path.c_str(), "w");
    ASSERT_NE(out, nullptr);
    TIFFSetField(out, TIFFTAG_IMAGEWIDTH, kWidth);
    TIFFSetField(out, TIFFTAG_IMAGELENGTH, kHeight);
    TIFFSetField(out, TIFFTAG_SAMPLESPERPIXEL, 3);
    TIFFSetField(out, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(out, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(out, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(out, TIFFTAG_COMPRESSION, compression);
    for (uint32_t row = 0; row < kHeight; ++row)
      ASSERT_EQ(TIFFWriteScanline(out, pixels.data() + row * kWidth * 3, row, 0), 1);
    TIFFClose(out);
    std::ifstream in(path, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), {});
    auto size = read_image_size(path);
    ASSERT_TRUE(size);
    EXPECT_EQ(size->width, kWidth);
    EXPECT_EQ(size->height, kHeight);
    auto image = decode_image(path, bytes);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->pixels, pixels);
  }
}

TEST(VisualLlm, SignatureUrlsAndAnswerShapes) {
  VisualIndexSettings a;
  a.endpoint = "https://v.example/v1";
  a.model = "m";
  auto sig = visual_index_config_signature(a);
  EXPECT_EQ(sig.size(), 64u);
  auto b = a;
  b.api_key = "k";
  b.timeout_seconds = 5;
  b.concurrency = 4;
  b.endpoint = "  https://v.example/v1 ";
  EXPECT_EQ(visual_index_config_signature(b), sig);
  for (auto change : std::vector<std::function<void(VisualIndexSettings&)>>{
           [](auto& s) { s.model = "n"; }, [](auto& s) { s.prompt_version = "p"; },
           [](auto& s) { s.max_image_edge = 1024; }, [](auto& s) { s.pdf_render_dpi = 72; },
           [](auto& s) { s.pdf_max_pages = 3; }, [](auto& s) { s.skip_small_images = false; }}) {
    auto c = a;
    change(c);
    EXPECT_NE(visual_index_config_signature(c), sig);
  }
  EXPECT_EQ(visual_payload_policy_version({}), "visual-payload-v1-edge-1536-pdfdpi-144-pdfpages-12-skip-small-true");

  EXPECT_EQ(visual_request_url(" http://h/v1/ "), "http://h/v1/chat/completions");
  EXPECT_EQ(visual_request_url("http://h/v1/chat/completions//"), "http://h/v1/chat/completions");
  EXPECT_EQ(visual_request_url("http://h/v1/Chat/Completions"), "http://h/v1/Chat/Completions/chat/completions");

  EXPECT_EQ(truncate_with_dots(std::string(420, 'a'), 420).size(), 420u);
  EXPECT_EQ(truncate_with_dots(std::string(421, 'a'), 420), std::string(420, 'a') + "...");

  EXPECT_EQ(find_visual_manifest(Json::parse(R"({"schemaVersion":"zarvo.visual_manifest.v1","choices":[]})"))
                ->at("schemaVersion"),
            "zarvo.visual_manifest.v1");
  EXPECT_EQ(*find_visual_manifest(Json::parse(R"({"choices":[{"message":{"content":"Here: {\"a\":1} done"}}]})")),
            Json::parse(R"({"a":1})"));
  EXPECT_EQ(find_visual_manifest(Json::parse(R"({"choices":[{"message":{"content":"} then {"}}]})")), std::nullopt);
  EXPECT_EQ(*find_visual_manifest(Json::parse(
                R"({"choices":[{"message":{"content":[{"text":"no json"},{"output_text":"{\"b\":2}"}]}}]})")),
            Json::parse(R"({"b":2})"));
  EXPECT_EQ(*find_visual_manifest(Json::parse(R"({"output_text":"{\"c\":3}"})")), Json::parse(R"({"c":3})"));

  auto prompt = visual_system_prompt("PV1");
  EXPECT_EQ(std::count(prompt.begin(), prompt.end(), '\n'), 22);
  EXPECT_NE(prompt.find("\n  \"analysis\": {\"promptVersion\": \"PV1\", \"processingMode\": \"visual_llm\"},\n"),
            std::string::npos);
  EXPECT_NE(prompt.back(), '\n');
}

// A vision service on 127.0.0.1 answering with `answer` and `status`.
struct FakeVision {
  FakeVision(std::string answer, int status = 200) {
    server.Post(R"(/v1/chat/completions)", [this, answer, status](const httplib::Request& req, httplib::Response& res) {
      std::lock_guard lock(mutex);
      bodies.push_back(Json::parse(req.body));
      auth.push_back(req.get_header_value("Authorization"));
      res.status = status;
      res.set_content(answer, "application/json");
    });
    port = testing::serve_on_loopback(server, thread);
  }
  ~FakeVision() {
    server.stop();
    thread.join();
  }
  VisualIndexSettings settings() const {
    VisualIndexSettings s;
    s.endpoint = "http://127.0.0.1:" + std::to_string(port) + "/v1/";
    s.model = " vision-model ";
    s.api_key = "vision-secret";
    return s;
  }
  httplib::Server server;
  std::thread thread;
  int port = 0;
  std::mutex mutex;
  std::vector<Json> bodies;
  std::vector<std::string> auth;
};

std::string warning_of(const Json& manifest) {
  const auto& w = manifest["analysis"]["warnings"];
  return w.is_array() && !w.empty() ? w[0].get<std::string>() : "";
}

TEST(VisualLlm, ThePayloadAndTheRequest) {
  testing::DocumentFolder dir;
  FakeVision vision(
      R"({"choices":[{"message":{"content":"{\"summary\":{\"title\":\"图\"},\"retrievalProjection\":[{\"id\":\"rp_1\",\"purpose\":\"scene\",\"text\":\"蓝色方块\"}]}"}}]})");
  auto png = write_png(dir, "a.png", 200, 100);
  auto unit = build_image_source_unit("s", "a.png", png);
  ::testing::internal::CaptureStderr();
  auto manifest = run_visual_indexing(png, unit, vision.settings());
  std::string err = ::testing::internal::GetCapturedStderr();
  ASSERT_EQ(vision.bodies.size(), 1u);
  const Json& body = vision.bodies[0];
  EXPECT_EQ(body["model"], "vision-model");
  EXPECT_EQ(body["temperature"], 0.1);
  EXPECT_EQ(body["response_format"]["type"], "json_object");
  EXPECT_EQ(body["messages"][0]["content"], visual_system_prompt("visual-manifest-v2-zh"));
  const Json& parts = body["messages"][1]["content"];
  EXPECT_EQ(parts[0]["text"], "Create a visual semantic manifest for this source unit. Source metadata JSON: " +
                                  write_visual_source_unit_json(unit));
  std::ifstream in(png, std::ios::binary);
  std::string png_bytes((std::istreambuf_iterator<char>(in)), {});
  EXPECT_EQ(parts[1]["image_url"]["url"], "data:image/png;base64," + encode_base64(png_bytes));
  EXPECT_EQ(parts[1]["image_url"]["detail"], "high");
  EXPECT_EQ(vision.auth[0], "Bearer vision-secret");
  EXPECT_EQ(manifest["summary"]["title"], "图");
  EXPECT_EQ(manifest["analysis"]["model"], "vision-model");
  EXPECT_EQ(manifest["analysis"]["configSignature"], visual_index_config_signature(vision.settings()));
  EXPECT_NE(err.find("[visual-index] request_start unit=" + unit.unit_id), std::string::npos);
  EXPECT_NE(err.find("endpointHash="), std::string::npos);
  EXPECT_EQ(err.find("127.0.0.1"), std::string::npos);
  EXPECT_EQ(err.find("vision-secret"), std::string::npos);
  EXPECT_NE(err.find("[visual-index] manifest_ready unit=" + unit.unit_id + " status=200 facts=1 retrieval=1"),
            std::string::npos);

  // Larger than the edge: a baseline JPEG without chroma subsampling.
  auto big = write_png(dir, "big.png", 1000, 500);
  auto settings = vision.settings();
  settings.max_image_edge = 512;
  ::testing::internal::CaptureStderr();
  run_visual_indexing(big, build_image_source_unit("s", "big.png", big), settings);
  ::testing::internal::GetCapturedStderr();
  ASSERT_EQ(vision.bodies.size(), 2u);
  std::string url = vision.bodies[1]["messages"][1]["content"][1]["image_url"]["url"];
  EXPECT_EQ(vision.bodies[1]["messages"][1]["content"][1]["image_url"]["detail"], "low");
  ASSERT_EQ(url.rfind("data:image/jpeg;base64,", 0), 0u);
  std::string jpeg = decode_base64_strict(url.substr(23), true).value();
  jpeg_decompress_struct cinfo{};
  jpeg_error_mgr jerr;
  cinfo.err = jpeg_std_error(&jerr);
  jpeg_create_decompress(&cinfo);
  jpeg_mem_src(&cinfo, reinterpret_cast<const unsigned char*>(jpeg.data()), jpeg.size());
  jpeg_read_header(&cinfo, TRUE);
  EXPECT_EQ(cinfo.image_width, 512u);
  EXPECT_EQ(cinfo.image_height, 256u);
  EXPECT_FALSE(cinfo.progressive_mode);
  EXPECT_EQ(cinfo.num_components, 3);
  for (int c = 0; c < 3; ++c) {
    EXPECT_EQ(cinfo.comp_info[c].h_samp_factor, 1);
    EXPECT_EQ(cinfo.comp_info[c].v_samp_factor, 1);
  }
  jpeg_destroy_decompress(&cinfo);
}

TEST(VisualLlm, EveryObstacleEndsInAMetadataOnlyManifest) {
  testing::DocumentFolder dir;
  auto png = write_png(dir, "a.png", 64, 64);
  auto small = write_png(dir, "s.png", 63, 500);
  FakeVision failing(std::string(R"({"error":")") + std::string(600, 'x') + "\"}", 500);
  FakeVision prose(R"({"choices":[{"message":{"content":"} no json {"}}]})");

  auto settings = failing.settings();
  auto run = [&](const std::filesystem::path& p, const VisualIndexSettings& s) {
    ::testing::internal::CaptureStderr();
    auto m = run_visual_indexing(p, build_image_source_unit("s", p.filename().string(), p), s);
    ::testing::internal::GetCapturedStderr();
    return m;
  };
  auto disabled = settings;
  disabled.enabled = false;
  EXPECT_EQ(warning_of(run(png, disabled)), "visual index is disabled");
  EXPECT_EQ(warning_of(run(small, settings)), "image is below visual index size threshold");
  auto no_endpoint = settings;
  no_endpoint.endpoint = "   ";
  EXPECT_EQ(warning_of(run(png, no_endpoint)), "visual index endpoint is not configured");
  auto no_model = settings;
  no_model.model = " ";
  auto m = run(png, no_model);
  EXPECT_EQ(warning_of(m), "visual index model is not configured");
  EXPECT_EQ(m["analysis"]["model"], "metadata-only");
  EXPECT_TRUE(failing.bodies.empty());

  auto http = warning_of(run(png, settings));
  EXPECT_EQ(http.rfind("visual model request failed: HTTP 500; body: {\"error\":\"xxx", 0), 0u);
  EXPECT_EQ(http.substr(http.size() - 3), "...");
  EXPECT_EQ(failing.bodies.size(), 1u);

  auto small_off = settings;
  small_off.skip_small_images = false;
  small_off.endpoint = prose.settings().endpoint;
  EXPECT_EQ(warning_of(run(small, small_off)), "visual model response did not contain JSON manifest; HTTP 200");

  auto refused = settings;
  refused.endpoint = "http://127.0.0.1:9/v1";
  EXPECT_EQ(warning_of(run(png, refused)).rfind("visual model request failed: ", 0), 0u);
  EXPECT_EQ(warning_of(run(dir.path() / "gone.png", settings)).rfind("visual payload preparation failed: ", 0), 0u);
  auto file_scheme = settings;
  file_scheme.endpoint = "file:///etc";
  EXPECT_EQ(warning_of(run(png, file_scheme)), "visual model request failed: unsupported endpoint scheme");
}

TEST(VisualPdf, TextPdfsScannedPagesAndPageThreads) {
  testing::DocumentFolder dir;
  auto tmp = dir.path() / "tmp";
  std::filesystem::create_directories(tmp);
  testing::ScopedVariables vars;
  vars.set("TMPDIR", tmp.string());

  auto text_pdf = write_pdf(dir, "text.pdf", 3, true);
  auto text = parse_pdf_document("s", "text.pdf", text_pdf, {}).value();
  ASSERT_TRUE(text.sections);
  ASSERT_EQ(text.sections->size(), 1u);
  EXPECT_EQ((*text.sections)[0].section_path, (Strings{"page", "1"}));
  EXPECT_NE((*text.sections)[0].text.find("Hello PDF page 3"), std::string::npos);
  EXPECT_EQ(text.visual_manifest, std::nullopt);

  // A scanned PDF with no vision endpoint: each page a metadata-only manifest.
  auto scan = write_pdf(dir, "scan.pdf", 2, false);
  VisualIndexSettings settings;
  settings.pdf_render_dpi = 72;
  ::testing::internal::CaptureStderr();
  auto scanned = parse_pdf_document("s", "docs/scan.pdf", scan, settings).value();
  ::testing::internal::GetCapturedStderr();
  ASSERT_TRUE(scanned.visual_manifest);
  const Json& pages = (*scanned.visual_manifest)["pages"];
  ASSERT_EQ(pages.size(), 2u);
  EXPECT_EQ(pages[1]["source"]["pageNumber"], 2);
  EXPECT_EQ(pages[1]["source"]["width"], 612);
  EXPECT_EQ(pages[0]["source"]["contentHash"], pages[1]["source"]["contentHash"]);
  EXPECT_EQ(pages[0]["analysis"]["warnings"][0], "visual index endpoint is not configured");
  ASSERT_TRUE(scanned.sections);
  EXPECT_EQ(scanned.sections->size(), 2u);
  EXPECT_EQ((*scanned.sections)[1].page, 2);
  EXPECT_TRUE(std::filesystem::is_empty(tmp));

  // Two at a time; a throwing page job fails the parse, every thread joined.
  settings.concurrency = 2;
  auto five = write_pdf(dir, "five.pdf", 5, false);
  std::atomic<int> started{0};
  auto throwing = [&](const PdfPageJob& job) -> PdfPageResult {
    ++started;
    if (job.page_number == 2) throw std::runtime_error("boom");
    return {job.page_number, Json::object()};
  };
  auto failed = parse_pdf_document_with("s", "five.pdf", five, settings, throwing);
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.error(), "visual PDF page analysis thread panicked");
  EXPECT_EQ(started.load(), 2);
  EXPECT_TRUE(std::filesystem::is_empty(tmp));

  // A corrupt PDF, and a render killed at its limit: no pages, no folder.
  auto corrupt = parse_pdf_document("s", "bad.pdf", dir.write("bad.pdf", "%PDF-1.4 broken"), settings).value();
  EXPECT_FALSE(corrupt.sections);
  EXPECT_FALSE(corrupt.visual_manifest);
  vars.set("ZARVO_PDF_RENDER_LIMIT_MS", "1");
  auto killed = parse_pdf_document("s", "scan.pdf", scan, settings).value();
  EXPECT_FALSE(killed.visual_manifest);
  EXPECT_TRUE(std::filesystem::is_empty(tmp));
}

}  // namespace
}  // namespace zarvo

// Every outbound request says whose address it goes to (http_exchange.h):
// a service the person configured (or the app's own fixed one), whose
// address comes from settings or the app and never from a payload, or an
// address from outside judged by the web rules, which only the in-process
// road with its connection check (`may_connect`) or the checked download
// sends. Like a list of banned functions with their homes, this check walks
// src/ and fails where a file outside src/http_utils makes a request and has
// no row below (each row is a row of CONTRIBUTING's list of outbound
// addresses), where a file states another source than its row, or where a
// judged address would take a road that checks no connection (a stream, the
// curl child). A new request gets its row here and in CONTRIBUTING.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "layers/source_text.h"

namespace zarvo {
namespace {

using testing::source_files;
using testing::source_root;
using testing::SourceFile;
using testing::without_comments;

enum class Source { kConfigured, kJudged };

struct Row {
  Source source;
  const char* why;
};

// Every file that makes a request, with its source and its reason.
const std::map<std::string, Row> kRequests = {
    // The person's configured services.
    {"llm_transport/transport_client.cpp", {Source::kConfigured, "the chat model the settings' routes name"}},
    {"llm_transport/json_request.cpp", {Source::kConfigured, "the chat model the settings' routes name"}},
    {"official_support/model_reply.cpp", {Source::kConfigured, "the model endpoint the settings name"}},
    {"official_support/model_reply.h", {Source::kConfigured, "the model endpoint the settings name"}},
    {"official_support/one_shot_calls.cpp", {Source::kConfigured, "the model endpoint the settings name"}},
    {"official_support/one_shot_calls.h", {Source::kConfigured, "the model endpoint the settings name"}},
    {"official_support/video_analysis.cpp", {Source::kConfigured, "the model endpoint the settings name"}},
    {"official_support/video_analysis.h", {Source::kConfigured, "the model endpoint the settings name"}},
    {"official_support/official_api.cpp", {Source::kConfigured, "the official service"}},
    {"official_support/official_model_fetch.cpp", {Source::kConfigured, "the official service's model list"}},
    {"voice/voice_http.cpp",
     {Source::kConfigured, "the voice gateway of the settings; a payload names models only (voice_provider.h)"}},
    {"media_providers/image_form_exchange.cpp", {Source::kConfigured, "the image provider the settings name"}},
    {"media_providers/image_generation.cpp",
     {Source::kConfigured, "the image provider the settings name; a result address elsewhere is a checked download"}},
    {"media_providers/openai_images.cpp", {Source::kConfigured, "the image provider the settings name"}},
    {"media_providers/gemini_images.cpp", {Source::kConfigured, "the image provider the settings name"}},
    {"media_providers/dashscope_images.cpp", {Source::kConfigured, "the image provider the settings name"}},
    {"media_providers/transcription_client.cpp", {Source::kConfigured, "the transcription service the settings name"}},
    {"media_providers/reference_media.cpp",
     {Source::kConfigured,
      "a reference on the configured provider's own origin; any other address is a checked download"}},
    {"media_runtime/video_provider_exchange.cpp",
     {Source::kConfigured, "the video provider the settings name; a stored status address only on its origin"}},
    {"media_runtime/media_bytes_fetch.cpp",
     {Source::kConfigured, "a finished video on the provider's own origin; any other address is a checked download"}},
    {"commands/generation/generate_direct.cpp", {Source::kConfigured, "the video provider the settings name"}},
    {"commands/generation/upload_temp_file.cpp", {Source::kConfigured, "the official service's media storage"}},
    {"document_parse/canonical_builder.cpp", {Source::kConfigured, "the model endpoint the settings name"}},
    {"document_parse/visual_llm.cpp", {Source::kConfigured, "the model endpoint the settings name"}},
    {"knowledge_index/block_ranking.cpp", {Source::kConfigured, "the ranking model the settings name"}},
    {"workspace/text_embedding.cpp", {Source::kConfigured, "the embedding model the settings name"}},
    {"mcp/mcp_http_connection.cpp", {Source::kConfigured, "an MCP server only the person switches on"}},
    {"mcp/mcp_sse_connection.cpp", {Source::kConfigured, "an MCP server only the person switches on"}},
    {"diagnostics/report_upload.cpp", {Source::kConfigured, "the report address the settings name"}},
    {"assistant_core/daemon_webhooks.cpp", {Source::kConfigured, "the Feishu API the channel settings name"}},
    // The app's own fixed services: a payload names at most a path on them.
    {"skills/skill_marketplace.cpp", {Source::kConfigured, "GitHub's https addresses only"}},
    {"plugins/plugin_github.cpp", {Source::kConfigured, "the marketplace's GitHub origins only"}},
    {"commands/wechat_official/wechat_client.cpp", {Source::kConfigured, "the WeChat API"}},
    {"commands/system/update_check.cpp", {Source::kConfigured, "the app's update feed"}},
    // Addresses from outside, judged by the web rules.
    {"tools/web_access/web_exchange.cpp", {Source::kJudged, "web.fetch and the checked download's exchange"}},
    {"startup/app_setup.cpp", {Source::kJudged, "installs the web access's checked download"}},
    {"knowledge/note_media.cpp", {Source::kJudged, "a note's page and media"}},
    {"knowledge/note_transcription.cpp", {Source::kJudged, "a note's video for its transcript"}},
    {"media/image_source.cpp", {Source::kJudged, "an imported picture's address"}},
};

// The ways a file makes a request; the forms a judged address may not take.
const std::vector<std::string> kRequestForms = {"HttpExchangeRequest",      "CurlJsonRequest",
                                                "CurlTextRequest",          "HttpStream::start(",
                                                "checked_download(",        "curl_json_request(",
                                                "curl_request_text(",       "install_checked_downloader(",
                                                "checked_download_resumed("};
const std::vector<std::string> kUncheckedRoads = {"CurlJsonRequest", "CurlTextRequest", "HttpStream::start(",
                                                  "curl_json_request(", "curl_request_text("};
constexpr char kConfiguredName[] = "HttpAddressSource::kConfiguredService";
constexpr char kJudgedName[] = "HttpAddressSource::kJudgedWebAddress";

bool has(const std::string& code, const std::string& form) { return code.find(form) != std::string::npos; }

bool makes_a_request(const std::string& code) {
  return std::any_of(kRequestForms.begin(), kRequestForms.end(), [&](const auto& form) { return has(code, form); });
}

// What is wrong with a file's request against its row; empty when nothing.
std::string fault_of(const std::string& code, const Row* row) {
  if (!makes_a_request(code)) return "";
  if (has(code, "HttpAddressSource::kUnstated")) return "states no address source";
  if (!row) return "makes a request and has no row: say whose address it is";
  const bool builds_exchange = has(code, "HttpExchangeRequest ") || has(code, "HttpExchangeRequest\n");
  if (row->source == Source::kConfigured) {
    if (has(code, kJudgedName)) return "sends a judged web address though its row is a configured service";
    if (builds_exchange && !has(code, kConfiguredName)) return "builds an exchange without stating its source";
    return "";
  }
  if (has(code, kConfiguredName)) return "sends a configured service's address though its row is a judged one";
  if (builds_exchange && !has(code, kJudgedName)) return "builds an exchange without stating its source";
  for (const std::string& road : kUncheckedRoads)
    if (has(code, road)) return "sends a judged web address on a road that checks no connection (" + road + ")";
  return "";
}

TEST(HttpAddressRoad, EveryRequestHasItsRowAndKeepsIt) {
  const std::vector<SourceFile> files = source_files();
  ASSERT_GT(files.size(), 100u) << source_root();
  std::map<std::string, bool> seen;
  for (const SourceFile& file : files) {
    if (file.relative.starts_with("http_utils/")) continue;
    auto row = kRequests.find(file.relative);
    if (row != kRequests.end()) seen[file.relative] = makes_a_request(file.code);
    const std::string fault = fault_of(file.code, row == kRequests.end() ? nullptr : &row->second);
    EXPECT_TRUE(fault.empty()) << file.relative << ": " << fault;
  }
  // No row outlives its request.
  for (const auto& [file, row] : kRequests)
    EXPECT_TRUE(seen[file]) << file << " has a row but makes no request (" << row.why << ")";
}

// The check sees what it refuses.
TEST(HttpAddressRoad, TheCheckFindsEachFault) {
  const Row configured{Source::kConfigured, ""};
  const Row judged{Source::kJudged, ""};
  struct Case {
    const char* code;
    const Row* row;
    bool faulty;
  };
  for (const Case& c : std::vector<Case>{
           {"HttpExchangeRequest request;\nrequest.url = payload_url;", nullptr, true},
           {"CurlJsonRequest request;", nullptr, true},
           {"HttpExchangeRequest request;\nrequest.url = url;", &configured, true},
           {"HttpExchangeRequest request;\nrequest.address_source = HttpAddressSource::kConfiguredService;",
            &configured, false},
           {"HttpExchangeRequest request;\nrequest.address_source = HttpAddressSource::kJudgedWebAddress;", &configured,
            true},
           {"HttpExchangeRequest request;\nrequest.address_source = HttpAddressSource::kUnstated;", &configured, true},
           {"HttpExchangeRequest request;\nrequest.address_source = HttpAddressSource::kJudgedWebAddress;", &judged,
            false},
           {"checked_download(url, target, 1, limit);", &judged, false},
           {"CurlJsonRequest request;\nrequest.url = url;", &judged, true},
           {"auto s = HttpStream::start(request, options);", &judged, true},
           {"// HttpExchangeRequest in prose\nint x;", nullptr, false},
       }) {
    EXPECT_EQ(!fault_of(without_comments(c.code), c.row).empty(), c.faulty) << c.code;
  }
}

}  // namespace
}  // namespace zarvo

// Knowledge Attach: describes one image, audio or video file of the scope
// for direct model input. Only the file's metadata is read.
#include "helpers/json_members.h"
#include "helpers/text_basics.h"
#include "helpers/mime_type.h"
#include "tools/knowledge_search/knowledge_paths.h"
#include "tools/knowledge_search/knowledge_tool.h"

namespace zarvo {

namespace {

constexpr std::string_view kRequiresPath =
    "Operate(resource=\"knowledge\", operation=\"attach\", input={...}) requires path";
constexpr uint64_t kAttachMaxBytes = 20971520;

// `maxBytes` counts only as a non-negative JSON integer; at most 20 MiB.
uint64_t attach_limit(const Json& arguments) {
  if (!arguments.is_object()) return kAttachMaxBytes;
  auto it = arguments.find("maxBytes");
  if (it == arguments.end()) return kAttachMaxBytes;
  if (it->is_number_unsigned()) return std::min<uint64_t>(it->get<uint64_t>(), kAttachMaxBytes);
  if (it->is_number_integer()) {
    const int64_t value = it->get<int64_t>();
    return value < 0 ? kAttachMaxBytes : std::min<uint64_t>(static_cast<uint64_t>(value), kAttachMaxBytes);
  }
  return kAttachMaxBytes;
}

}  // namespace

Result<Json> knowledge_attach(AppState& state, const std::optional<std::string>& session_id, const Json& arguments) {
  ZARVO_TRY_ASSIGN(KnowledgeScope scope, resolve_knowledge_scope(state, session_id, arguments));
  auto path = json_non_empty_string(arguments, "path");
  if (!path) return make_error(std::string(kRequiresPath));
  const std::string relative = normalize_knowledge_path(scope.kind, *path);
  ZARVO_TRY_ASSIGN(std::filesystem::path joined, resolve_knowledge_path(scope.root, relative));
  ZARVO_TRY_ASSIGN(KnowledgeFile file, open_knowledge_file(scope.root, joined, relative, false));
  const uint64_t size = file.size();
  if (size == 0) return make_error("knowledge attachment is empty: " + relative);
  const uint64_t limit = attach_limit(arguments);
  if (size > limit) {
    return make_error("knowledge attachment is too large for direct model input: " + std::to_string(size) +
                      " bytes > " + std::to_string(limit) + " bytes");
  }
  const MimeGuess mime = guess_mime_type(joined);
  if (mime.kind != "image" && mime.kind != "audio" && mime.kind != "video") {
    return make_error("knowledge.attach only supports image/audio/video files, got " + mime.kind + ": " + relative);
  }
  std::string name = joined.filename().string();
  if (name.empty() || !is_valid_utf8(name)) name = "knowledge-attachment";
  const std::string absolute = path_display_text(joined);
  Json attachment{{"type", "uploaded-file"},
                  {"name", name},
                  {"kind", mime.kind},
                  {"mimeType", mime.mime},
                  {"size", size},
                  {"absolutePath", absolute},
                  {"originalAbsolutePath", absolute},
                  {"workspaceRelativePath", "knowledge/" + relative},
                  {"path", relative},
                  {"deliveryMode", "direct-input"},
                  {"requiresMultimodal", true},
                  {"source", "knowledge"}};
  Json answer = Json::object();
  add_scope_summary(answer, scope);
  answer["path"] = relative;
  answer["absolutePath"] = absolute;
  answer["name"] = name;
  answer["kind"] = mime.kind;
  answer["mimeType"] = mime.mime;
  answer["sizeBytes"] = size;
  answer["llmInputAttachments"] = Json::array({std::move(attachment)});
  return answer;
}

}  // namespace zarvo

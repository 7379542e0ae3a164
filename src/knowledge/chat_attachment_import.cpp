// The chat attachment import while the knowledge ingest is not built.
#include "knowledge/chat_attachment_import.h"

namespace zarvo {

Result<MediaAssetRecord> import_chat_attachment(AppState&, const std::filesystem::path&) {
  return Error{kKnowledgeIngestUnavailable};
}

}  // namespace zarvo

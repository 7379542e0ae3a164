// The YouTube video import, until it is built.
#include "knowledge/youtube_video_import.h"

namespace zarvo {

Result<Json> import_youtube_video(const KnowledgeEventContext*, AppState&, const KnowledgeEntryIngestRequest&) {
  return Error{"YouTube video import not available"};
}

}  // namespace zarvo

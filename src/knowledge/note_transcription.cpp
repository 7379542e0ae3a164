// The note transcription.
#include "knowledge/note_transcription.h"

namespace zarvo {

void start_background_transcription(const KnowledgeEventContext&, AppState&, const std::string&, const std::string&,
                                    const std::string&, const std::filesystem::path&) {}

}  // namespace zarvo

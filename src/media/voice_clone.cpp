// The voice clone's entry while voice cloning is not built.
#include "media/voice_clone.h"

namespace zarvo {

Status start_subject_voice_clone(AppState&, const SubjectRecord&) { return Error{"voice clone not available"}; }

}  // namespace zarvo

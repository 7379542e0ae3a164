// Putting a turn's session metadata back.
#include "chat/turn_metadata_guard.h"

namespace zarvo {

TurnMetadataGuard::~TurnMetadataGuard() { (void)restore(); }

Status TurnMetadataGuard::apply(const TurnReferences& references) {
  if (!references.member_id && references.knowledge.empty() && !references.task_intent && references.assets.empty())
    return ok_status();
  ZARVO_TRY_ASSIGN(restore_, apply_turn_references(state_, references.member_id, session_id_, references.knowledge,
                                                   references.assets, references.task_intent));
  return ok_status();
}

Status TurnMetadataGuard::restore() {
  if (!restore_) return ok_status();
  TurnMetadataRestore held = std::move(*restore_);
  restore_.reset();
  return restore_session_metadata(state_, held, session_id_);
}

}  // namespace zarvo

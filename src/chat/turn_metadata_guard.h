// The member, references and task intent a chat send writes into its
// session's metadata for one turn, held by a guard that puts the earlier
// values back: when the turn ends (`restore`, whose failure the send
// answers), and on every other way out of the send.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "chat/chat_send_metadata.h"
#include "core/result.h"
#include "json/json_write.h"

namespace zarvo {

struct AppState;

// What one turn names besides its text.
struct TurnReferences {
  std::optional<std::string> member_id;
  std::vector<Json> knowledge;
  std::vector<Json> assets;
  std::optional<std::string> task_intent;
};

class TurnMetadataGuard {
 public:
  TurnMetadataGuard(AppState& state, std::string session_id) : state_(state), session_id_(std::move(session_id)) {}
  TurnMetadataGuard(const TurnMetadataGuard&) = delete;
  TurnMetadataGuard& operator=(const TurnMetadataGuard&) = delete;
  ~TurnMetadataGuard();

  // Writes the references (nothing when the turn names none); the guard
  // then holds what to put back.
  Status apply(const TurnReferences& references);
  // Puts the earlier values back now; nothing is left to put back after.
  Status restore();

 private:
  AppState& state_;
  std::string session_id_;
  std::optional<TurnMetadataRestore> restore_;
};

}  // namespace zarvo

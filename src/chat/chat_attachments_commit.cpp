// Committing chat attachments: nothing staged yet.
#include "chat/chat_attachments_commit.h"

namespace zarvo {

Status commit_chat_attachments(AppState&, const std::optional<Json>&, const std::string&) { return ok_status(); }

}  // namespace zarvo

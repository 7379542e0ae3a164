// The document sources some of whose files the index could not read because
// the content tools' sandbox (bubblewrap) would not run: a file whose
// recorded index error is the sandbox's own. The note leaves with the error,
// when the file is read again.
#pragma once

#include <set>
#include <string>

#include "core/result.h"
#include "helpers/sqlite_connection.h"

namespace zarvo {

// What such a source's row says. How to mend it the knowledge view says once.
inline constexpr const char* kSandboxUnreadNote = "其中的 PDF 没有读取：缺少可用的 bubblewrap";

// The catalog's document-source ids whose folder (or file) holds a path
// recorded in `knowledge_index_errors` with the sandbox's error.
Result<std::set<std::string>> sources_unread_for_sandbox(SqliteConnection& db);

// Whether any file (of a source, an advisor's folder, the notes) is recorded
// with the sandbox's error.
Result<bool> files_unread_for_sandbox(SqliteConnection& db);

}  // namespace zarvo

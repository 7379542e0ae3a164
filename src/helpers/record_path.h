// The one reading of a path that a record in the workspace holds (a media
// record's file, a note's medium and pictures, a subject's files, a video's
// thumbnail, an avatar). The agent's commands write every file of the
// workspace, so every such path is theirs to choose: it is taken as a path
// inside the workspace, whatever its spelling, and a place outside is never
// looked at. The person's own files from outside reach the workspace only
// as the app's copies (an import copies the file it opened).
#pragma once

#include <filesystem>
#include <string_view>

#include "core/result.h"

namespace zarvo {

// The reason given for a record path naming a place outside the workspace.
inline constexpr const char* kRecordPathOutsideText = "文件不在工作区内";

// Whether `text` is spelled as a local path ("/…", a relative path, "~",
// "file:", "local-file:", "zarvo-asset:") rather than a web or data address.
bool is_record_path_spelling(std::string_view text);

// The place beneath `root` (the workspace's folder, or an app folder of it)
// that the record path `text` names, relative to `root` with no "..": an
// absolute path, a "file:", "local-file:" or "zarvo-asset:" address (its
// percent escapes decoded) or "~" (the home folder) that lies below `root`,
// or a relative path read in `from` (a folder below `root`, the record's
// own). Anything else (a place outside, a path leading out with "..", a file
// of another host or drive, a blank text) is refused with
// kRecordPathOutsideText. Only the text is read, never the file system: the
// answer is the same whether or not anything stands there, and what the
// caller looks at or opens there is reached beneath the root with no link
// followed.
Result<std::filesystem::path> record_path_inside(const std::filesystem::path& root, std::string_view text,
                                                 const std::filesystem::path& from = {});

}  // namespace zarvo

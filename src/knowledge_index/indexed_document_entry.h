// What stands at an indexed document's place now, looked at without
// following a link the agent's commands may have left there.
#pragma once

#include <sys/stat.h>

#include <map>
#include <optional>
#include <string>

#include "helpers/held_folder.h"

namespace zarvo {

// The sources' roots held so far, by the text a document's path gives them;
// one per listing or pass, so that each root is opened once.
using HeldSourceRoots = std::map<std::string, HeldFolder>;

// What lies at the document `absolute_path` whose path below its source's
// root is `relative_path`. The root is the person's pick and is taken by its
// real path; below it every part is opened with no link followed, and a link
// there is the link itself (a source may lie in the workspace). A path that
// does not end in its relative path is looked at from "/" with no link
// followed. None when nothing is there.
std::optional<struct stat> indexed_document_entry(HeldSourceRoots& roots, const std::string& absolute_path,
                                                  const std::string& relative_path);

// Whether a plain file stands there.
bool indexed_document_present(HeldSourceRoots& roots, const std::string& absolute_path,
                              const std::string& relative_path);

}  // namespace zarvo

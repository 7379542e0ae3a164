// What stands at an indexed document's place now. The catalog lies in the
// workspace's app folder, which the agent's commands write, so a document's
// path there is theirs to choose: it is looked at only where it lies in the
// workspace or in a registered source's folder the app may read (its seal
// holding), beneath that folder with no link followed.
#pragma once

#include <sys/stat.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "helpers/held_folder.h"

namespace zarvo {

struct AppState;

// The folders an indexed document may lie in: the workspace and each
// registered document source's folder that may be read, each opened once,
// when first needed; one per listing or pass.
struct HeldSourceRoots {
  struct Root {
    std::string source_id;                         // empty for the workspace
    std::vector<std::filesystem::path> spellings;  // as registered, and its real path
    std::filesystem::path real;
    std::optional<HeldFolder> held;
    bool tried = false;
  };
  std::vector<Root> roots;
};

HeldSourceRoots held_source_roots(AppState& state);

// What lies at the document `absolute_path`: beneath the first of `roots` it
// lies in (`record_path_inside`), every part opened with no link followed, a
// link there the link itself. None when nothing is there, and for a path
// outside them all, whether or not anything stands there.
std::optional<struct stat> indexed_document_entry(HeldSourceRoots& roots, const std::string& absolute_path);

// Whether the path text `path` names a place in one of `roots`; only the
// text is read, so the answer is the same whether or not anything is there.
bool lies_in_source_roots(const HeldSourceRoots& roots, const std::string& path);

// Whether a plain file stands there.
bool indexed_document_present(HeldSourceRoots& roots, const std::string& absolute_path);

}  // namespace zarvo

// The local reference file gate.
#include "media_providers/reference_file_gate.h"

#include "file_refs/file_confinement.h"

namespace zarvo {

namespace fs = std::filesystem;

namespace {

bool lies_under(const fs::path& real, const fs::path& root) {
  auto rel = real.lexically_relative(root);
  return !rel.empty() && *rel.begin() != "..";
}

}  // namespace

ReferenceFileGate workspace_file_gate(AppState& state, std::vector<fs::path> attached) {
  std::vector<fs::path> roots;
  for (const auto& path : attached) {
    std::error_code ec;
    fs::path real = fs::weakly_canonical(path, ec);
    if (!ec) roots.push_back(real);
  }
  return [&state, roots = std::move(roots)](const fs::path& path) -> Result<fs::path> {
    std::error_code ec;
    fs::path real = fs::weakly_canonical(path, ec);
    if (ec) return Error{ec.message(), ErrorKind::Refused};
    for (const auto& root : roots)
      if (real == root || lies_under(real, root)) return real;
    // The answer is what `open_gated_file` opens with no link followed and
    // judges again once opened.
    ZARVO_TRY_STATUS(check_confined_name(state, path));
    fs::path judged = fs::weakly_canonical(fs::absolute(path, ec), ec);
    if (ec || judged.empty()) return Error{kOutsideAllowedFolders, ErrorKind::Refused};
    return judged;
  };
}

}  // namespace zarvo

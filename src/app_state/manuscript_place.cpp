// Manuscripts reached through the root's real folder.
#include "app_state/manuscript_place.h"

#include <fcntl.h>

#include <cerrno>

#include "app_state/workspace.h"
#include "core/paths.h"
#include "helpers/folder_beneath.h"

namespace zarvo {

namespace fs = std::filesystem;

namespace {

constexpr const char* kOutsideRoot = "Path is outside manuscripts root";

}  // namespace

Result<ManuscriptPlace> open_manuscript_place(AppState& state, std::string_view relative, bool make_parents) {
  ZARVO_TRY_ASSIGN(fs::path root, workspace_manuscripts_dir(state));
  // The name judged as text first (outside, a NUL, a drive): the same
  // refusals as ever; what is reached is decided by the descriptors below.
  ZARVO_TRY_ASSIGN(fs::path lexical, resolve_manuscript_path(state, relative));
  fs::path inner = lexical.lexically_relative(root.lexically_normal());
  if (inner == ".") inner.clear();
  if (!inner.empty() && *inner.begin() == "..") return Error{kOutsideRoot, ErrorKind::Refused};
  ManuscriptPlace place;
  place.path = lexical;
  // The root held beneath the workspace: a link in place of "manuscripts"
  // is refused with the reason, never followed.
  ZARVO_TRY_ASSIGN(HeldFolder held, held_workspace_folder(state, "manuscripts"));
  place.root = OwnedFd(::fcntl(held.fd(), F_DUPFD_CLOEXEC, 0));
  if (place.root.fd < 0) return Error{errno_error_text(errno)};
  if (inner.empty()) {
    place.parent = OwnedFd(::fcntl(place.root.fd, F_DUPFD_CLOEXEC, 0));
    if (place.parent.fd < 0) return Error{errno_error_text(errno)};
    return place;
  }
  auto parent = open_folder_beneath(place.root.fd, inner.parent_path(), make_parents);
  if (!parent.ok()) {
    if (parent.error_kind() == ErrorKind::Refused) return Error{kOutsideRoot, ErrorKind::Refused};
    return std::move(parent).take_error();
  }
  place.parent = std::move(parent).value();
  place.name = inner.filename().string();
  return place;
}

Result<OwnedFd> open_place_folder(const ManuscriptPlace& place) {
  if (place.name.empty()) {
    OwnedFd again(::fcntl(place.root.fd, F_DUPFD_CLOEXEC, 0));
    if (again.fd < 0) return Error{errno_error_text(errno)};
    return again;
  }
  auto folder = open_folder_beneath(place.parent.fd, place.name);
  if (!folder.ok() && folder.error_kind() == ErrorKind::Refused) return Error{kOutsideRoot, ErrorKind::Refused};
  return folder;
}

}  // namespace zarvo

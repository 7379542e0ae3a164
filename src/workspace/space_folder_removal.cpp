// The confined removal of a space's root folder, beneath the spaces folder
// held open.
#include "workspace/space_folder_removal.h"

#include <chrono>
#include <system_error>
#include <thread>

#include "core/paths.h"
#include "helpers/held_folder.h"

namespace zarvo {

namespace fs = std::filesystem;

namespace {

constexpr int kRemovalPasses = 6;
constexpr char kNotInside[] = "space folder is not inside the spaces folder";

// The path without a trailing separator.
fs::path without_trailing_separator(const fs::path& path) {
  fs::path out = path.lexically_normal();
  if (!out.has_filename() && out.has_relative_path()) out = out.parent_path();
  return out;
}

// The root's own name in the spaces folder: `root` must be the spaces folder
// and one plain name more.
Result<std::string> space_folder_name(const fs::path& spaces_dir, const fs::path& root) {
  const fs::path spaces = without_trailing_separator(spaces_dir);
  if (spaces.empty() || root.empty()) return Error{kNotInside, ErrorKind::Refused};
  // By the text as given: a "." or ".." in it names no space's folder.
  fs::path given = root;
  if (!given.has_filename()) given = given.parent_path();
  const std::string name = given.filename().string();
  if (name.empty() || name == "." || name == ".." || without_trailing_separator(given.parent_path()) != spaces)
    return Error{kNotInside, ErrorKind::Refused};
  return name;
}

}  // namespace

Result<std::optional<HeldFolder>> hold_spaces_folder(const fs::path& spaces_dir) {
  const fs::path spaces = without_trailing_separator(spaces_dir);
  // The workspace base is the person's choice, taken by its real path (a link
  // of theirs on the way followed); its "spaces" folder is the app's, opened
  // beneath it with no link followed.
  std::error_code ec;
  const fs::path base = fs::canonical(spaces.parent_path(), ec);
  if (ec == std::errc::no_such_file_or_directory) return std::optional<HeldFolder>{};
  if (ec) return Error{io_error_text(ec)};
  ZARVO_TRY_ASSIGN(HeldFolder held_base, HeldFolder::open_real(base));
  Result<HeldFolder> held = held_base.folder(spaces.filename());
  if (!held.ok() && held.error_kind() == ErrorKind::NotFound) return std::optional<HeldFolder>{};
  if (!held.ok()) return std::move(held).take_error();
  return std::optional<HeldFolder>(std::move(held).value());
}

Status check_space_folder_removable(const fs::path& spaces_dir, const fs::path& root) {
  ZARVO_TRY_STATUS(space_folder_name(spaces_dir, root));
  ZARVO_TRY_STATUS(hold_spaces_folder(spaces_dir));
  return ok_status();
}

Status remove_space_folder(const fs::path& spaces_dir, const fs::path& root) {
  ZARVO_TRY_ASSIGN(std::string name, space_folder_name(spaces_dir, root));
  ZARVO_TRY_ASSIGN(std::optional<HeldFolder> spaces, hold_spaces_folder(spaces_dir));
  if (!spaces || !spaces->entry(name)) return ok_status();
  // The held removal takes a link at the root's name as the link itself,
  // never what it points at, and walks the folder's descriptors with no link
  // inside followed. Work that found the root before the caller marked it as
  // being removed may still add a file while it goes ("Directory not
  // empty"); nothing new starts there, so a few more passes see that work end.
  for (int pass = 1;; ++pass) {
    Status removed = spaces->remove(name);
    if (removed.ok() && !spaces->entry(name)) return ok_status();
    if (pass == kRemovalPasses)
      return Error{!removed.ok() ? removed.error() : "space folder came back while it was removed"};
    std::this_thread::sleep_for(std::chrono::milliseconds(20 * pass));
  }
}

}  // namespace zarvo

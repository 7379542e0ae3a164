// The confined removal of a space's root folder.
#include "workspace/space_folder_removal.h"

#include <chrono>
#include <system_error>
#include <thread>

#include "core/paths.h"

namespace zarvo {

namespace fs = std::filesystem;

namespace {

constexpr int kRemovalPasses = 6;

// Whether `inner` has every component of `outer` and at least one more.
bool strictly_inside(const fs::path& outer, const fs::path& inner) {
  auto o = outer.begin(), i = inner.begin();
  for (; o != outer.end(); ++o, ++i)
    if (i == inner.end() || *o != *i) return false;
  return i != inner.end();
}

}  // namespace

Status remove_space_folder(const fs::path& spaces_dir, const fs::path& root) {
  std::error_code ec;
  fs::file_status link = fs::symlink_status(root, ec);
  if (ec || !fs::exists(link)) return Status();
  if (fs::is_symlink(link)) {
    fs::remove(root, ec);  // the link only, never what it points at
    if (ec) return Error{io_error_text(ec)};
    return Status();
  }
  fs::path real_spaces = fs::canonical(spaces_dir, ec);
  if (ec) return Error{io_error_text(ec)};
  fs::path real_root = fs::canonical(root, ec);
  if (ec) return Error{io_error_text(ec)};
  if (!strictly_inside(real_spaces, real_root)) return Error{"space folder is not inside the spaces folder"};
  // remove_all removes links inside the folder as links. Work that found the
  // root before the caller marked it as being removed may still add a file
  // while it goes ("Directory not empty"); nothing new starts there, so a few
  // more passes see that work end.
  for (int pass = 1;; ++pass) {
    ec.clear();
    fs::remove_all(real_root, ec);
    std::error_code gone;
    if (!ec && !fs::exists(fs::symlink_status(real_root, gone))) return Status();
    if (pass == kRemovalPasses) return Error{ec ? io_error_text(ec) : "space folder came back while it was removed"};
    std::this_thread::sleep_for(std::chrono::milliseconds(20 * pass));
  }
}

}  // namespace zarvo

// The opened package folder and its answers by the package's path.
#include "app_state/package_folder.h"

#include <fcntl.h>

#include <string>
#include <string_view>
#include <utility>

#include "helpers/folder_beneath.h"
#include "helpers/text_paths.h"
#include "app_state/manuscript_place.h"
#include "helpers/text_basics.h"

namespace zarvo {

namespace {

// `text` with `from` at its start (whole, or before a '/') given as `to`.
bool replace_leading(std::string& text, std::string_view from, std::string_view to) {
  if (!text.starts_with(from)) return false;
  if (text.size() > from.size() && text[from.size()] != '/') return false;
  text = std::string(to) + text.substr(from.size());
  return true;
}

void rename_strings(Json& value, const std::string& opened, const std::string& named, const std::string& opened_url,
                    const std::string& named_url) {
  if (value.is_string()) {
    std::string& text = value.get_ref<std::string&>();
    if (!replace_leading(text, opened, named)) replace_leading(text, opened_url, named_url);
  } else if (value.is_structured()) {
    for (Json& item : value) rename_strings(item, opened, named, opened_url, named_url);
  }
}

}  // namespace

PackageFolder package_folder(OwnedFd folder, std::filesystem::path path) {
  PackageFolder package;
  package.opened = opened_descriptor_name(folder.fd);
  package.folder = std::move(folder);
  package.path = std::move(path);
  return package;
}

HeldFolder held_package(const PackageFolder& package) {
  return HeldFolder::adopt(OwnedFd(::fcntl(package.folder.fd, F_DUPFD_CLOEXEC, 0)), package.path);
}

Json named_by_package_path(Json answer, const PackageFolder& package) {
  const std::string opened = utf8_lossy(package.opened.native());
  const std::string named = utf8_lossy(package.path.native());
  rename_strings(answer, opened, named, path_to_file_url(opened), path_to_file_url(named));
  return answer;
}

Result<PackageFolder> open_place_package(const ManuscriptPlace& place) {
  ZARVO_TRY_ASSIGN(OwnedFd folder, open_place_folder(place));
  return package_folder(std::move(folder), place.path);
}

Result<PackageFolder> open_manuscript_package(AppState& state, std::string_view relative) {
  ZARVO_TRY_ASSIGN(ManuscriptPlace place, open_manuscript_place(state, relative));
  return open_place_package(place);
}

}  // namespace zarvo

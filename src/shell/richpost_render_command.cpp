// Drawing a post package's pages: the request checked, the renderer asked.
#include "shell/richpost_render_command.h"

#include <map>
#include <memory>
#include <system_error>

#include "commands/manuscripts/richpost/richpost_package_check.h"
#include "manuscripts/richpost_pages/richpost_typography.h"
#include "commands/system/desktop_services.h"
#include "core/value_excerpt.h"
#include "file_refs/file_confinement.h"
#include "helpers/json_members.h"
#include "helpers/manuscript_paths.h"
#include "helpers/record_path.h"
#include "helpers/text_basics.h"
#include "helpers/text_encodings.h"
#include "app_state/package_folder.h"
#include "app_state/workspace.h"
#include "manuscripts/package_files.h"
#include "shell/command_args.h"
#include "shell/richpost_page_source.h"

namespace zarvo {

namespace fs = std::filesystem;

namespace {

// A plan never holds more pages than this (page-001 … page-1000).
constexpr size_t kMaxPagesDrawn = 1000;
// The most of one page's text read for the pictures it names.
constexpr uint64_t kMaxPageBytes = uint64_t{16} << 20;

bool plain_page_id(const std::string& id) {
  return !id.empty() && id != "." && id != ".." && id.find_first_of("/\\") == std::string::npos &&
         id.find('\0') == std::string::npos;
}

// The folders a page's pictures may lie in, each opened once and known by
// its stored name too: the workspace's and the package's own.
struct MediaRoot {
  fs::path named;
  std::shared_ptr<const OpenedFolder> folder;
};

std::vector<MediaRoot> page_media_roots(AppState& state, const std::shared_ptr<const OpenedFolder>& package) {
  std::vector<MediaRoot> roots;
  if (auto root = workspace_root(state); root.ok()) {
    std::error_code ec;
    const fs::path real = fs::canonical(*root, ec);
    if (!ec)
      if (auto held = open_named_folder(real); held.ok())
        roots.push_back({*root, std::make_shared<const OpenedFolder>(std::move(held).value())});
  }
  roots.push_back({package->real_path, package});
  return roots;
}

// A page lies in the package, which the agent's commands write, so a picture
// it names is taken as a place inside the workspace or the package
// (`record_path_inside`), opened beneath that folder held (the kernel lets
// no link lead out of it) and still admitted by the file confinement. One
// outside is never opened, whether or not anything stands there.
Result<OpenedFile> open_page_media(AppState& state, const std::vector<MediaRoot>& roots, const fs::path& media) {
  const Error outside{kRecordPathOutsideText, ErrorKind::Refused};
  for (const MediaRoot& root : roots) {
    for (const fs::path* base : {&root.named, &root.folder->real_path}) {
      auto relative = record_path_inside(*base, media.string());
      if (!relative.ok()) continue;
      ZARVO_TRY_ASSIGN(std::optional<OpenedFile> opened,
                       open_file_beneath(root.folder->real_path / *relative, *root.folder));
      if (!opened) return outside;
      ZARVO_TRY_STATUS(check_confined_name(state, opened->real_path));
      return std::move(*opened);
    }
  }
  return outside;
}

}  // namespace

Result<Json> render_richpost_pages_command(AppState& state, const WindowCall& call) {
  ZARVO_TRY_ASSIGN(std::string path, read_required_arg<std::string>(call, "filePath"));
  ZARVO_TRY_ASSIGN(std::vector<std::string> ids, read_required_arg<std::vector<std::string>>(call, "pageIds"));
  ZARVO_TRY_ASSIGN(std::optional<double> font, read_optional_arg<double>(call, "fontScale"));
  ZARVO_TRY_ASSIGN(std::optional<double> line, read_optional_arg<double>(call, "lineHeightScale"));
  if (ids.size() > kMaxPagesDrawn) return Error{"at most 1000 pages are drawn at once"};

  ZARVO_TRY_ASSIGN(RichpostPackageCheck package,
                   check_richpost_package(state, path, "Only richpost packages support image export"));
  if (package.refusal) {
    return Error{json_non_empty_string(*package.refusal, "error").value_or("the package is refused")};
  }
  // The package is read through the folder the check opened, never by its
  // name again: the manifest, the pages and what the pages load.
  const fs::path opened = package.package.opened;
  ZARVO_TRY_ASSIGN(OpenedFolder held, open_folder(opened));
  auto package_folder = std::make_shared<const OpenedFolder>(std::move(held));
  const std::vector<MediaRoot> media_roots = page_media_roots(state, package_folder);
  // Its manifest and pages are read beneath the folder held, one part at a
  // time with no link followed: a link in their place is refused with its
  // reason, never read.
  const HeldFolder files = held_package(package.package);
  ZARVO_TRY_ASSIGN(Json manifest, read_held_package_manifest(files));
  const RichpostTypography stored = richpost_typography(manifest);

  RichpostRenderBatch batch;
  batch.package_dir = opened;
  batch.package_folder = package_folder;
  batch.font_scale = bound_typography_scale(font.value_or(stored.font_scale), 0.8, 1.6);
  batch.line_height_scale = bound_typography_scale(line.value_or(stored.line_height_scale), 0.8, 1.4);
  // The pictures the pages name are confined here, before any page loads:
  // the renderer's scheme answers on the main loop, which never waits for
  // the store.
  auto admitted = std::make_shared<std::map<fs::path, Result<RichpostMediaFile>>>();
  for (const std::string& id : ids) {
    if (!plain_page_id(id)) return Error{"invalid page id " + backquoted(id)};
    const fs::path page = package_page_html_path({}, id);
    ZARVO_TRY_ASSIGN(std::optional<std::string> html, files.read_file(page, kMaxPageBytes));
    if (!html) return Error{"page " + backquoted(id) + " has no file"};
    for (const fs::path& media : richpost_media_paths(is_valid_utf8(*html) ? *html : std::string())) {
      if (admitted->count(media)) continue;
      // Opened now and judged: the renderer reads that descriptor.
      auto opened = open_page_media(state, media_roots, media);
      if (opened.ok()) admitted->emplace(media, std::make_shared<const OpenedFile>(std::move(opened).value()));
      else admitted->emplace(media, std::move(opened).take_error());
    }
    batch.page_files.push_back(opened / page);
  }
  batch.confine_media = [admitted](const fs::path& file) -> Result<RichpostMediaFile> {
    auto found = admitted->find(file);
    if (found == admitted->end()) return Error{kOutsideAllowedFolders};
    return found->second;
  };

  ZARVO_TRY_ASSIGN(std::vector<std::string> pictures, current_desktop_services().render_richpost_pages(batch));
  Json pages = Json::array();
  for (size_t i = 0; i < ids.size() && i < pictures.size(); ++i) {
    pages.push_back(Json{{"id", ids[i]}, {"pngBase64", encode_base64(pictures[i])}});
  }
  return Json{{"pages", std::move(pages)}};
}

}  // namespace zarvo

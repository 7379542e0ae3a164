// The bundle search and the bundle reader.
#include "bin/zarvo_runtime_probe/stored_bundles.h"

#include <fstream>
#include <sstream>
#include <system_error>
#include <vector>

#include "bin/zarvo_runtime_probe/probe_child_process.h"

namespace probe {

namespace {

// Folders are walked without following links, so a link cycle cannot trap it.
Result<fs::path> search_bundle(const fs::path& output_root, const std::string& session_id) {
  const std::string wanted = session_id + ".json";
  std::vector<fs::path> stack = {output_root};
  while (!stack.empty()) {
    fs::path folder = stack.back();
    stack.pop_back();
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    if (ec) return fail(ec.message());
    for (; it != fs::directory_iterator(); it.increment(ec)) {
      if (ec) return fail(ec.message());
      fs::file_status status = it->symlink_status(ec);
      if (ec) return fail(ec.message());
      if (fs::is_directory(status)) {
        stack.push_back(it->path());
        continue;
      }
      if (it->path().filename().string() == wanted) return it->path();
    }
    if (ec) return fail(ec.message());
  }
  return fail("could not find bundle for session " + session_id + " under " + output_root.string());
}

}  // namespace

Result<Json> read_bundle_file(const fs::path& path, uintmax_t limit) {
  std::error_code ec;
  uintmax_t size = fs::file_size(path, ec);
  if (ec) return fail("failed to read bundle " + path.string() + ": " + ec.message());
  if (size > limit) return fail("bundle too large: " + path.string());
  std::ifstream in(path, std::ios::binary);
  if (!in) return fail("failed to read bundle " + path.string() + ": " + std::generic_category().message(errno));
  std::string text(static_cast<size_t>(size), '\0');
  in.read(text.data(), static_cast<std::streamsize>(size));
  text.resize(static_cast<size_t>(in.gcount()));
  if (!is_valid_utf8(text))
    return fail("failed to read bundle " + path.string() + ": stream did not contain valid UTF-8");
  Result<Json> parsed = parse_json_text(text);
  if (!parsed) return fail("invalid bundle JSON: " + parsed.error());
  return parsed;
}

Result<Json> find_session_bundle(const fs::path& output_root, const BundleSelector& selector) {
  fs::path file;
  if (selector.bundle_path) {
    file = *selector.bundle_path;
  } else {
    if (!selector.session_id) return fail("missing session id");
    Result<fs::path> found = search_bundle(output_root, *selector.session_id);
    if (!found) return found.take_error();
    file = *found;
  }
  return read_bundle_file(file);
}

}  // namespace probe

// Builds the manuscripts tree. Links are never followed and the inside of a
// package is never listed, so a listing cannot wander out of the workspace:
// each folder is walked through its own descriptor, opened beneath the one
// above with no link followed, and each file read is opened the same way, so
// a folder exchanged for a link during the walk leads nowhere else.
#include "helpers/manuscript_tree.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <fstream>
#include <system_error>

#include "helpers/file_utils.h"
#include "helpers/folder_beneath.h"
#include "helpers/folder_files.h"
#include "helpers/json_members.h"
#include "helpers/manuscript_paths.h"
#include "helpers/text_basics.h"
#include "helpers/text_paths.h"

namespace zarvo {

namespace fs = std::filesystem;

namespace {

constexpr int kMaxDepth = 12;
constexpr size_t kHeadBytes = 8192;
constexpr size_t kSummaryChars = 72;
// A package's manifest is read only this far.
constexpr uint64_t kManifestBytes = 4u << 20;

std::optional<int64_t> modified_millis(const fs::path& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return std::nullopt;
  return static_cast<int64_t>(st.st_mtim.tv_sec) * 1000 + st.st_mtim.tv_nsec / 1000000;
}

// Optional single sign, then digits only, within the signed 64-bit range.
std::optional<int64_t> whole_decimal(std::string_view text) {
  std::string_view digits = text;
  if (!digits.empty() && (digits[0] == '+' || digits[0] == '-')) digits.remove_prefix(1);
  if (digits.empty() || !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return std::nullopt;
  std::string number = text[0] == '+' ? std::string(digits) : std::string(text);
  int64_t value = 0;
  auto [end, ec] = std::from_chars(number.data(), number.data() + number.size(), value);
  if (ec != std::errc() || end != number.data() + number.size()) return std::nullopt;
  return value;
}

bool enclosed_in(std::string_view text, char open, char close) {
  return text.size() >= 2 && text.front() == open && text.back() == close;
}

Json front_matter_value(std::string_view value) {
  if (enclosed_in(value, '{', '}') || enclosed_in(value, '[', ']') || enclosed_in(value, '"', '"')) {
    if (auto parsed = parse_json_value(value)) return *parsed;
    size_t first = value.find_first_not_of('"');
    if (first == std::string_view::npos) return Json("");
    size_t last = value.find_last_not_of('"');
    return Json(std::string(value.substr(first, last - first + 1)));
  }
  if (auto number = whole_decimal(value)) return Json(*number);
  return Json(std::string(value));
}

// "updatedAt", or "updated_at" only when "updatedAt" is missing.
std::optional<int64_t> updated_at_member(const Json& object) {
  const Json* value = find_member(object, "updatedAt");
  if (value == nullptr) value = find_member(object, "updated_at");
  return json_integer_value(value);
}

// Whether `folder` lies inside a package between `root` (excluded) and
// itself (included), each folder on the way opened beneath the root with no
// link followed.
bool inside_package(const fs::path& root, const fs::path& folder) {
  fs::path rel = folder.lexically_relative(root);
  if (rel.empty() || rel == "." || *rel.begin() == "..") return false;
  Result<HeldFolder> held = HeldFolder::open_real(root);
  if (!held.ok()) return false;
  fs::path walk;
  for (const fs::path& part : rel) {
    if (part.empty() || part == ".") continue;
    walk /= part;
    if (has_package_manifest(held_subfolder(*held, walk))) return true;
  }
  return false;
}

// The package's manifest, read beneath the package's descriptor with no
// link followed; an empty object for anything else.
Json package_manifest(int package) {
  auto text = read_file_beneath(package, "manifest.json", kManifestBytes);
  if (!text.ok() || !*text || !is_valid_utf8(**text)) return Json::object();
  auto parsed = parse_json_value(**text);
  return parsed ? std::move(*parsed) : Json::object();
}

// The head of the package's entry (`inner`, relative to the package), the
// file opened beneath the package with no link followed on any part of the
// way: an entry through a folder exchanged for a link reads nothing.
std::string package_entry_head(int package, const fs::path& inner) {
  auto parent = open_folder_beneath(package, inner.parent_path());
  if (!parent.ok()) return std::string();
  const std::string name = inner.filename().string();
  OwnedFd file(::openat(parent->fd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  struct stat opened {};
  if (file.fd < 0 || ::fstat(file.fd, &opened) != 0 || !S_ISREG(opened.st_mode)) return std::string();
  return read_text_head(opened_descriptor_name(file.fd));
}

FileNode package_node(int package, std::string name, std::string relative) {
  const fs::path folder = opened_descriptor_name(package);
  Json manifest = package_manifest(package);
  FileNode node;
  node.title = json_non_empty_string(manifest, "title").value_or(file_title_or_untitled(name));
  if (auto draft = json_non_empty_string(manifest, "draftType")) {
    node.draft_type = *draft;
  } else {
    auto kind = manifest_package_kind(manifest);
    node.draft_type = kind == "post" ? "richpost" : kind == "article" ? "longform" : "unknown";
  }
  node.updated_at = updated_at_member(manifest);
  if (!node.updated_at) node.updated_at = modified_millis(folder);
  node.status = json_non_empty_string(manifest, "status");
  // Only a plain file is read: a pipe would block the listing and a link
  // could show the start of a file outside the package.
  std::string head = package_entry_head(package, package_entry_path(fs::path(), &manifest));
  if (!is_blank(head)) node.summary = summarize_markdown_text(head);
  node.name = std::move(name);
  node.path = std::move(relative);
  node.is_directory = false;
  return node;
}

}  // namespace

std::optional<int64_t> json_integer_value(const Json* value) {
  if (value == nullptr) return std::nullopt;
  if (value->is_number_unsigned()) {
    uint64_t u = value->get<uint64_t>();
    if (u > static_cast<uint64_t>(INT64_MAX)) return std::nullopt;
    return static_cast<int64_t>(u);
  }
  if (value->is_number_integer()) return value->get<int64_t>();
  if (value->is_string()) return whole_decimal(trim_view(value->get_ref<const std::string&>()));
  return std::nullopt;
}

std::string read_text_head(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::string();
  std::string bytes(kHeadBytes, '\0');
  in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (in.bad()) return std::string();
  bytes.resize(static_cast<size_t>(in.gcount()));
  return utf8_lossy(bytes);
}

std::string summarize_markdown_text(std::string_view text) {
  std::string normal = replace_all(replace_all(text, "\r\n", "\n"), "\r", "\n");
  normal.erase(std::remove(normal.begin(), normal.end(), '\0'), normal.end());
  normal = replace_all(normal, "```", " ");
  std::string out;
  bool first = true;
  size_t start = 0;
  while (start <= normal.size()) {
    size_t end = normal.find('\n', start);
    if (end == std::string::npos) end = normal.size();
    std::string_view line = trim_view(std::string_view(normal).substr(start, end - start));
    start = end + 1;
    if (line.empty() || starts_with(line, "---")) continue;
    while (!line.empty() && line.front() == '#') line.remove_prefix(1);
    if (!first) out.push_back(' ');
    out.append(trim_view(line));
    first = false;
  }
  return std::string(text_char_prefix(out, kSummaryChars));
}

Json front_matter_fields(std::string_view head) {
  Json fields = Json::object();
  auto parsed = parse_front_matter(head);
  if (!parsed) return fields;
  std::string_view block = parsed->first;
  size_t start = block.find('\n');
  while (start != std::string_view::npos && start < block.size()) {
    ++start;
    size_t end = block.find('\n', start);
    std::string_view line = trim_view(block.substr(start, end == std::string_view::npos ? end : end - start));
    start = end;
    if (line == "---" || line == "...") break;
    size_t colon = line.find(':');
    if (colon == std::string_view::npos) continue;
    std::string_view key = trim_view(line.substr(0, colon));
    if (key.empty()) continue;
    fields[std::string(key)] = front_matter_value(trim_view(line.substr(colon + 1)));
  }
  return fields;
}

FileNode build_markdown_file_node(const fs::path& file, std::string_view name, std::string_view relative_path) {
  std::string head = read_text_head(file);
  Json fields = front_matter_fields(head);
  FileNode node;
  node.name = std::string(name);
  node.path = std::string(relative_path);
  node.is_directory = false;
  node.title = json_non_empty_string(fields, "title").value_or(file_title_or_untitled(name));
  auto draft = json_non_empty_string(fields, "draftType");
  if (!draft) draft = json_non_empty_string(fields, "draft_type");
  node.draft_type = draft.value_or("unknown");
  node.status = json_non_empty_string(fields, "status");
  node.updated_at = updated_at_member(fields);
  if (!node.updated_at) node.updated_at = modified_millis(file);
  if (!is_blank(head)) node.summary = summarize_markdown_text(head);
  return node;
}

namespace {

// The names in the opened folder `dir`, sorted by their bytes.
std::vector<std::string> folder_names(int dir) {
  std::vector<std::string> names;
  int listed = ::fcntl(dir, F_DUPFD_CLOEXEC, 0);
  if (listed < 0) return names;
  DIR* stream = ::fdopendir(listed);
  if (!stream) {
    ::close(listed);
    return names;
  }
  while (struct dirent* entry = ::readdir(stream)) names.emplace_back(entry->d_name);
  ::closedir(stream);
  std::sort(names.begin(), names.end());
  return names;
}

// The nodes of the opened folder `dir`, whose path against the root is
// `prefix` (empty for the root).
std::vector<FileNode> tree_of_folder(int dir, const std::string& prefix, int depth) {
  std::vector<FileNode> nodes;
  if (depth > kMaxDepth) return nodes;
  for (std::string& name : folder_names(dir)) {
    if (starts_with(name, ".")) continue;
    std::optional<struct stat> info = entry_beneath(dir, name);
    if (!info || S_ISLNK(info->st_mode)) continue;
    std::string relative = prefix.empty() ? name : prefix + "/" + name;
    if (S_ISDIR(info->st_mode)) {
      OwnedFd child(::openat(dir, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
      if (child.fd < 0) continue;
      const fs::path opened = opened_descriptor_name(child.fd);
      if (has_package_manifest(opened)) {
        nodes.push_back(package_node(child.fd, std::move(name), std::move(relative)));
        continue;
      }
      FileNode node;
      node.name = std::move(name);
      node.children = tree_of_folder(child.fd, relative, depth + 1);
      node.path = std::move(relative);
      node.is_directory = true;
      node.updated_at = modified_millis(opened);
      nodes.push_back(std::move(node));
    } else if (S_ISREG(info->st_mode) && ends_with(name, ".md")) {
      OwnedFd file(::openat(dir, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
      struct stat opened {};
      if (file.fd < 0 || ::fstat(file.fd, &opened) != 0 || !S_ISREG(opened.st_mode)) continue;
      nodes.push_back(build_markdown_file_node(opened_descriptor_name(file.fd), name, relative));
    }
  }
  return nodes;
}

}  // namespace

std::vector<FileNode> build_manuscript_tree(const fs::path& root, const fs::path& folder, int depth) {
  if (depth > kMaxDepth || inside_package(root, folder)) return {};
  auto root_fd = open_real_folder(root);
  if (!root_fd.ok()) return {};
  fs::path inner = folder.lexically_relative(root);
  if (inner == ".") inner.clear();
  if (!inner.empty() && *inner.begin() == "..") return {};
  auto dir = open_folder_beneath(root_fd->fd, inner);
  if (!dir.ok()) return {};
  return tree_of_folder(dir->fd, to_forward_slashes(inner.generic_string()), depth);
}

std::vector<FileNode> build_manuscript_tree(int root) { return tree_of_folder(root, "", 0); }

}  // namespace zarvo

// Asset references and the import of their images.
#include "commerce/asset_refs.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <functional>
#include <set>
#include <system_error>

#include "commerce/commerce_database.h"
#include "core/atomic_file.h"
#include "core/paths.h"
#include "file_refs/opened_files.h"
#include "helpers/text_basics.h"
#include "helpers/text_encodings.h"
#include "helpers/text_paths.h"
#include "helpers/time_ids.h"
#include "file_refs/asset_url.h"
#include "media/image_source.h"

namespace fs = std::filesystem;

namespace zarvo {

namespace {

// An inline image is bounded as a web image is.
constexpr size_t kMaxInlineImageBytes = static_cast<size_t>(kWebImageMaxBytes);

// The owner's picture folder beneath the commerce folder held (made where
// missing); a link in place of it, or of one on its way, is refused.
Result<HeldFolder> owner_folder(AppState& state, std::string_view owner_type, std::string_view owner_id) {
  ZARVO_TRY_ASSIGN(HeldFolder commerce, held_commerce_folder(state));
  return commerce.folder(fs::path("media") / owner_folder_name(owner_type) / owner_folder_name(owner_id), true);
}

// A new picture file of the owner's folder, made exclusively beneath it and
// never through a link, filled by `fill` (removed when that fails).
Result<std::string> write_new_picture(const HeldFolder& folder, const std::string& extension,
                                      const std::function<Status(int fd)>& fill) {
  for (int attempt = 0; attempt < 1000; ++attempt) {
    const std::string name = "image-" + now_millis_text() + "-" + timestamped_id("asset") + "." + extension;
    Result<OwnedFd> made = folder.open_file(name, O_WRONLY | O_CREAT | O_EXCL, 0644);
    if (!made.ok() && made.error_kind() != ErrorKind::Refused && folder.entry(name)) continue;
    if (!made.ok()) return std::move(made).take_error();
    if (Status written = fill(made->fd); !written.ok()) {
      (void)folder.remove(name);
      return std::move(written).take_error();
    }
    return folder.shown(name).string();
  }
  return Error{"could not choose a new file name in " + folder.path().string()};
}

Result<std::string> store_data_url(AppState& state, std::string_view owner_type, std::string_view owner_id,
                                   std::string_view data_url, const std::optional<std::string>& name) {
  size_t comma = data_url.find(',');
  if (comma == std::string_view::npos) return Error{"图片 data URL 无效"};
  std::string_view header = data_url.substr(0, comma);
  std::string_view payload = data_url.substr(comma + 1);
  bool base64 = false;
  size_t start = 0;
  while (start <= header.size()) {
    size_t end = header.find(';', start);
    if (end == std::string_view::npos) end = header.size();
    if (text_ascii_lower(header.substr(start, end - start)) == "base64") base64 = true;
    start = end + 1;
  }
  if (!base64) return Error{"图片 data URL 必须是 base64"};
  // Four base64 characters carry three bytes; line breaks and padding make
  // the text longer, never the image, so the text is judged with room.
  if (payload.size() / 4 * 3 > kMaxInlineImageBytes + kMaxInlineImageBytes / 8)
    return Error{"图片 data URL 超过 64 MiB"};
  ZARVO_TRY_ASSIGN(std::string bytes, decode_base64_lenient(payload));
  if (bytes.size() > kMaxInlineImageBytes) return Error{"图片 data URL 超过 64 MiB"};
  std::string extension = data_url_extension(header, name);
  ZARVO_TRY_ASSIGN(HeldFolder folder, owner_folder(state, owner_type, owner_id));
  return write_new_picture(folder, extension, [&](int fd) { return write_all_to_fd(fd, bytes); });
}

bool is_local_source(std::string_view text) {
  std::string lower = text_ascii_lower(text);
  return !lower.starts_with("data:") && !lower.starts_with("http://") && !lower.starts_with("https://");
}

// A local picture a caller outside the window names is copied, from the
// file opened and judged, into the owner's folder, and the copy is what the
// record keeps: the name may lead elsewhere later, the copy does not.
Result<std::string> copy_named_picture(AppState& state, std::string_view owner_type, std::string_view owner_id,
                                       const std::string& text) {
  std::optional<fs::path> local = asset_url_to_local_path(text);
  if (!local) return Error{"未找到可用图片源"};
  ZARVO_TRY_ASSIGN(OpenedFile opened, open_caller_named_file(state, *local));
  ZARVO_TRY_ASSIGN(HeldFolder folder, owner_folder(state, owner_type, owner_id));
  std::string extension = text_ascii_lower(local->extension().string());
  if (extension.size() > 1) extension.erase(0, 1);
  if (extension.empty() || extension.size() > 5) extension = "png";
  return write_new_picture(folder, extension, [&](int fd) { return copy_opened_into(opened, fd); });
}

Result<std::string> stored_path_of(SqliteConnection&, AppState& state, std::string_view owner_type,
                                   std::string_view owner_id, const AssetMutationInput& image) {
  if (auto data_url = trimmed_non_blank(image.data_url))
    return store_data_url(state, owner_type, owner_id, *data_url, image.name);
  std::optional<std::string> source = image.source ? image.source : image.url;
  if (source) {
    std::string text = trim_text(*source);
    if (!text.empty() && serving_outside_caller() && is_local_source(text))
      return copy_named_picture(state, owner_type, owner_id, text);
    if (!text.empty()) {
      ZARVO_TRY_ASSIGN(HeldFolder folder, owner_folder(state, owner_type, owner_id));
      ZARVO_TRY_ASSIGN(fs::path loaded, load_image_source(text, folder));
      return loaded.string();
    }
  }
  if (auto path = trimmed_non_blank(image.path)) {
    if (serving_outside_caller() && is_local_source(*path))
      return copy_named_picture(state, owner_type, owner_id, *path);
    return *path;
  }
  return Error{"图片缺少路径"};
}

Result<std::string> choose_ref_id(SqliteConnection& db, const AssetMutationInput& image, size_t position,
                                  const std::set<std::string>& used) {
  if (auto asked = trimmed_non_blank(image.id); asked && !used.count(*asked)) {
    ZARVO_TRY_ASSIGN(bool taken, asset_ref_exists(db, *asked));
    if (!taken) return *asked;
  }
  int64_t millis = now_millis();
  std::string base = "asset-" + std::to_string(millis < 0 ? 0 : millis);
  for (size_t n = position;; ++n) {
    std::string candidate = base + "-" + std::to_string(n);
    if (used.count(candidate)) continue;
    ZARVO_TRY_ASSIGN(bool taken, asset_ref_exists(db, candidate));
    if (!taken) return candidate;
  }
}

}  // namespace

std::string owner_folder_name(std::string_view owner_id) {
  bool plain = !owner_id.empty() && owner_id != "." && owner_id != ".." &&
               owner_id.find_first_of("/\\:") == std::string_view::npos &&
               owner_id.find('\0') == std::string_view::npos;
  return plain ? std::string(owner_id) : sanitize_file_name(owner_id);
}

std::string data_url_extension(std::string_view header, const std::optional<std::string>& name) {
  if (name) {
    size_t dot = name->rfind('.');
    if (dot != std::string::npos) {
      std::string ext = text_ascii_lower(trim_text(std::string_view(*name).substr(dot + 1)));
      for (std::string_view known : {"jpeg", "webp", "png", "jpg", "gif", "svg"})
        if (ext == known) return ext;
    }
  }
  std::string_view media = header;
  if (media.starts_with("data:")) media.remove_prefix(5);
  media = media.substr(0, media.find(';'));
  std::string type = text_ascii_lower(trim_text(media));
  if (type == "image/jpeg" || type == "image/jpg") return "jpg";
  if (type == "image/gif") return "gif";
  if (type == "image/svg+xml") return "svg";
  if (type == "image/webp") return "webp";
  return "png";
}

Status replace_asset_refs(SqliteConnection& db, AppState& state, std::string_view owner_type, std::string_view owner_id,
                          const std::vector<AssetMutationInput>& images) {
  ZARVO_TRY_ASSIGN(auto savepoint, SqliteSavepoint::begin(db));
  {
    ZARVO_TRY_ASSIGN(auto remove,
                     BorrowedStatement::borrow(db, "DELETE FROM asset_refs WHERE owner_type = ?1 AND owner_id = ?2"));
    ZARVO_TRY_STATUS(remove->bind(1, owner_type).bind(2, owner_id).run());
  }
  std::string stamp = now_millis_text();
  std::set<std::string> used;
  for (size_t p = 0; p < images.size(); ++p) {
    const AssetMutationInput& image = images[p];
    ZARVO_TRY_ASSIGN(std::string path, stored_path_of(db, state, owner_type, owner_id, image));
    ZARVO_TRY_ASSIGN(std::string id, choose_ref_id(db, image, p, used));
    used.insert(id);
    std::string role = image.role.value_or("image");
    ZARVO_TRY_ASSIGN(auto insert, BorrowedStatement::borrow(
                                      db,
                                      "INSERT INTO asset_refs (id, owner_type, owner_id, path, role, created_at) "
                                      "VALUES (?1, ?2, ?3, ?4, ?5, ?6)"));
    ZARVO_TRY_STATUS(
        insert->bind(1, id).bind(2, owner_type).bind(3, owner_id).bind(4, path).bind(5, role).bind(6, stamp).run());
  }
  return savepoint.commit();
}

Result<bool> asset_ref_exists(SqliteConnection& db, std::string_view id) {
  ZARVO_TRY_ASSIGN(auto query, BorrowedStatement::borrow(db, "SELECT id FROM asset_refs WHERE id = ?1"));
  query->bind(1, id);
  return query->step();
}

void read_asset_ref_row(const SqliteStatement& row, BrandWorkspaceAssetRef& ref) {
  std::string* texts[] = {&ref.id, &ref.owner_type, &ref.owner_id, &ref.path, &ref.role, &ref.created_at};
  int column = 0;
  for (std::string* text : texts) row.lenient_text_into(column++, *text);
}

BrandWorkspaceAssetRef asset_ref_from_row(const SqliteStatement& row) {
  BrandWorkspaceAssetRef ref;
  read_asset_ref_row(row, ref);
  return ref;
}

Result<std::vector<BrandWorkspaceAssetRef>> list_asset_refs(SqliteConnection& db, std::string_view owner_type,
                                                            const std::vector<std::string>& owner_ids) {
  std::vector<BrandWorkspaceAssetRef> refs;
  if (owner_ids.empty()) return refs;
  // SQLite binds at most 32766 values in one statement; larger owner lists
  // are read in chunks and merged in the one order.
  constexpr size_t kChunk = 30000;
  for (size_t start = 0; start < owner_ids.size(); start += kChunk) {
    size_t count = std::min(kChunk, owner_ids.size() - start);
    ZARVO_TRY_ASSIGN(auto query,
                     BorrowedStatement::borrow(db,
                                               "SELECT id, owner_type, owner_id, path, role, created_at FROM "
                                               "asset_refs WHERE owner_type = ?1 AND owner_id IN (" +
                                                   sql_placeholders(count) + ") ORDER BY created_at DESC, id ASC"));
    query->bind(1, owner_type);
    for (size_t i = 0; i < count; ++i) query->bind(static_cast<int>(i + 2), std::string_view(owner_ids[start + i]));
    while (true) {
      ZARVO_TRY_ASSIGN(bool row, query->step());
      if (!row) break;
      refs.push_back(asset_ref_from_row(*query));
    }
  }
  if (owner_ids.size() > kChunk)
    std::stable_sort(refs.begin(), refs.end(), [](const auto& a, const auto& b) {
      if (a.created_at != b.created_at) return a.created_at > b.created_at;
      return a.id < b.id;
    });
  return refs;
}

AssetRefsByOwner group_asset_refs(std::vector<BrandWorkspaceAssetRef> refs) {
  AssetRefsByOwner grouped;
  for (auto& ref : refs) {
    std::string owner = ref.owner_id;
    grouped[owner].push_back(std::move(ref));
  }
  return grouped;
}

}  // namespace zarvo

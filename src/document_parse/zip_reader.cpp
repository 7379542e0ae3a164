// libzip behind the archive reader of the document parsers.
#include "document_parse/zip_reader.h"

#include <zip.h>

#include <utility>

#include "core/cancel_scope.h"

namespace zarvo {

std::string zip_error_code_text(int code) {
  zip_error_t error;
  zip_error_init_with_code(&error, code);
  std::string text = zip_error_strerror(&error);
  zip_error_fini(&error);
  return text;
}

bool is_inflate_limit_error(const std::string& error) {
  return error == kOfficePartTooLarge || error == kArchiveTooLarge;
}

ZipArchive::ZipArchive(ZipArchive&& other) noexcept
    : archive_(std::exchange(other.archive_, nullptr)), bytes_(std::move(other.bytes_)), inflated_(other.inflated_) {}

ZipArchive& ZipArchive::operator=(ZipArchive&& other) noexcept {
  if (this != &other) {
    if (archive_) zip_discard(archive_);
    archive_ = std::exchange(other.archive_, nullptr);
    bytes_ = std::move(other.bytes_);
    inflated_ = other.inflated_;
  }
  return *this;
}

ZipArchive::~ZipArchive() {
  if (archive_) zip_discard(archive_);
}

Result<ZipArchive> ZipArchive::open_file(const std::filesystem::path& path) {
  int code = 0;
  zip* archive = zip_open(path.c_str(), ZIP_RDONLY, &code);
  if (!archive) return Error{zip_error_code_text(code)};
  ZipArchive out;
  out.archive_ = archive;
  return out;
}

Result<ZipArchive> ZipArchive::open_bytes(std::string bytes) {
  ZipArchive out;
  out.bytes_ = std::make_unique<std::string>(std::move(bytes));
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* source = zip_source_buffer_create(out.bytes_->data(), out.bytes_->size(), 0, &error);
  if (!source) {
    std::string text = zip_error_strerror(&error);
    zip_error_fini(&error);
    return Error{text};
  }
  zip* archive = zip_open_from_source(source, ZIP_RDONLY, &error);
  if (!archive) {
    std::string text = zip_error_strerror(&error);
    zip_error_fini(&error);
    zip_source_free(source);
    return Error{text};
  }
  zip_error_fini(&error);
  out.archive_ = archive;
  return out;
}

Result<ZipArchive> ZipArchive::open_nested(std::string bytes, const ZipArchive& outer) {
  ZARVO_TRY_ASSIGN(ZipArchive nested, open_bytes(std::move(bytes)));
  nested.inflated_ = outer.inflated_;
  return nested;
}

uint64_t ZipArchive::entry_count() const {
  zip_int64_t n = zip_get_num_entries(archive_, 0);
  return n < 0 ? 0 : static_cast<uint64_t>(n);
}

Result<ZipEntryInfo> ZipArchive::entry_info(uint64_t index) const {
  zip_stat_t st;
  zip_stat_init(&st);
  if (zip_stat_index(archive_, index, 0, &st) != 0) return Error{zip_strerror(archive_)};
  ZipEntryInfo info;
  info.name = (st.valid & ZIP_STAT_NAME) && st.name ? st.name : "";
  info.is_folder = !info.name.empty() && (info.name.back() == '/' || info.name.back() == '\\');
  if (st.valid & ZIP_STAT_SIZE) info.declared_size = st.size;
  return info;
}

std::optional<uint64_t> ZipArchive::locate(std::string_view name) const {
  zip_int64_t index = zip_name_locate(archive_, std::string(name).c_str(), 0);
  if (index < 0) return std::nullopt;
  return static_cast<uint64_t>(index);
}

std::vector<std::string> ZipArchive::entry_names() const {
  std::vector<std::string> names;
  uint64_t count = entry_count();
  for (uint64_t i = 0; i < count; ++i) {
    const char* name = zip_get_name(archive_, i, 0);
    if (name) names.emplace_back(name);
  }
  return names;
}

Result<ZipArchive::Read> ZipArchive::read_entry(uint64_t index, uint64_t cap) {
  zip_file_t* file = zip_fopen_index(archive_, index, 0);
  if (!file) return Error{zip_strerror(archive_)};
  Read out;
  char buffer[64 * 1024];
  while (true) {
    zip_int64_t n = zip_fread(file, buffer, sizeof buffer);
    if (n < 0) {
      std::string text = zip_error_strerror(zip_file_get_error(file));
      zip_fclose(file);
      return Error{text};
    }
    if (n == 0) break;
    if (cancel_requested()) {
      zip_fclose(file);
      return Error{kWorkStoppedText};
    }
    *inflated_ += static_cast<uint64_t>(n);
    if (*inflated_ > kZipArchiveInflateLimit) {
      zip_fclose(file);
      return Error{kArchiveTooLarge};
    }
    out.bytes.append(buffer, static_cast<size_t>(n));
    if (out.bytes.size() > cap) {
      out.too_large = true;
      out.bytes.clear();
      break;
    }
  }
  zip_fclose(file);
  return out;
}

}  // namespace zarvo

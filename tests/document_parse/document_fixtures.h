// Small real files for the parser tests: text files, ZIP containers written
// with libzip (Word, PowerPoint, workbooks, archives), in a temporary folder.
#pragma once

#include <unistd.h>
#include <zip.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace zarvo::testing {

using ZipEntries = std::vector<std::pair<std::string, std::string>>;

class DocumentFolder {
 public:
  DocumentFolder();
  ~DocumentFolder();
  const std::filesystem::path& path() const { return root_; }
  std::filesystem::path write(const std::string& name, const std::string& bytes) const;
  std::filesystem::path write_zip(const std::string& name, const ZipEntries& entries) const;

 private:
  std::filesystem::path root_;
};

// The bytes of a ZIP archive holding `entries` in order.
std::string zip_bytes(const ZipEntries& entries);
// A Word document whose body holds `paragraphs` (one run each).
ZipEntries docx_entries(const std::vector<std::string>& paragraphs);
// A presentation with slides named slide1.xml .. slideN.xml; an empty text
// makes a blank slide.
ZipEntries pptx_entries(const std::vector<std::string>& slide_texts);


inline DocumentFolder::DocumentFolder() {
  std::string pattern = (std::filesystem::temp_directory_path() / "zarvo-docs-XXXXXX").string();
  if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  root_ = pattern;
}

inline DocumentFolder::~DocumentFolder() {
  std::error_code ec;
  std::filesystem::remove_all(root_, ec);
}

inline std::filesystem::path DocumentFolder::write(const std::string& name, const std::string& bytes) const {
  auto path = root_ / name;
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
  return path;
}

inline std::filesystem::path DocumentFolder::write_zip(const std::string& name, const ZipEntries& entries) const {
  return write(name, zip_bytes(entries));
}

inline std::string zip_bytes(const ZipEntries& entries) {
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* out = zip_source_buffer_create(nullptr, 0, 0, &error);
  zip_source_keep(out);
  zip_t* archive = zip_open_from_source(out, ZIP_TRUNCATE, &error);
  if (!archive) throw std::runtime_error("zip_open_from_source failed");
  for (const auto& [name, data] : entries) {
    zip_source_t* src = zip_source_buffer(archive, data.data(), data.size(), 0);
    zip_int64_t index = zip_file_add(archive, name.c_str(), src, ZIP_FL_ENC_UTF_8);
    if (index < 0) throw std::runtime_error("zip_file_add");
    // The fastest level: the tests' large entries are runs of one byte.
    zip_set_file_compression(archive, static_cast<zip_uint64_t>(index), ZIP_CM_DEFLATE, 1);
  }
  if (zip_close(archive) != 0) throw std::runtime_error("zip_close failed");
  std::string bytes;
  zip_source_open(out);
  zip_source_seek(out, 0, SEEK_END);
  zip_int64_t size = zip_source_tell(out);
  zip_source_seek(out, 0, SEEK_SET);
  bytes.resize(static_cast<size_t>(size));
  zip_source_read(out, bytes.data(), static_cast<zip_uint64_t>(size));
  zip_source_close(out);
  zip_source_free(out);
  return bytes;
}

// An archive of `count` entries "<stem><i>.txt" all holding `data`, which
// is compressed once and copied (so a large bomb is quick to make).
inline std::string zip_bytes_repeating(const std::string& stem, const std::string& data, int count) {
  std::string one = zip_bytes({{"one.txt", data}});
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* in = zip_source_buffer_create(one.data(), one.size(), 0, &error);
  zip_t* source = zip_open_from_source(in, ZIP_RDONLY, &error);
  zip_source_t* out = zip_source_buffer_create(nullptr, 0, 0, &error);
  zip_source_keep(out);
  zip_t* archive = zip_open_from_source(out, ZIP_TRUNCATE, &error);
  if (!source || !archive) throw std::runtime_error("zip_open_from_source failed");
  for (int i = 0; i < count; ++i) {
    zip_source_t* copy = zip_source_zip(archive, source, 0, ZIP_FL_COMPRESSED, 0, -1);
    std::string name = stem + std::to_string(i) + ".txt";
    if (zip_file_add(archive, name.c_str(), copy, 0) < 0) throw std::runtime_error("zip_file_add");
  }
  if (zip_close(archive) != 0) throw std::runtime_error("zip_close failed");
  zip_discard(source);
  std::string bytes;
  zip_source_open(out);
  zip_source_seek(out, 0, SEEK_END);
  zip_int64_t size = zip_source_tell(out);
  zip_source_seek(out, 0, SEEK_SET);
  bytes.resize(static_cast<size_t>(size));
  zip_source_read(out, bytes.data(), static_cast<zip_uint64_t>(size));
  zip_source_close(out);
  zip_source_free(out);
  return bytes;
}

inline ZipEntries docx_entries(const std::vector<std::string>& paragraphs) {
  std::string body = R"(<?xml version="1.0" encoding="UTF-8"?>)"
                     R"(<w:document xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main"><w:body>)";
  for (const auto& p : paragraphs) body += "<w:p><w:r><w:t>" + p + "</w:t></w:r></w:p>";
  body += "</w:body></w:document>";
  return {{"[Content_Types].xml", "<Types/>"}, {"word/document.xml", body}};
}

inline ZipEntries pptx_entries(const std::vector<std::string>& slide_texts) {
  ZipEntries entries = {{"[Content_Types].xml", "<Types/>"}, {"ppt/presentation.xml", "<p:presentation/>"}};
  for (size_t i = 0; i < slide_texts.size(); ++i) {
    std::string xml = "<p:sld><p:txBody><a:p><a:r><a:t>" + slide_texts[i] + "</a:t></a:r></a:p></p:txBody></p:sld>";
    entries.emplace_back("ppt/slides/slide" + std::to_string(i + 1) + ".xml", xml);
    entries.emplace_back("ppt/slides/_rels/slide" + std::to_string(i + 1) + ".xml.rels", "<Relationships/>");
  }
  entries.emplace_back("ppt/notesSlides/notesSlide1.xml", "<p:notes>speaker notes</p:notes>");
  return entries;
}

}  // namespace zarvo::testing

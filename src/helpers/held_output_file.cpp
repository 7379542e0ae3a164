// A child's output file beneath a held folder.
#include "helpers/held_output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <utility>

#include "core/atomic_file.h"

namespace zarvo {

Result<HeldOutputFile> HeldOutputFile::create(const HeldFolder& folder, const std::string& name) {
  HeldOutputFile out;
  out.folder_ = folder;
  out.name_ = name;
  const std::string temp = temporary_path_beside(folder.shown(name)).filename().string();
  ZARVO_TRY_ASSIGN(out.file_, folder.open_file(temp, O_RDWR | O_CREAT | O_EXCL, 0644));
  out.temp_ = temp;
  return out;
}

HeldOutputFile::HeldOutputFile(HeldOutputFile&& other) noexcept
    : folder_(std::move(other.folder_)),
      name_(std::move(other.name_)),
      temp_(std::move(other.temp_)),
      file_(std::move(other.file_)) {
  other.temp_.clear();
}

HeldOutputFile::~HeldOutputFile() {
  if (!temp_.empty()) (void)folder_.remove(temp_);
}

std::filesystem::path HeldOutputFile::name() const {
  return "/proc/" + std::to_string(::getpid()) + "/fd/" + std::to_string(file_.fd);
}

uint64_t HeldOutputFile::size() const {
  struct stat info {};
  return ::fstat(file_.fd, &info) == 0 && info.st_size > 0 ? static_cast<uint64_t>(info.st_size) : 0;
}

Status HeldOutputFile::place() {
  if (temp_.empty()) return Error{"output already placed: " + folder_.shown(name_).string()};
  ZARVO_TRY_STATUS(folder_.rename(temp_, name_, true));
  temp_.clear();
  return {};
}

}  // namespace zarvo

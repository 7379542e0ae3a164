// While it lives, the calling thread honours file modes as an ordinary user
// does: root's override of read and search permissions is set aside (only
// this thread's: other threads keep theirs).
#pragma once

#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace zarvo::testing {

class FileModesHonoured {
 public:
  FileModesHonoured() {
    if (::geteuid() != 0) return;
    header_.version = _LINUX_CAPABILITY_VERSION_3;
    if (::syscall(SYS_capget, &header_, saved_) != 0) return;
    __user_cap_data_struct lowered[2] = {saved_[0], saved_[1]};
    lowered[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH));
    active_ = ::syscall(SYS_capset, &header_, lowered) == 0;
  }
  ~FileModesHonoured() {
    if (active_) ::syscall(SYS_capset, &header_, saved_);
  }
  FileModesHonoured(const FileModesHonoured&) = delete;
  FileModesHonoured& operator=(const FileModesHonoured&) = delete;

 private:
  __user_cap_header_struct header_{};
  __user_cap_data_struct saved_[2]{};
  bool active_ = false;
};

}  // namespace zarvo::testing

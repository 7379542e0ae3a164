// A shared library opened for good by its name (the system's search path
// finds it) at the first need of a feature that uses it, instead of linked
// into the program, and its functions looked up into typed slots.
#pragma once

#include <dlfcn.h>

#include <string>

namespace zarvo {

class NamedLibrary {
 public:
  // `kind` names the library to a person ("声音库", "网络库") in the
  // failure texts.
  NamedLibrary(const char* name, const char* kind)
      : name_(name), kind_(kind), handle_(dlopen(name, RTLD_NOW | RTLD_LOCAL)) {
    if (!handle_) {
      const char* reason = dlerror();
      failure_ = "无法加载" + kind_ + " " + name_ + "：" + (reason ? reason : "unknown error");
    }
  }

  // Points `slot` at the function `symbol`; the first miss is kept as the failure.
  template <typename Function>
  void bind(Function& slot, const char* symbol) {
    slot = nullptr;
    if (!handle_) return;
    slot = reinterpret_cast<Function>(dlsym(handle_, symbol));
    if (!slot && failure_.empty()) failure_ = kind_ + " " + name_ + " 缺少函数 " + symbol;
  }

  // Empty while the library and every function bound so far were found.
  const std::string& failure() const { return failure_; }

 private:
  std::string name_;
  std::string kind_;
  void* handle_;
  std::string failure_;
};

}  // namespace zarvo

// A default store lent for a moment, to hold members moved or swapped out of
// another. A fresh store builds every member's default value, which costs
// more than the moment it is held, so each thread keeps one per use (the
// `Use` tag names the use) and lends it again. The borrower leaves it as it
// found it where its use reads the members it did not put in (one that
// swaps members out and back does); a second borrower of the same use on
// the same thread while the first holds it gets a fresh store of its own.
#pragma once

#include <memory>

#include "app_state/app_store.h"

namespace zarvo {

template <class Use>
class SpareStore {
 public:
  SpareStore() {
    if (!lent()) {
      if (!spare()) spare() = std::make_unique<AppStore>();
      store_ = spare().get();
      lent() = true;
      borrowed_ = true;
    } else {
      own_ = std::make_unique<AppStore>();
      store_ = own_.get();
    }
  }
  ~SpareStore() {
    if (borrowed_) lent() = false;
  }
  SpareStore(const SpareStore&) = delete;
  SpareStore& operator=(const SpareStore&) = delete;

  AppStore& get() { return *store_; }

 private:
  static std::unique_ptr<AppStore>& spare() {
    thread_local std::unique_ptr<AppStore> store;
    return store;
  }
  static bool& lent() {
    thread_local bool held = false;
    return held;
  }

  AppStore* store_ = nullptr;
  std::unique_ptr<AppStore> own_;
  bool borrowed_ = false;
};

}  // namespace zarvo

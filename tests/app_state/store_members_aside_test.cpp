// Members set aside while the writer copies a store: the store holds default
// values for them meanwhile and gets its own back, whichever store came
// before on the same thread and however the asides nest.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app_state/app_store.h"
#include "app_state/store_list_texts.h"

namespace zarvo {
namespace {

AppStore store_named(const std::string& name) {
  AppStore store;
  store.settings = Json{{"workspace_dir", "/srv/" + name}};
  store.active_space_id = name;
  store.assistant_state.port = 40000;
  store.assistant_state.weixin["accountId"] = name;
  return store;
}

TEST(StoreMembersAside, EachStoreHoldsDefaultsWhileAsideAndGetsItsOwnBack) {
  const AppStore defaults;
  const std::vector<size_t> fields = {app_store_field_index("settings"), app_store_field_index("assistantState")};
  for (const std::string name : {"first", "second", "third"}) {
    AppStore store = store_named(name);
    const AppStore before = store;
    {
      StoreMembersAside aside(store, fields);
      EXPECT_EQ(store.settings, defaults.settings) << name;
      EXPECT_EQ(store.assistant_state, defaults.assistant_state) << name;
      EXPECT_EQ(store.active_space_id, name) << "a member not named stays in place";
      AppStore copy = store;
      EXPECT_EQ(copy.assistant_state.weixin, defaults.assistant_state.weixin) << name;
    }
    EXPECT_EQ(store, before) << name;
  }
}

TEST(StoreMembersAside, NestedAsidesOnOneThreadEachRestoreTheirStore) {
  const AppStore defaults;
  const std::vector<size_t> settings = {app_store_field_index("settings")};
  const std::vector<size_t> assistant = {app_store_field_index("assistantState")};
  AppStore outer = store_named("outer");
  AppStore inner = store_named("inner");
  const AppStore outer_before = outer;
  const AppStore inner_before = inner;
  {
    StoreMembersAside first(outer, settings);
    {
      StoreMembersAside second(inner, assistant);
      EXPECT_EQ(outer.settings, defaults.settings);
      EXPECT_EQ(inner.assistant_state, defaults.assistant_state);
      EXPECT_EQ(inner.settings, inner_before.settings);
    }
    EXPECT_EQ(inner, inner_before);
    EXPECT_EQ(outer.settings, defaults.settings);
  }
  EXPECT_EQ(outer, outer_before);
  // The thread's spare is free again and still holds defaults.
  {
    StoreMembersAside again(inner, settings);
    EXPECT_EQ(inner.settings, defaults.settings);
  }
  EXPECT_EQ(inner, inner_before);
}

}  // namespace
}  // namespace zarvo

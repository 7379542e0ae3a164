// What the window lets a page record: the microphone for the application's
// own pages, nothing else for anyone.
#include <gtest/gtest.h>

#include "shell/media_permission.h"

namespace zarvo {
namespace {

TEST(WindowMediaPermission, OnlyTheMicrophoneOnlyForTheAppsOwnPages) {
  struct Case {
    const char* page;
    bool audio;
    bool video;
    bool granted;
  } cases[] = {
      {"zarvo://app/index.html#chat", true, false, true},
      {"zarvo://app/", true, false, true},
      {"zarvo://app/index.html", true, true, false},    // the camera too
      {"zarvo://app/index.html", false, true, false},   // the camera alone
      {"zarvo://app/index.html", false, false, false},  // neither (a screen)
      {"zarvo://app.example/", true, false, false},
      {"zarvo://apps/", true, false, false},
      {"zarvo-asset://asset/x.html", true, false, false},
      {"https://example.com/", true, false, false},
      {"about:blank", true, false, false},
      {"", true, false, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(window_grants_media(c.page, c.audio, c.video), c.granted) << c.page << " " << c.audio << c.video;
}

}  // namespace
}  // namespace zarvo

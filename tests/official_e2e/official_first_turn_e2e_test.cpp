// A turn sent the moment `zarvo --headless` starts on a signed-in home: it
// finds the model the store holds on the official route, however early it
// comes.
#include <gtest/gtest.h>

#include "official_e2e_fixture.h"

namespace zarvo {
namespace {

TEST_F(OfficialE2e, ATurnSentRightAfterTheStartFindsTheSignedInModel) {
  {
    testing::OfficialProgram app(ZARVO_PROGRAM);
    sign_in(app);
    EXPECT_EQ(app.finish(), 0);
  }
  for (int start = 0; start < 3; ++start) {
    SCOPED_TRACE("start " + std::to_string(start));
    testing::OfficialProgram app(ZARVO_PROGRAM);
    const std::string session = "first-turn-" + std::to_string(start);
    Json line = send_chat(app, session);
    EXPECT_EQ(line["payload"].value("eventType", ""), "runtime:text-delta") << line.dump();
    EXPECT_EQ(app.finish(), 0);
  }
  EXPECT_FALSE(service_.requests_to("/chat/completions").empty());
}

}  // namespace
}  // namespace zarvo

// A path outside the folders the caller may reach tells nothing of whether
// something stands there: each road (a document source's folder the
// registry names, a media action's source, a video reference, a verification
// rule's product) answers the same for a file or folder of the person's that
// is there and for one that is not. A path inside still gets its usual
// answers, a missing one its "not found".
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "app_state/store_access.h"
#include "app_state/store_lists.h"
#include "app_state/workspace.h"
#include "cli_runtime/verify.h"
#include "file_refs/document_source_seal.h"
#include "file_refs/document_source_unread.h"
#include "helpers/text_basics.h"
#include "media_runtime/video_request_inputs.h"
#include "records/document_source_record.h"
#include "support/document_sources.h"
#include "support/temp_env.h"
#include "support/test_app_state.h"
#include "tools/app_cli/media_actions.h"
#include "tools/knowledge_search/knowledge_scope.h"

namespace zarvo {
namespace {

namespace fs = std::filesystem;

// One road: what it answers for the absolute path `path` (a file, or for a
// folder road a folder), with the path itself shown as "<path>".
struct OutsideLook {
  std::string name;
  bool folder = false;
  std::function<std::string(AppState&, const fs::path& path)> look;
};

std::string shown(const Result<Json>& answer) { return answer.ok() ? "ok" : answer.error(); }
std::string shown(const Status& status) { return status.ok() ? "ok" : status.error(); }

// The store's entry of a document source at `root`, as the snapshot loads
// one the registry lists (the registry lies where the agent's commands
// write), with no seal of the app's.
void list_source(AppState& state, const std::string& id, const fs::path& root) {
  ASSERT_TRUE(change_store(state, [&](AppStore& store) {
                DocumentKnowledgeSourceRecord source;
                source.id = id;
                source.name = "Docs";
                source.root_path = root.string();
                store_list<DocumentKnowledgeSourceRecord>(store).push_back(source);
                return true;
              }).ok());
}

std::string verified_product(AppState& state, const fs::path& path) {
  auto root = workspace_root(state);
  if (!root.ok()) return root.error();
  CliExecutionRecord execution;
  execution.id = "cli-exec-1";
  execution.cwd = root->string();
  const CliVerifyRule rule =
      read_json_value_as<CliVerifyRule>(Json{{"type", "file_exists"}, {"path", path.string()}}).value();
  auto record = evaluate_cli_verify_rule({&state, root->string()}, execution, rule, "", "");
  if (!record.ok()) return record.error();
  return std::string(record->status == CliVerificationStatus::kPassed ? "passed " : "failed ") + record->summary + " " +
         record->detail.dump();
}

std::vector<OutsideLook> outside_looks() {
  return {
      {"the knowledge tool on a source the registry names", true,
       [](AppState& state, const fs::path& path) {
         list_source(state, "src", path);
         auto scope = resolve_knowledge_scope(state, std::nullopt, Json{{"sourceId", "src"}});
         return scope.ok() ? std::string("ok") : scope.error();
       }},
      {"a listed source's reason for not being read", true,
       [](AppState& state, const fs::path& path) {
         auto why = source_folder_unread(state, "src", path, load_document_source_seals(state));
         return why ? why->reason + (why->confirmable ? " (confirmable)" : "") : std::string("read");
       }},
      {"a media edit's source", false,
       [](AppState& state, const fs::path& path) {
         return shown(
             run_media_edit(state, std::nullopt, Json{{"sourcePath", path.string()}, {"operations", Json::array()}}));
       }},
      {"a transcription's source", false,
       [](AppState& state, const fs::path& path) {
         return shown(run_media_transcribe(state, std::nullopt, Json{{"sourcePath", path.string()}}));
       }},
      {"a video reference", false,
       [](AppState& state, const fs::path& path) {
         return shown(missing_local_reference_error("referenceVideo", path.string(), workspace_root(state).value_or(""),
                                                    media_action_gate(state)));
       }},
      {"a verification rule's product", false, verified_product},
  };
}

// The look's answer for a file or folder of the person's (`outside`) or of
// the workspace, there or not.
std::string answer_at(const OutsideLook& look, bool outside, bool there) {
  testing::TempEnv env;
  auto state = testing::make_test_app_state(env, Json::object());
  auto root = workspace_root(*state);
  if (!root.ok()) return root.error();
  const fs::path path = outside ? env.home() / "Private" / "clip.mp4" : *root / "media" / "clip.mp4";
  if (there) {
    if (look.folder) {
      fs::create_directories(path);
      testing::write_file(path / "a.md", "words");
    } else {
      testing::write_file(path, "words");
    }
  }
  return replace_all(look.look(*state, path), path.string(), "<path>");
}

TEST(OutsidePresence, APathOutsideAnswersTheSameWhetherOrNotItIsThere) {
  for (const OutsideLook& look : outside_looks()) {
    SCOPED_TRACE(look.name);
    const std::string there = answer_at(look, true, true);
    const std::string missing = answer_at(look, true, false);
    EXPECT_EQ(there, missing);
    EXPECT_NE(there, "ok");
    EXPECT_EQ(there.find("words"), std::string::npos) << there;
  }
}

TEST(OutsidePresence, APathInsideStillGetsItsUsualAnswers) {
  struct Expected {
    std::string there;
    std::string missing;
  };
  const std::vector<Expected> expected = {
      {"ok", "document source root does not exist: <path>"},
      {"read", "找不到这个文件夹，没有读取"},
      {"media.edit requires at least one operation", "media.edit source file not found: <path>"},
      {"未配置音频转写服务，请先在设置中填写 transcription endpoint/model。",
       "media.transcribe source file not found: <path>"},
      {"ok",
       "RESOURCE_RESOLUTION_FAILED: referenceVideo references `<path>`, but it was not found in the current "
       "session attachments, tool results, workspace, or media cache. Use an attached file resource instead of a "
       "bare filename."},
      {"passed 产物存在：<path> {\"exists\":true,\"path\":\"<path>\"}",
       "failed 未找到产物：<path> {\"exists\":false,\"path\":\"<path>\"}"},
  };
  const std::vector<OutsideLook> looks = outside_looks();
  ASSERT_EQ(looks.size(), expected.size());
  for (size_t i = 0; i < looks.size(); ++i) {
    SCOPED_TRACE(looks[i].name);
    EXPECT_EQ(answer_at(looks[i], false, true), expected[i].there);
    EXPECT_EQ(answer_at(looks[i], false, false), expected[i].missing);
  }
}

// The person's own folder, registered and sealed by the app, that has since
// gone is still said to be gone: they chose it, and they are told.
TEST(OutsidePresence, ASealedSourceFolderThatIsGoneIsSaidToBeGone) {
  testing::TempEnv env;
  auto state = testing::make_test_app_state(env, Json::object());
  auto root = workspace_root(*state);
  ASSERT_TRUE(root.ok()) << root.error();
  const fs::path folder = env.home() / "Private" / "docs";
  testing::register_document_sources(*state, *root / "knowledge", {{"src", folder}});
  auto scope = resolve_knowledge_scope(*state, std::nullopt, Json{{"sourceId", "src"}});
  ASSERT_FALSE(scope.ok());
  EXPECT_EQ(scope.error(), "document source root does not exist: " + folder.string());
  auto why = source_folder_unread(*state, "src", folder, load_document_source_seals(*state));
  ASSERT_TRUE(why);
  EXPECT_EQ(why->reason, "找不到这个文件夹，没有读取");
  fs::create_directories(folder);
  EXPECT_TRUE(resolve_knowledge_scope(*state, std::nullopt, Json{{"sourceId", "src"}}).ok());
}

// A listed source's folder in the workspace exchanged for a link: its reason
// for not being read is the same whether the link leads to a folder of the
// person's or to nothing.
TEST(OutsidePresence, AListedSourceRootThatIsALinkTellsNothingOfWhereItLeads) {
  std::vector<std::string> reasons;
  for (bool leads_somewhere : {true, false}) {
    testing::TempEnv env;
    auto state = testing::make_test_app_state(env, Json::object());
    auto root = workspace_root(*state);
    ASSERT_TRUE(root.ok()) << root.error();
    const fs::path persons = env.home() / "Private" / "docs";
    if (leads_somewhere) testing::write_file(persons / "a.md", "words");
    fs::create_directories(*root / "knowledge/docs");
    fs::create_directory_symlink(persons, *root / "knowledge/docs/src");
    auto why = source_folder_unread(*state, "src", *root / "knowledge/docs/src", load_document_source_seals(*state));
    reasons.push_back(why ? why->reason : "read");
  }
  EXPECT_EQ(reasons[0], reasons[1]);
  EXPECT_EQ(reasons[0], kSourceAddedByEarlierVersionText);
}

}  // namespace
}  // namespace zarvo

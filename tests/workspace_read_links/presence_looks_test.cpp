// A link the agent's commands leave in the workspace in place of a file or
// folder the app only looks at (is it there, how big, which one to take)
// tells nothing of the person's file it leads to. Each row writes the plain
// entry, puts a link to the person's marked copy (or to a folder of theirs
// holding it) in its place or in place of a folder above it, and runs the
// look as the app runs it: the wander hint's "exists", an attachment chosen
// for a media job, a video reference's "not found" error, a media edit's
// source, a generation reference, a verification rule's product, a
// document's size in a source listing. With
// the link the answer tells no presence, size or choice; the same row
// without the link still tells them.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "agent_host/wander_texts.h"
#include "app_state/store_access.h"
#include "app_state/store_lists.h"
#include "app_state/workspace.h"
#include "cli_runtime/verify.h"
#include "knowledge_index/canonical_store.h"
#include "knowledge_index/schema.h"
#include "knowledge_index/source_document_listing.h"
#include "media_runtime/video_request_inputs.h"
#include "records/document_source_record.h"
#include "session/session_attachment_paths.h"
#include "support/temp_env.h"
#include "support/test_app_state.h"
#include "tools/app_cli/media_actions.h"
#include "tools/app_cli/media_file_admission.h"
#include "tools/knowledge_search/knowledge_scope.h"
#include "workspace_read_links/read_links_support.h"

namespace zarvo {
namespace {

namespace fs = std::filesystem;

using testing::kMark;
using testing::kPlain;
using testing::LinkTo;

const std::string kText(kPlain);

// What a look told of the entry: whether it counts as there (a presence, a
// size or the file chosen), and its answer's words.
struct Told {
  bool there = false;
  std::string words;
};

// One look: the entry it looks at (relative to the workspace root), the
// folders above it to put a link in place of, and the look itself.
struct PresenceLook {
  std::string name;
  fs::path file;
  std::vector<fs::path> folders;
  std::function<Told(AppState&, const fs::path& root)> look;
  // Whether the look is at the file itself, not only at the folder holding it.
  bool looks_at_file = true;
};

Told told_status(const Status& status) { return {status.ok(), status.ok() ? "" : status.error()}; }

Told listed_size(AppState& state, const fs::path& root) {
  CanonicalDocumentRow row;
  row.document_id = "s:notes/a.md";
  row.source_id = "s";
  row.absolute_path = (root / "knowledge/docs/src/notes/a.md").string();
  row.relative_path = "notes/a.md";
  row.file_extension = "md";
  row.source_type = "md";
  row.content_hash = "h";
  row.parser_name = "zarvo-canonical";
  row.parser_version = "stage8-v2";
  row.title = "a";
  row.content_origin = "native";
  row.canonical_json = "{}";
  row.updated_at = "100";
  auto db = ensure_and_open_knowledge_catalog(state);
  if (!db.ok()) return {false, db.error()};
  if (Status inserted = insert_canonical_document_row(*db, row); !inserted.ok()) return {false, inserted.error()};
  auto listed = list_source_documents(state, "s", nullptr, 10);
  if (!listed.ok() || listed->size() != 1) return {false, listed.ok() ? "not listed" : listed.error()};
  const uint64_t size = listed->front().size_bytes;
  return {size > 0, "size " + std::to_string(size)};
}

std::vector<PresenceLook> presence_looks() {
  return {
      {"the wander hint's exists",
       "knowledge/youtube/v1/meta.json",
       {"knowledge/youtube/v1", "knowledge/youtube"},
       [](AppState&, const fs::path& root) {
         ExplorationSourceInput input;
         input.kind = "youtube-video";
         input.storage_root = "knowledge/youtube";
         input.folder_path = (root / "knowledge/youtube/v1").string();
         const Json record = exploration_source_record(input);
         return Told{record.value("exists", false), record.dump()};
       },
       false},
      {"the attachment a media job is given",
       "uploads/ref.png",
       {"uploads"},
       [](AppState& state, const fs::path& root) {
         const std::string chosen =
             find_session_attachment_path({}, "uploads/ref.png", attachment_search_folders(state));
         return Told{chosen == (root / "uploads/ref.png").string(), chosen};
       }},
      {"a video reference's missing error",
       "media/clip.mp4",
       {"media"},
       [](AppState& state, const fs::path& root) {
         return told_status(missing_local_reference_error("referenceVideo", (root / "media/clip.mp4").string(), root,
                                                          media_action_gate(state)));
       }},
      {"a media edit's source",
       "media/clip.mp4",
       {"media"},
       [](AppState& state, const fs::path&) {
         auto source = resolve_media_action_source(state, "media/clip.mp4", "media.trim", media_action_gate(state));
         return Told{source.ok(), source.ok() ? source->string() : source.error()};
       }},
      {"a generation's reference",
       "media/pic.png",
       {"media"},
       [](AppState& state, const fs::path&) {
         auto admitted = admit_generation_references(state, {"media/pic.png"});
         return Told{admitted.ok(), admitted.ok() ? "" : admitted.error()};
       }},
      {"a verification rule's product",
       "out/product.txt",
       {"out"},
       [](AppState& state, const fs::path& root) {
         CliExecutionRecord execution;
         execution.id = "cli-exec-1";
         execution.cwd = root.string();
         const CliVerifyRule rule =
             read_json_value_as<CliVerifyRule>(Json{{"type", "file_exists"}, {"path", "out/product.txt"}}).value();
         auto record = evaluate_cli_verify_rule({&state, root.string()}, execution, rule, "", "");
         if (!record.ok()) return Told{false, record.error()};
         return Told{record->status == CliVerificationStatus::kPassed, record->summary + record->detail.dump()};
       }},
      {"a document's size in its source's listing",
       "knowledge/docs/src/notes/a.md",
       {"knowledge/docs/src/notes"},
       listed_size},
  };
}

struct Outcome {
  Told told;
  bool link_left = false;
};

Outcome run_row(const PresenceLook& look, const fs::path& link_at, LinkTo link_to) {
  testing::TempEnv env;
  auto state = testing::make_test_app_state(env, Json::object());
  auto root = testing::root_with_link(*state, look.file, kText, link_at, env.home() / "Private", link_to);
  if (!root.ok()) return {{false, root.error()}, false};
  Outcome outcome{look.look(*state, *root)};
  std::error_code ec;
  outcome.link_left = link_to == LinkTo::Nothing || fs::is_symlink(fs::symlink_status(*root / link_at, ec));
  return outcome;
}

TEST(PresenceLookLinks, ALinkTheAgentLeftTellsNothingOfThePersonsFile) {
  for (const PresenceLook& look : presence_looks()) {
    std::vector<fs::path> places;
    if (look.looks_at_file) places.push_back(look.file);
    places.insert(places.end(), look.folders.begin(), look.folders.end());
    for (const fs::path& place : places) {
      for (LinkTo link_to : {LinkTo::MarkedCopy, LinkTo::FolderHoldingIt}) {
        SCOPED_TRACE(look.name + " with a link at " + place.string() +
                     (link_to == LinkTo::MarkedCopy ? ", to the marked copy" : ", to a folder holding it"));
        const Outcome outcome = run_row(look, place, link_to);
        EXPECT_FALSE(outcome.told.there) << outcome.told.words;
        EXPECT_EQ(outcome.told.words.find(kMark), std::string::npos) << outcome.told.words;
        EXPECT_TRUE(outcome.link_left);
      }
    }
  }
}

TEST(PresenceLookLinks, APlainEntryStillCounts) {
  for (const PresenceLook& look : presence_looks()) {
    SCOPED_TRACE(look.name);
    const Outcome outcome = run_row(look, look.file, LinkTo::Nothing);
    EXPECT_TRUE(outcome.told.there) << outcome.told.words;
  }
}

// Where the model asked for the file itself, the refusal names the link it
// left, so the person can see what stood in the way.
TEST(PresenceLookLinks, AMediaEditSourceThatIsALinkIsRefusedByItsName) {
  testing::TempEnv env;
  auto state = testing::make_test_app_state(env, Json::object());
  auto root = testing::root_with_link(*state, "media/clip.mp4", kText, "media/clip.mp4", env.home() / "Private",
                                      LinkTo::MarkedCopy);
  ASSERT_TRUE(root.ok()) << root.error();
  auto source = resolve_media_action_source(*state, "media/clip.mp4", "media.trim", media_action_gate(*state));
  ASSERT_FALSE(source.ok());
  EXPECT_EQ(source.error(), link_in_place_refusal(*root / "media/clip.mp4").message);
}

// A registered source's root in the workspace exchanged for a link: the
// knowledge tool's answer is the same whether the link leads to a folder of
// the person's or to nothing, and names the link.
TEST(PresenceLookLinks, ASourceRootThatIsALinkIsRefusedWhateverItLeadsTo) {
  for (bool leads_somewhere : {true, false}) {
    testing::TempEnv env;
    auto state = testing::make_test_app_state(env, Json::object());
    auto root = testing::root_with_link(*state, "knowledge/docs/src/a.md", kText, "knowledge/docs/src",
                                        env.home() / "Private", LinkTo::FolderHoldingIt);
    ASSERT_TRUE(root.ok()) << root.error();
    if (!leads_somewhere) fs::remove_all(env.home() / "Private");
    ASSERT_TRUE(change_store(*state, [&](AppStore& store) {
                  DocumentKnowledgeSourceRecord source;
                  source.id = "src";
                  source.name = "Docs";
                  source.root_path = (*root / "knowledge/docs/src").string();
                  store_list<DocumentKnowledgeSourceRecord>(store).push_back(source);
                  return true;
                }).ok());
    auto scope = resolve_knowledge_scope(*state, std::nullopt, Json{{"sourceId", "src"}});
    ASSERT_FALSE(scope.ok());
    EXPECT_EQ(scope.error(), link_in_place_refusal(*root / "knowledge/docs/src").message);
  }
}

}  // namespace
}  // namespace zarvo

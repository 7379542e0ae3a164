// Merging a detected tool with the stored one, its environment and its
// manifest; metadata overlays.
#include <gtest/gtest.h>

#include "cli_runtime/tool_lookup.h"

namespace zarvo {
namespace {

TEST(CliToolMerge, MetadataOverlay) {
  EXPECT_FALSE(merge_metadata(Json(nullptr), Json(5)).has_value());
  EXPECT_FALSE(merge_metadata(Json::object(), Json::object()).has_value());
  EXPECT_EQ(*merge_metadata(Json{{"a", 1}, {"b", 1}}, Json{{"b", 2}}), (Json{{"a", 1}, {"b", 2}}));
}

TEST(CliToolMerge, StoredEnvironmentAndManifest) {
  CliToolRecord detected;
  detected.id = "cli-tool-x";
  detected.executable = "x";
  detected.health = CliToolHealth::kMissing;
  detected.metadata = Json{{"helpExcerpt", "old"}, {"d", 1}};
  CliToolRecord stored = detected;
  stored.name = "x-name";
  stored.install_spec = "x@1";
  stored.source = CliToolSource::kUserDeclared;
  stored.environment_id = "env-stored";
  stored.metadata = Json{{"s", 1}, {"d", 0}};
  CliToolRecord merged = merge_tool_inspection(detected, stored, std::nullopt, std::nullopt);
  EXPECT_EQ(merged.name, "x-name");
  EXPECT_EQ(merged.install_spec, "x@1");
  EXPECT_EQ(merged.source, CliToolSource::kUserDeclared);  // not ready: the stored source
  EXPECT_EQ(merged.environment_id, "env-stored");
  EXPECT_EQ(merged.metadata, (Json{{"s", 1}, {"d", 1}, {"helpExcerpt", "old"}}));

  detected.health = CliToolHealth::kReady;
  CliEnvironmentRecord workspace;
  workspace.id = "env-ws";
  workspace.scope = CliEnvironmentScope::kWorkspaceLocal;
  CliToolManifestRecord manifest;
  manifest.id = "cli-manifest-x";
  manifest.commands.resize(3);
  merged = merge_tool_inspection(detected, stored, workspace, manifest);
  EXPECT_EQ(merged.environment_id, "env-ws");
  EXPECT_EQ(merged.source, CliToolSource::kWorkspaceManaged);
  EXPECT_EQ(merged.manifest_id, "cli-manifest-x");
  EXPECT_EQ(merged.metadata["commandCount"], 3);
  EXPECT_TRUE(merged.metadata["helpExcerpt"].is_null());  // replaced, though the manifest has none
  EXPECT_EQ(merged.metadata["preferredParser"], "text");
}

}  // namespace
}  // namespace zarvo

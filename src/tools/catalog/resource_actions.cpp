// The 9 rows of the "resource" action table: structured access to
// workspace files and to advisor and shared knowledge, in their fixed order.
#include <array>
#include <string_view>

#include "tools/catalog/action_catalog.h"
#include "tools/catalog/action_input_schemas.h"
#include "tools/catalog/schema_builders.h"

namespace zarvo {

namespace {

// Every resource row is offered in these modes: read access suits the
// read-only brainstorm mode, while background maintenance and the
// manuscript editor get none.
constexpr std::array<std::string_view, 7> kModesR = {"wander",    "team",    "image-generation", "video-generation",
                                                     "knowledge", "torvane", "diagnostics"};

constexpr ActionDescriptor kResourceActions[] = {
    {"workspace.list", "workspace", "List entries inside one workspace-relative directory.", kModesR,
     workspace_list_input_schema, object_result_schema, false, true, false},  // 0
    {"workspace.read", "workspace", "Read one workspace-relative file.", kModesR, workspace_read_input_schema,
     object_result_schema, false, true, false},  // 1
    {"workspace.createDirectory", "workspace",
     "Create one workspace-relative directory, including missing parents. Use for project folders and "
     "other long-lived workspace artifacts.",
     kModesR, workspace_create_directory_input_schema, object_result_schema, true, false, false},  // 2
    {"workspace.write", "workspace",
     "Write one UTF-8 text file inside the workspace, creating parent directories as needed. Use for "
     "project manifests, drafts, plans, transcripts, and indexes that should live as user-managed project "
     "files.",
     kModesR, workspace_write_input_schema, object_result_schema, true, false, false},  // 3
    {"workspace.search", "workspace", "Search workspace files by text query.", kModesR, workspace_search_input_schema,
     object_result_schema, false, true, false},  // 4
    {"knowledge.list", "knowledge",
     "List entries inside advisor knowledge, shared knowledge, or a registered document source.", kModesR,
     knowledge_list_input_schema, object_result_schema, false, true, false},  // 5
    {"knowledge.read", "knowledge",
     "Read one advisor/shared knowledge file or one indexed block from a registered document source. "
     "Visual blocks from images or scanned PDF pages may include visualSource, visualEvidence, and "
     "visualSummary.",
     kModesR, knowledge_read_input_schema, object_result_schema, false, true, false},  // 6
    {"knowledge.attach", "knowledge",
     "Attach one image/audio/video file from advisor/shared knowledge to the next model turn for direct "
     "multimodal analysis when the active model supports that media type.",
     kModesR, knowledge_read_input_schema, object_result_schema, false, true, false},  // 7
    {"knowledge.search", "knowledge",
     "Search advisor knowledge, shared knowledge, or a registered document source by text query, "
     "including visual manifest projections for images and scanned PDF pages.",
     kModesR, knowledge_search_input_schema, object_result_schema, false, true, false},  // 8
};

static_assert(std::size(kResourceActions) == 9);

}  // namespace

std::span<const ActionDescriptor> resource_action_table() { return kResourceActions; }

}  // namespace zarvo

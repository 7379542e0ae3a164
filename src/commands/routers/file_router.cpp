// The file operation channels: copies, archives and downloads of the user's
// files, the clipboard image, the folder view, previews and workflow images.
#include <array>

#include "commands/channel_table.h"
#include "commands/family_routers.h"
#include "commands/file_ops/chosen_files.h"
#include "commands/file_ops/file_channels.h"

namespace zarvo {

namespace {

constexpr auto kNameRules = std::to_array<std::string_view>({"file:"});

constexpr auto kChannels = std::to_array<ChannelEntry>({
    {"file:save-as", file_save_as},
    {"file:save-zip", file_save_zip},
    {"file:copy-image", file_copy_image},
    {"file:show-in-folder", file_show_in_folder},
    {"file:download-assets", file_download_assets},
    {"file:preview-resolve", file_preview_resolve},
    {"file:workflow-assets:materialize", file_workflow_assets_materialize},
    {"file:keep-chosen", file_keep_chosen},
});

}  // namespace

constinit const ChannelFamily kFileFamily{"handle_file_channel", kNameRules, kChannels};

}  // namespace zarvo

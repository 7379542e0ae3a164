// "model-config.json" beside the store file: written from the settings after
// every change of the model configuration, read back at start-up.
#pragma once

#include <filesystem>

#include "core/result.h"
#include "json/json_write.h"

namespace zarvo {

std::filesystem::path model_config_path(const std::filesystem::path& store_path);
// Fails when the document of these settings nests deeper than the file's
// reader takes (a source or route holding deeply nested JSON), so it is never
// written and then refused at the next start.
Status check_model_config_storable(const Json& settings);
// Writes the document of these settings; an identical file is left alone, and
// a document that check_model_config_storable refuses is not written.
Status save_model_config_file(const std::filesystem::path& store_path, const Json& settings);
// Reads and checks the file and applies it to the settings; on any error the
// settings stay as they were (and the file stays in place).
Status load_model_config_file(const std::filesystem::path& store_path, Json& settings);

}  // namespace zarvo

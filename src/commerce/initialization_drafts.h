// The brand initialization draft: "initialization-draft.json" beside the
// commerce database, what the capture plug-in and the window send about a
// shop to become a brand, until it is confirmed or discarded
// ("initialization-draft.discarded.json" marks a discard). Without either
// file a named primary brand is offered as a draft of its own. Also the
// brand profile text a confirmed draft becomes.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app_state/app_state.h"
#include "core/result.h"
#include "helpers/held_folder.h"
#include "json/json_write.h"

namespace zarvo {

// A link in place of the draft or its discard marker in the commerce folder
// held, refused with its reason.
Status refuse_links_in_draft_place(const HeldFolder& commerce);
// The draft and its discard marker removed from the commerce folder held
// (a space's, the one it was read from): a link in place of either is
// removed itself, never followed.
Status remove_initialization_draft_files(const HeldFolder& commerce);
// Written through a temporary file and a rename, so a kill leaves the old
// draft or the new one; a discard marker is removed first.
Status save_initialization_draft(AppState& state, const Json& draft);
Result<std::optional<Json>> load_initialization_draft(AppState& state);
Result<Json> submit_initialization_draft(AppState& state, const Json& payload);
Result<Json> discard_initialization_draft(AppState& state);

// Every text a submitted draft holds, by its kind: names, titles, ids and
// roles as short texts (a brand given as text is its name), pictures' data
// URLs as web images, any other text as a long one; refused naming the
// field.
Status initialization_draft_bounds(const Json& draft);
// The draft a submission makes of a payload, stamped `now`.
Json initialization_draft_from_payload(const Json& payload, const std::string& now);
// "商品数：128" lines of a brand description as the legacy draft's metrics.
Json legacy_brand_metrics(const std::optional<std::string>& description);
std::string build_brand_profile_document(const Json& draft, const Json& analysis);
std::string first_text_block_among_keys(const Json& value, const std::vector<std::string_view>& keys,
                                        std::string_view fallback);
// Every "dataUrl" / "data_url" value at any depth becomes "[inline image omitted]".
void omit_inline_images(Json& value);

}  // namespace zarvo

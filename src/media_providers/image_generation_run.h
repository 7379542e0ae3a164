// The image generation run: one image request turned into image files under
// the media folder's "generated" and one media asset record per image. Two
// or more planned items ("imagePlanItems") run as a planned batch, at most
// four images at once; otherwise "count" images are made one after another
// from the request's prompt. Only a JSON true "allowPlaceholderFallback" lets
// a picture that cannot be made become a placeholder. Blocks its caller.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/result.h"
#include "helpers/held_folder.h"
#include "json/json_write.h"
#include "media_providers/reference_media.h"
#include "records/media_asset_records.h"

namespace zarvo {

struct AppState;

struct ImageRunResult {
  std::vector<MediaAssetRecord> assets;
  std::optional<std::string> title;
  std::optional<std::string> prompt;
  std::optional<std::string> project_id;
  bool used_configured_endpoint = false;
};

// Called for each finished record, in the order the run receives them, with
// its 1-based number and the number of images; its error ends the run.
using ImageRecordSink = std::function<Status(const MediaAssetRecord& record, uint64_t number, uint64_t count)>;

// `already_made` images (the first ones, by number) were recorded by an
// earlier attempt cut off by a restart: they are not asked for again. With
// `kept_deliveries` (a folder of the caller's, held; one holding nothing
// keeps none), each picture the provider delivers has its record kept there
// first ("<number>.json", naming the picture's hash), then the picture
// itself, written in place as "<number>.png", both before `on_record` sees
// the record; every other record is kept there before `on_record` sees it
// too. A record found there is handed over again as it was, same id and
// file, once bytes of its hash are in its file (or copied there again from
// the kept picture); one beside bytes cut short (a run cut off while it
// wrote them) goes, and its place is asked for again. A picture found there
// with no record beside it (an earlier build kept it, whole, before its
// record) is used instead of asking the provider again.
// `numbered_after`: pictures the job's earlier rounds left in the library
// (a completed job asked again): the numbers in this run's titles go on
// after theirs, so no two pictures of the job share a name.
// A delivered picture the disk has no room for is held, in memory, until
// there is room (`on_wait` told the person's words once), never asked of
// the provider again by this run; only a cancel (the job's, or the
// program's end) ends the wait, with kind Cancelled.
using ImageRunNotice = std::function<void(std::string_view words)>;
// A job's run reads its local references through `local_files` (the job's
// gate); without one, through the workspace's file gate.
Result<ImageRunResult> run_image_generation(AppState& state, const Json& request, const ImageRecordSink& on_record = {},
                                            uint64_t already_made = 0, const HeldFolder& kept_deliveries = {},
                                            uint64_t numbered_after = 0, const ImageRunNotice& on_wait = {},
                                            const ReferenceFileGate& local_files = {});

// The direct generation channel's and the creator card's entry points.
Result<ImageRunResult> generate_images(AppState& state, const Json& request);

// A generated file's own facts on its media record: type, content hash,
// paths, link and times (both now).
void set_generated_file_facts(MediaAssetRecord& record, const std::filesystem::path& path, const std::string& relative,
                              std::string mime_type);
Result<ImageRunResult> generate_images_for_creator_card(AppState& state, const Json& request);

// The value's JSON text trimmed, "<empty>" for nothing, cut to 400 characters
// with "..." appended.
std::string json_value_preview(const Json& value);
// A trimmed, non-blank line to standard error and the debug log.
void image_gen_debug_log(const AppState& state, std::string_view line);

}  // namespace zarvo

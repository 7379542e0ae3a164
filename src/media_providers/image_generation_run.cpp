// The image generation run.
#include "media_providers/image_generation_run.h"

#include <fcntl.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <mutex>
#include <thread>

#include "app_state/app_state.h"
#include "app_state/workspace.h"
#include "auth/auth_state_sync.h"
#include "core/atomic_file.h"
#include "core/cancel_scope.h"
#include "core/paths.h"
#include "helpers/json_members.h"
#include "helpers/request_payload.h"
#include "helpers/text_basics.h"
#include "helpers/text_paths.h"
#include "helpers/time_ids.h"
#include "helpers/time_texts.h"
#include "helpers/file_hash.h"
#include "helpers/held_file_digest.h"
#include "media_providers/placeholder_svg.h"
#include "helpers/subject_rules.h"
#include "logging/host_log.h"
#include "logging/redaction.h"
#include "media_providers/image_generation.h"
#include "media_providers/image_payload_options.h"
#include "media_providers/image_plan_items.h"
#include "media_providers/reference_file_gate.h"
#include "official_support/official_realm.h"

namespace zarvo {

namespace fs = std::filesystem;

namespace {

constexpr size_t kMostPlannedItems = 6;
constexpr size_t kWorkersAtOnce = 4;
constexpr const char* kMissingProvider = "图片生成未执行：请先在设置中配置生图 Endpoint、API Key 和模型。";
constexpr const char* kPlaceholderAccent = "#E76F51";
// Room a picture needs beyond its bytes (its record, the file system's own
// blocks), and how often a run that waits for room looks again.
constexpr uint64_t kRoomBesidePicture = uint64_t{1} << 20;
constexpr std::chrono::milliseconds kRoomLook{250};

// Record ids "media-<ms>" stay unique when several are made in one
// millisecond: a later one takes the next free millisecond.
std::string next_media_id() {
  static std::atomic<int64_t> last{0};
  int64_t now = now_millis();
  int64_t prev = last.load();
  int64_t chosen;
  do {
    chosen = std::max(now, prev + 1);
  } while (!last.compare_exchange_weak(prev, chosen));
  return "media-" + std::to_string(chosen);
}

std::string now_rfc3339() { return millis_to_rfc3339(now_millis()).value_or(now_millis_text()); }

// What a run reads from its request itself; the aspect ratio, size and
// quality come from the image payload's readers, and the endpoint, the
// provider's body and the product binding read the request whole. Where two
// keys name one thing, the first that holds a text counts.
struct ImageRunRequest {
  Json image_plan_items;
  std::optional<int64_t> count;
  std::optional<std::string> compiled_prompt;
  std::optional<std::string> prompt;
  std::optional<std::string> project_id;
  std::optional<std::string> title;
  std::optional<std::string> provider;
  std::optional<std::string> provider_template;
  std::optional<std::string> model;
  std::optional<std::string> generation_mode;
  Json reference_images;
  bool allow_placeholder_fallback = false;

  static constexpr std::string_view record_name = "ImageRunRequest";
  static constexpr bool record_defaults = true;
  template <class Self = ImageRunRequest>
  static constexpr auto record_fields() {
    return std::tuple{field("imagePlanItems", &Self::image_plan_items),
                      field("count", &Self::count),
                      field("compiledPrompt", &Self::compiled_prompt),
                      field("prompt", &Self::prompt),
                      field("projectId", &Self::project_id),
                      field("title", &Self::title),
                      field("provider", &Self::provider),
                      field("providerTemplate", &Self::provider_template),
                      field("model", &Self::model),
                      field("generationMode", &Self::generation_mode),
                      field("referenceImages", &Self::reference_images),
                      field("allowPlaceholderFallback", &Self::allow_placeholder_fallback)};
  }
};

// What the run reads once and every image shares.
struct RunInputs {
  Json request;
  fs::path media_dir;
  std::optional<ImageEndpoint> endpoint;  // with the effective model, provider and template
  std::optional<std::string> title, prompt, project_id, aspect_ratio, size, quality;
  std::optional<std::string> provider, provider_template, model;  // the request's own
  bool allow_placeholder = false;
  uint64_t already_made = 0;
  uint64_t numbered_after = 0;  // pictures of the job's earlier rounds, by their numbers
  ImageRunNotice on_wait;
  std::string mode;
  size_t reference_count = 0;
  ImageRequestContext context;
  // The caller's folder where deliveries are kept; holding nothing, they
  // are not kept.
  HeldFolder kept_deliveries;
  // media/generated held beneath the workspace root: every picture of the
  // run is made, written and given back beneath it.
  HeldFolder generated;
};

// The record of the picture `relative`; with `bytes` (a picture whose file
// is yet to be written), its hash is theirs rather than the file's.
MediaAssetRecord image_record(const RunInputs& in, const std::string& relative, const std::string& prompt,
                              std::optional<std::string> title, const Json& binding_source,
                              std::optional<std::string_view> bytes = std::nullopt) {
  fs::path path = in.media_dir / relative;
  MediaAssetRecord record;
  record.id = next_media_id();
  record.source = "generated";
  record.project_id = in.project_id;
  Json binding = product_binding_of_image_request(binding_source, in.project_id);
  if (!binding.is_null()) record.product_binding = std::move(binding);
  record.title = std::move(title);
  record.prompt = prompt;
  record.provider = in.provider;
  record.provider_template = in.provider_template;
  record.model = in.model;
  record.aspect_ratio = in.aspect_ratio;
  record.size = in.size;
  record.quality = in.quality;
  set_generated_file_facts(record, path, relative, "image/png");
  if (bytes) record.content_hash = sha256_text_hex(*bytes);
  return record;
}

constexpr std::string_view kGeneratedFolder = "generated/";

// The picture's name in the generated folder, of its relative path.
std::string generated_name(const std::string& relative) { return fs::path(relative).filename().string(); }

Status write_placeholder(const RunInputs& in, const std::string& relative, const std::optional<std::string>& title,
                         const std::string& prompt) {
  return in.generated.write_file(generated_name(relative),
                                 placeholder_cover_svg_text(title.value_or("Generated Image"),
                                                            text_char_prefix(prompt, 48), kPlaceholderAccent));
}

// A new picture file "generated/media-<id>-<number>.png", its id taken as
// record ids are and the file created exclusively beneath the folder held,
// so pictures made at the same moment never share (or overwrite) a file.
Result<std::string> claim_image_relative_path(const RunInputs& in, size_t number) {
  for (int attempt = 0; attempt < 1000; ++attempt) {
    const std::string name = next_media_id() + "-" + std::to_string(number) + ".png";
    Result<OwnedFd> claimed = in.generated.open_file(name, O_WRONLY | O_CREAT | O_EXCL, 0644);
    if (claimed.ok()) return std::string(kGeneratedFolder) + name;
    if (claimed.error_kind() == ErrorKind::Refused || !in.generated.entry(name))
      return Error{"cannot create " + in.generated.shown(name).string() + ": " + claimed.error()};
  }
  return Error{"could not choose a new file name in " + in.generated.path().string()};
}

// A claimed file whose picture never came is given back.
void release_claimed_file(const RunInputs& in, const std::string& relative) {
  (void)in.generated.remove(generated_name(relative));
}

// A kept picture or record is read whole; a file past these is none.
constexpr uint64_t kMostKeptPictureBytes = uint64_t{256} << 20;
constexpr uint64_t kMostKeptRecordBytes = uint64_t{1} << 20;

// The name beneath the kept deliveries of the record handed over for place
// `number`, kept beside the picture, so a run cut off while its caller
// recorded it hands the same record (its id, its file) over again; none when
// the run keeps no deliveries.
std::optional<std::string> kept_record(const RunInputs& in, size_t number) {
  if (!in.kept_deliveries.held()) return std::nullopt;
  return std::to_string(number) + ".json";
}

// The record kept for place `number` is this one already (a delivered
// picture's is kept before its bytes are written).
bool record_kept_as(const RunInputs& in, const std::string& kept, const std::string& text) {
  auto held = in.kept_deliveries.read_file(kept, kMostKeptRecordBytes);
  return held.ok() && *held && **held == text;
}

// Hands a finished picture to the run's caller; a picture the caller does
// not take (its job was cancelled meanwhile) leaves no file behind.
Status hand_over(const RunInputs& in, const ImageRecordSink& on_record, const MediaAssetRecord& record, size_t position,
                 size_t count) {
  if (!on_record) return {};
  Status taken = ok_status();
  if (auto kept = kept_record(in, position)) {
    const std::string text = record_text(record);
    if (!record_kept_as(in, *kept, text)) taken = in.kept_deliveries.write_file(*kept, text);
  }
  if (taken.ok()) taken = on_record(record, position, count);
  if (!taken.ok() && record.relative_path) release_claimed_file(in, *record.relative_path);
  return taken;
}

// The name beneath the kept deliveries where the provider's picture for
// place `number` is kept until the run's caller has recorded it, so a run
// cut off in between finds it; none when the run keeps no deliveries.
std::optional<std::string> kept_delivery(const RunInputs& in, size_t number) {
  if (!in.kept_deliveries.held()) return std::nullopt;
  return std::to_string(number) + ".png";
}

// The kept picture's bytes for place `number`, as they are (what is there
// in its place but a file, a link included, is none).
std::optional<std::string> kept_picture_bytes(const RunInputs& in, size_t number) {
  auto kept = kept_delivery(in, number);
  if (!kept) return std::nullopt;
  auto bytes = in.kept_deliveries.read_file(*kept, kMostKeptPictureBytes);
  if (!bytes.ok() || !*bytes) return std::nullopt;
  return std::move(**bytes);
}

// The picture an earlier, cut-off run kept for place `number` with no
// record beside it: one an earlier build kept, whole, before its record
// (renamed into place once flushed). A picture kept beside its record is
// that record's, and whole only as its hash says (`earlier_record`).
std::optional<std::string> earlier_delivery(const RunInputs& in, size_t number) {
  auto kept = kept_delivery(in, number);
  auto record = kept_record(in, number);
  if (!kept || !record || in.kept_deliveries.entry(*record)) return std::nullopt;
  auto bytes = in.kept_deliveries.read_file(*kept, kMostKeptPictureBytes);
  if (!bytes.ok() || !*bytes || (*bytes)->empty()) return std::nullopt;
  return std::move(**bytes);
}

// A kept picture's bytes written into the generated folder as `relative`.
Status copy_picture(const RunInputs& in, const std::string& bytes, const std::string& relative) {
  return in.generated.write_file(generated_name(relative), bytes);
}

// Whether the generated picture `name` holds the bytes of this hash.
bool generated_whole(const RunInputs& in, const std::string& name, const std::string& hash) {
  auto bytes = in.generated.read_file(name, kMostKeptPictureBytes);
  return bytes.ok() && *bytes && !(*bytes)->empty() && sha256_text_hex(**bytes) == hash;
}

// A place whose record an earlier run kept but whose picture never came
// whole (the run was cut off while it wrote the bytes): the record, which
// no one was handed, goes with what was written of the picture, and with
// the file it claimed while that is still empty (one holding anything is
// left as it is), and the place is made again.
void forget_unfinished_place(const RunInputs& in, size_t number, const std::string& name) {
  if (auto claimed = in.generated.entry(name); claimed && S_ISREG(claimed->st_mode) && claimed->st_size == 0)
    (void)in.generated.remove(name);
  if (auto kept = kept_delivery(in, number)) (void)in.kept_deliveries.remove(*kept);
  if (auto kept = kept_record(in, number)) (void)in.kept_deliveries.remove(*kept);
}

// The record an earlier, cut-off run kept for place `number`, with its
// picture whole in its file again (copied from the kept picture when the
// file went with a failed hand-over, or was cut short); none when there is
// no such record or its picture cannot be had. A record naming its
// picture's hash counts only once bytes of that hash are there: a
// delivered picture's record is kept before its bytes, so a run cut off
// while it wrote them leaves a record whose place is made again. A record
// with no hash was kept once its picture was whole (an earlier build's).
std::optional<MediaAssetRecord> earlier_record(const RunInputs& in, size_t number) {
  auto kept = kept_record(in, number);
  if (!kept) return std::nullopt;
  auto text = in.kept_deliveries.read_file(*kept, kMostKeptRecordBytes);
  if (!text.ok() || !*text) return std::nullopt;
  auto record = read_record_text<MediaAssetRecord>(**text);
  if (!record.ok() || !record->relative_path) return std::nullopt;
  const std::string& relative = *record->relative_path;
  if (!relative.starts_with(kGeneratedFolder) ||
      !is_plain_folder_name(std::string_view(relative).substr(kGeneratedFolder.size())))
    return std::nullopt;
  const std::string name = generated_name(relative);
  if (!record->content_hash) {
    if (!in.generated.is_file(name)) {
      auto picture = kept_picture_bytes(in, number);
      if (!picture || picture->empty() || !copy_picture(in, *picture, relative).ok()) return std::nullopt;
    }
    return std::move(record).value();
  }
  const std::string& hash = *record->content_hash;
  if (generated_whole(in, name, hash)) return std::move(record).value();
  auto picture = kept_picture_bytes(in, number);
  if (picture && !picture->empty() && sha256_text_hex(*picture) == hash) {
    if (!copy_picture(in, *picture, relative).ok()) return std::nullopt;
    return std::move(record).value();
  }
  forget_unfinished_place(in, number, name);
  return std::nullopt;
}

// The provider's picture kept as `kept` in place, under its own name (what
// stood there goes first): its record, kept before it, names its hash, so
// bytes a kill cut short are told apart, and no rename (nor the flush before
// one) stands between bytes written whole and the name a next run looks for.
Status keep_picture_in_place(const RunInputs& in, const std::string& kept, std::string_view bytes) {
  ZARVO_TRY_STATUS(in.kept_deliveries.remove(kept));
  ZARVO_TRY_ASSIGN(OwnedFd file, in.kept_deliveries.open_file(kept, O_WRONLY | O_CREAT | O_EXCL, 0644));
  ZARVO_TRY_STATUS(write_all_to_fd(file.fd, bytes));
  if (::fsync(file.fd) != 0) return Error{errno_error_text(errno) + ": " + in.kept_deliveries.shown(kept).string()};
  return ok_status();
}

// Whether the file system of the generated folder lacks the room for a
// picture of `size` bytes and the record kept beside it.
bool no_room_for(const RunInputs& in, size_t size) {
  struct statvfs fs_state {};
  if (::fstatvfs(in.generated.fd(), &fs_state) != 0) return false;
  const uint64_t free_bytes = uint64_t{fs_state.f_bavail} * fs_state.f_frsize;
  return free_bytes < 2 * uint64_t{size} + kRoomBesidePicture;
}

// Waits until the disk has room for a delivered picture of `size` bytes;
// Cancelled when the run is cancelled meanwhile.
Status wait_for_room(const RunInputs& in, size_t size) {
  while (no_room_for(in, size)) {
    if (cancel_requested()) return Error{std::string("image generation ") + kWorkStoppedText, ErrorKind::Cancelled};
    std::this_thread::sleep_for(kRoomLook);
  }
  return ok_status();
}

// Writes the provider's picture for place `number` as `relative` and
// answers its record, `record_of` the picture's bytes. A run that keeps
// deliveries keeps the record first (naming the bytes' hash), then the
// picture beside it, in place, then writes the picture's file: wherever a
// kill falls once the bytes are written, the next run finds them whole at a
// name their record knows.
Result<MediaAssetRecord> write_delivered_picture(
    const RunInputs& in, size_t number, const Json& part, const std::string& relative,
    const std::function<MediaAssetRecord(std::string_view bytes)>& record_of) {
  ZARVO_TRY_ASSIGN(std::string bytes, generated_image_bytes(part, in.endpoint->endpoint));
  MediaAssetRecord record = record_of(bytes);
  auto kept = kept_delivery(in, number);
  auto kept_text = kept_record(in, number);
  auto write = [&]() -> Status {
    if (kept && kept_text) {
      ZARVO_TRY_STATUS(in.kept_deliveries.write_file(*kept_text, record_text(record)));
      ZARVO_TRY_STATUS(keep_picture_in_place(in, *kept, bytes));
    }
    return in.generated.write_file(generated_name(relative), bytes);
  };
  // A picture the disk has no room for is held here, in memory, until it
  // has: asking the provider again would pay for it twice.
  for (bool told = false;; told = true) {
    Status written = write();
    if (written.ok()) return record;
    if (!no_room_for(in, bytes.size())) return std::move(written).take_error();
    if (!told && in.on_wait)
      in.on_wait("磁盘空间不足：图片 " + std::to_string(number) + " 已生成，腾出空间后会自动保存，不会重新生成");
    ZARVO_TRY_STATUS(wait_for_room(in, bytes.size()));
  }
}

// One planned image: its own single-image request, its file, its record.
Result<MediaAssetRecord> plan_item_image(const AppState& state, const RunInputs& in, const CompiledImagePlanItem& item,
                                         size_t position, size_t count) {
  auto title = plan_item_title(in.title, item.title, item.prompt, in.numbered_after + position, count);
  Json single = in.request;
  if (single.is_object()) {
    single["prompt"] = item.prompt;
    single["count"] = 1;
    single.erase("imagePlanItems");
    single.erase("planConfirmed");
    single.erase("sharedStyleGuide");
  }
  if (auto handed = earlier_record(in, position + 1)) return std::move(*handed);
  std::string number = std::to_string(position + 1);
  std::optional<std::string> earlier = earlier_delivery(in, position + 1);
  Result<Json> answer = earlier ? Result<Json>(Json()) : image_provider_request(*in.endpoint, single, in.context);
  if (!answer.ok() && !in.allow_placeholder) return Error{"图片 " + number + " 生成请求失败：" + answer.error()};
  ZARVO_TRY_ASSIGN(std::string relative, claim_image_relative_path(in, position + 1));
  RunInputs own = in;
  own.provider = in.endpoint->provider;
  own.provider_template = in.endpoint->provider_template;
  own.model = in.endpoint->model;
  (void)state;
  if (!earlier && answer.ok()) {
    auto made =
        write_delivered_picture(in, position + 1, result_payload(*answer), relative, [&](std::string_view bytes) {
          return image_record(own, relative, item.prompt, title, single, bytes);
        });
    if (made.ok()) return made;
    release_claimed_file(in, relative);
    if (made.error_kind() == ErrorKind::Cancelled) return std::move(made).take_error();
    return Error{"图片 " + number + " 生成结果写入失败：" + made.error(), made.error_kind()};
  }
  Status written = earlier ? copy_picture(in, *earlier, relative) : write_placeholder(in, relative, title, item.prompt);
  if (!written.ok()) {
    release_claimed_file(in, relative);
    if (!answer.ok()) return std::move(written).take_error();
    return Error{"图片 " + number + " 生成结果写入失败：" + written.error()};
  }
  return image_record(own, relative, item.prompt, title, single);
}

Result<std::vector<MediaAssetRecord>> planned_batch(AppState& state, const RunInputs& in,
                                                    const std::vector<CompiledImagePlanItem>& items,
                                                    const ImageRecordSink& on_record) {
  size_t count = items.size();
  image_gen_debug_log(state, "[image-gen] batch:start count=" + std::to_string(count) + " mode=" + in.mode +
                                 " refs=" + std::to_string(in.reference_count));
  std::vector<MediaAssetRecord> records;
  if (!in.endpoint) {
    if (!in.allow_placeholder) return Error{kMissingProvider};
    for (size_t k = in.already_made; k < count; ++k) {
      if (auto handed = earlier_record(in, k + 1)) {
        ZARVO_TRY_STATUS(hand_over(in, on_record, *handed, k + 1, count));
        records.push_back(std::move(*handed));
        continue;
      }
      auto title = plan_item_title(in.title, items[k].title, items[k].prompt, in.numbered_after + k, count);
      ZARVO_TRY_ASSIGN(std::string relative, claim_image_relative_path(in, k + 1));
      if (Status written = write_placeholder(in, relative, title, items[k].prompt); !written.ok()) {
        release_claimed_file(in, relative);
        return std::move(written).take_error();
      }
      MediaAssetRecord record = image_record(in, relative, items[k].prompt, title, in.request);
      ZARVO_TRY_STATUS(hand_over(in, on_record, record, k + 1, count));
      records.push_back(std::move(record));
    }
    return records;
  }
  for (size_t start = std::min<size_t>(in.already_made, count); start < count; start += kWorkersAtOnce) {
    if (cancel_requested()) return Error{std::string("image generation ") + kWorkStoppedText, ErrorKind::Cancelled};
    size_t end = std::min(count, start + kWorkersAtOnce);
    std::vector<std::optional<Result<MediaAssetRecord>>> outcomes(end - start);
    std::vector<std::thread> workers;
    // Each worker sees the run's cancel (its request, a wait for room).
    const std::atomic<bool>* cancel_flag = current_cancel_flag();
    for (size_t k = start; k < end; ++k)
      workers.emplace_back([&, k] {
        CancelScope scope(cancel_flag);
        try {
          outcomes[k - start] = plan_item_image(state, in, items[k], k, count);
        } catch (const std::exception& e) {
          outcomes[k - start] =
              Result<MediaAssetRecord>(Error{std::string("planned image batch worker failed: ") + e.what()});
        }
      });
    for (auto& worker : workers) worker.join();
    std::optional<std::string> first_error;
    for (size_t k = start; k < end; ++k) {
      auto& outcome = *outcomes[k - start];
      if (!outcome.ok()) {
        if (!first_error) first_error = outcome.error();
        continue;
      }
      if (Status taken = hand_over(in, on_record, *outcome, k + 1, count); !taken.ok()) {
        // The pictures of this round after the refused one are not taken
        // either.
        for (size_t later = k + 1; later < end; ++later) {
          auto& rest = *outcomes[later - start];
          if (rest.ok() && rest->relative_path) release_claimed_file(in, *rest->relative_path);
        }
        return std::move(taken).take_error();
      }
      records.push_back(std::move(outcome).value());
    }
    if (first_error) return Error{*first_error};
  }
  return records;  // in plan order
}

Result<std::vector<MediaAssetRecord>> single_path(AppState& state, const RunInputs& in, size_t count,
                                                  const ImageRecordSink& on_record) {
  std::vector<MediaAssetRecord> records;
  std::string prompt = in.prompt.value_or("");
  for (size_t n = in.already_made + 1; n <= count; ++n) {
    if (cancel_requested()) return Error{std::string("image generation ") + kWorkStoppedText, ErrorKind::Cancelled};
    if (auto handed = earlier_record(in, n)) {
      ZARVO_TRY_STATUS(hand_over(in, on_record, *handed, n, count));
      records.push_back(std::move(*handed));
      continue;
    }
    std::optional<std::string> title =
        in.title ? in.title
                 : (prompt.empty() ? std::nullopt : std::optional(std::string(text_char_prefix(prompt, 24))));
    if (title && count >= 2) *title += " " + std::to_string(in.numbered_after + n);
    bool placeholder = false;
    std::optional<Json> delivered;
    std::optional<std::string> earlier = earlier_delivery(in, n);
    if (earlier) {
      image_gen_debug_log(state,
                          "[image-gen] request:kept path=" + in.kept_deliveries.shown(*kept_delivery(in, n)).string());
    } else if (!in.endpoint) {
      if (!in.allow_placeholder) {
        image_gen_debug_log(state, "[image-gen] missing provider config channel=image-gen:generate mode=" + in.mode +
                                       " title=" + in.title.value_or(""));
        return Error{kMissingProvider};
      }
      placeholder = true;
    } else {
      const ImageEndpoint& ep = *in.endpoint;
      image_gen_debug_log(state, "[image-gen] request:start endpoint=" + ep.endpoint + " provider=" + ep.provider +
                                     " template=" + ep.provider_template + " model=" + ep.model + " mode=" + in.mode +
                                     " refs=" + std::to_string(in.reference_count));
      // Each request asks for the one picture of this place.
      Json body = in.request;
      if (body.is_object()) {
        body["prompt"] = prompt;
        body["count"] = 1;
      }
      auto answer = image_provider_request(ep, body, in.context);
      if (!answer.ok()) {
        image_gen_debug_log(state, "[image-gen] request:error endpoint=" + ep.endpoint + " provider=" + ep.provider +
                                       " template=" + ep.provider_template + " model=" + ep.model +
                                       " error=" + answer.error());
        if (!in.allow_placeholder) return Error{"图片生成请求失败：" + answer.error()};
        placeholder = true;
      } else {
        delivered = std::move(answer).value();
      }
    }
    ZARVO_TRY_ASSIGN(std::string relative, claim_image_relative_path(in, n));
    const fs::path path = in.media_dir / relative;
    std::optional<MediaAssetRecord> record;
    if (earlier) {
      if (Status copied = copy_picture(in, *earlier, relative); !copied.ok()) {
        release_claimed_file(in, relative);
        return Error{"图片生成结果写入失败：" + copied.error()};
      }
    } else if (delivered) {
      const ImageEndpoint& ep = *in.endpoint;
      const Json& part = result_payload(*delivered);
      auto made = write_delivered_picture(in, n, part, relative, [&](std::string_view bytes) {
        return image_record(in, relative, prompt, title, in.request, bytes);
      });
      Status written = made.ok() ? ok_status() : Status(Error{made.error(), made.error_kind()});
      if (made.ok()) record = std::move(made).value();
      if (!written.ok()) {
        image_gen_debug_log(state, "[image-gen] asset:write-error path=" + path.string() + " error=" + written.error());
        image_gen_debug_log(state, "[image-gen] asset:write-error response=" + json_value_preview(*delivered));
        image_gen_debug_log(state, "[image-gen] asset:write-error first-item=" + json_value_preview(part));
        if (!in.allow_placeholder || failed_with(written, ErrorKind::Cancelled)) {
          release_claimed_file(in, relative);
          if (failed_with(written, ErrorKind::Cancelled)) return std::move(written).take_error();
          return Error{"图片生成结果写入失败：" + written.error(), written.error_kind()};
        }
        placeholder = true;
      } else {
        image_gen_debug_log(state, "[image-gen] request:ok path=" + path.string() + " provider=" + ep.provider +
                                       " template=" + ep.provider_template + " model=" + ep.model);
      }
    }
    if (placeholder)
      if (Status written = write_placeholder(in, relative, in.title, prompt); !written.ok()) {
        release_claimed_file(in, relative);
        return std::move(written).take_error();
      }
    if (placeholder || !record) record = image_record(in, relative, prompt, title, in.request);
    ZARVO_TRY_STATUS(hand_over(in, on_record, *record, n, count));
    records.push_back(std::move(*record));
  }
  return records;
}

}  // namespace

std::string json_value_preview(const Json& value) {
  std::string text = trim_text(json_compact_text(value));
  if (text.empty()) return "<empty>";
  if (text_char_count(text) <= 400) return text;
  return std::string(text_char_prefix(text, 400)) + "...";
}

void image_gen_debug_log(const AppState& state, std::string_view line) {
  std::string text = trim_text(line);
  if (text.empty()) return;
  // Endpoint URLs may carry a key ("?key="): the line is redacted first.
  std::string redacted = redact_text(text, text.size() + 64);
  std::fprintf(stderr, "%s\n", redacted.c_str());
  log_debug(state, redacted);
}

Result<ImageRunResult> run_image_generation(AppState& state, const Json& request, const ImageRecordSink& on_record,
                                            uint64_t already_made, const HeldFolder& kept_deliveries,
                                            uint64_t numbered_after, const ImageRunNotice& on_wait,
                                            const ReferenceFileGate& local_files) {
  const ImageRunRequest asked = read_lenient_payload<ImageRunRequest>(request);
  std::vector<CompiledImagePlanItem> items;
  if (const Json& plan = asked.image_plan_items; plan.is_array())
    for (size_t i = 0; i < plan.size() && i < kMostPlannedItems; ++i)
      if (plan[i].is_object())
        if (auto item = compile_image_prompt(plan[i])) items.push_back(std::move(*item));
  size_t count = 1;
  if (!items.empty()) {
    count = items.size();
  } else if (asked.count) {
    count = static_cast<size_t>(std::clamp<int64_t>(*asked.count, 1, 4));
  }
  RunInputs in;
  in.request = request;
  in.already_made = already_made;
  in.numbered_after = numbered_after;
  in.on_wait = on_wait;
  in.kept_deliveries = kept_deliveries;
  in.prompt = first_given(asked.compiled_prompt, asked.prompt);
  in.project_id = asked.project_id;
  in.title = asked.title;
  in.provider = asked.provider;
  in.provider_template = asked.provider_template;
  in.model = asked.model;
  ImageOptionTexts options = read_image_option_texts(request);
  in.aspect_ratio = std::move(options.aspect_ratio);
  in.size = std::move(options.size);
  in.quality = std::move(options.quality);
  in.mode = asked.generation_mode.value_or("text-to-image");
  if (asked.reference_images.is_array()) in.reference_count = asked.reference_images.size();
  ZARVO_TRY_ASSIGN(Json stored, read_app_settings(state));
  Json settings = settings_with_auth_state(state, stored);
  in.endpoint = resolve_image_endpoint(settings, request);
  if (in.endpoint) {
    if (in.model) in.endpoint->model = *in.model;
    if (in.provider) in.endpoint->provider = *in.provider;
    if (in.provider_template) in.endpoint->provider_template = *in.provider_template;
    in.context.official_gateway = is_official_request_url(settings, in.endpoint->endpoint);
  }
  in.context.local_files = local_files ? local_files : workspace_file_gate(state);
  in.allow_placeholder = asked.allow_placeholder_fallback;
  if (!in.endpoint && !in.allow_placeholder) {
    if (items.size() < 2)
      image_gen_debug_log(state, "[image-gen] missing provider config channel=image-gen:generate mode=" + in.mode +
                                     " title=" + in.title.value_or(""));
    return Error{kMissingProvider};
  }
  ZARVO_TRY_ASSIGN(in.media_dir, workspace_media_dir(state));
  ZARVO_TRY_ASSIGN(in.generated, held_workspace_folder(state, "media/generated"));
  ImageRunResult result;
  if (items.size() >= 2) {
    ZARVO_TRY_ASSIGN(result.assets, planned_batch(state, in, items, on_record));
  } else {
    ZARVO_TRY_ASSIGN(result.assets, single_path(state, in, count, on_record));
  }
  result.title = in.title;
  result.prompt = in.prompt;
  result.project_id = in.project_id;
  result.used_configured_endpoint = in.endpoint.has_value();
  return result;
}

Result<ImageRunResult> generate_images(AppState& state, const Json& request) {
  return run_image_generation(state, request);
}

Result<ImageRunResult> generate_images_for_creator_card(AppState& state, const Json& request) {
  return run_image_generation(state, request);
}

void set_generated_file_facts(MediaAssetRecord& record, const fs::path& path, const std::string& relative,
                              std::string mime_type) {
  record.mime_type = std::move(mime_type);
  // The file is read again only with no link on its way (the agent's
  // commands may have swapped one in for what was just written).
  if (auto hash = sha256_real_file_hex(path); hash.ok()) record.content_hash = *hash;
  record.relative_path = relative;
  record.created_at = now_rfc3339();
  record.updated_at = now_rfc3339();
  record.absolute_path = path.string();
  record.preview_url = path_to_file_url(path.string());
  record.exists = true;
}

}  // namespace zarvo

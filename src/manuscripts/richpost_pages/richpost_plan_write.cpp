#include "manuscripts/richpost_pages/richpost_plan_write.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <deque>
#include <map>
#include <mutex>
#include <set>
#include <span>
#include <string>
#include <unordered_set>

#include "manuscripts/richpost_pages/richpost_layout_page.h"
#include "manuscripts/richpost_pages/richpost_page_document.h"
#include "manuscripts/richpost_pages/richpost_page_plan.h"
#include "manuscripts/richpost_pages/richpost_typography.h"
#include "helpers/file_utils.h"
#include "helpers/json_members.h"
#include "helpers/manuscript_paths.h"
#include "helpers/text_basics.h"
#include "helpers/text_paths.h"
#include "helpers/time_ids.h"
#include "manuscripts/package_files.h"
#include "manuscripts/package_state.h"
#include "manuscripts/richpost_held_folders.h"
#include "manuscripts/richpost_scaffold.h"
#include "manuscripts/richpost_themes.h"

namespace zarvo {

namespace fs = std::filesystem;

namespace {

// A manifest larger than this is not read to be rewritten.
constexpr uint64_t kMaxManifestBytes = 64 * 1024 * 1024;

// Every regular file directly in the held `pages` folder that is not one of
// `keep` goes; folders, links and failures are passed over. The kind of each
// entry comes from the listing itself.
void remove_stale_pages(const HeldFolder& pages, const std::unordered_set<std::string_view>& keep) {
  auto entries = pages.entries();
  if (!entries.ok()) return;
  for (const FolderEntry& entry : *entries) {
    if (keep.count(entry.name) || !S_ISREG(entry.info.st_mode)) continue;
    (void)pages.remove(entry.name);
  }
}

// What the page files of a package were last written from, kept while the
// app runs: a save rewrites only the pages whose inputs differ (a page's
// file depends on its plan entry, its position, the blocks and pictures it
// names, and the package's title, tokens, typography and masters; never on
// the other pages). A page file whose size or modification time moved since
// is written again.
struct WrittenPage {
  std::string inputs;
  std::string id;  // the page's id, its file and the file's name in "pages"
  fs::path file;
  std::string name;
  bool noted = false;  // the file's facts below were read
  off_t size = 0;
  ino_t inode = 0;
  timespec modified{};
};
struct WrittenPages {
  std::string context;
  std::vector<WrittenPage> pages;
  // What the plan was built from, and each stored page's text in the plan file.
  // The pages at the start taken from the plan memo name the same blocks,
  // reading the same, as when their inputs were noted; with the same assets
  // their inputs are those noted.
  std::string assets;
  RichpostPlanMemo plan;
  std::vector<std::string> page_texts;
  std::vector<std::string> page_masters;  // each page's master
  // The package folder as it was spelled, which the pages' file paths and
  // entries spell out, and each page's entry in the answer by position
  // (null: none kept): a page left as it was, its file too, has the same
  // entry.
  std::string folder;
  std::vector<Json> entries;
};

std::mutex& written_pages_lock() {
  static std::mutex lock;
  return lock;
}
std::map<std::string, WrittenPages>& written_pages_by_package() {
  static std::map<std::string, WrittenPages> by_package;
  return by_package;
}

std::string package_key(const fs::path& package_dir) {
  std::error_code ec;
  fs::path canonical = fs::weakly_canonical(package_dir, ec);
  return (ec ? package_dir : canonical).string();
}

// A field of the inputs, its length first so that no two lists of fields
// read alike.
void append_input_field(std::string& out, std::string_view field) {
  out += std::to_string(field.size());
  out += ':';
  out += field;
}

// The blocks and pictures a page names, wherever in its entry.
void append_named_inputs(const Json& value, const PageBlockIndex& blocks,
                         const std::map<std::string, PackageImageAsset>& assets, std::string& out) {
  if (value.is_string()) {
    const std::string& text = value.get_ref<const std::string&>();
    if (auto block = blocks.find(text); block != blocks.end()) {
      const PageBlock& b = *block->second;
      out += "b";
      for (std::string_view field : {std::string_view(b.id), std::string_view(b.type), std::string_view(b.text)})
        append_input_field(out, field);
      append_input_field(out, b.level ? std::to_string(int(*b.level)) : std::string("-"));
    }
    if (auto asset = assets.find(text); asset != assets.end()) {
      const PackageImageAsset& a = asset->second;
      out += "a";
      for (std::string_view field :
           {std::string_view(a.id), std::string_view(a.label), std::string_view(a.url), std::string_view(a.kind)})
        append_input_field(out, field);
    }
  } else if (value.is_array() || value.is_object()) {
    for (const Json& member : value) append_named_inputs(member, blocks, assets, out);
  }
}

// `page_text`: the page as the plan file holds it.
std::string page_inputs(const Json& page, std::string_view page_text, const PageBlockIndex& blocks,
                        const std::map<std::string, PackageImageAsset>& assets) {
  std::string inputs(page_text);
  append_named_inputs(page, blocks, assets, inputs);
  return inputs;
}

// The plan file's text, as save_json_file writes the plan, in pieces one
// after the other: the page texts themselves and, held in `owned`, what
// lies around them. The first `taken` pages' texts come from `before`
// (pages equal to those they were written from); `page_texts` gets every
// page's text.
std::vector<std::string_view> plan_file_pieces(const Json& plan, std::vector<std::string>& before, size_t taken,
                                               std::vector<std::string>& page_texts, std::deque<std::string>& owned) {
  page_texts.clear();
  const Json* pages = find_member(plan, "pages");
  if (!plan.is_object() || plan.contains(kMemberOrderKey) || pages == nullptr || !pages->is_array()) {
    return {owned.emplace_back(json_pretty_text(plan))};
  }
  page_texts.reserve(pages->size());
  for (size_t i = 0; i < pages->size(); ++i) {
    if (i < taken && i < before.size()) {
      page_texts.push_back(std::move(before[i]));
      continue;
    }
    std::string text;
    write_json_pretty(text, (*pages)[i], 2);
    page_texts.push_back(std::move(text));
  }
  std::vector<std::string_view> pieces;
  pieces.reserve(2 * page_texts.size() + 4);
  std::string* out = &owned.emplace_back("{");
  bool first = true;
  for (auto it = plan.begin(); it != plan.end(); ++it) {
    if (!first) out->push_back(',');
    first = false;
    write_json_newline_indent(*out, 1);
    write_json_string(*out, it.key());
    *out += ": ";
    if (&it.value() != pages) {
      write_json_pretty(*out, it.value(), 1);
      continue;
    }
    if (page_texts.empty()) {
      *out += "[]";
      continue;
    }
    out->push_back('[');
    write_json_newline_indent(*out, 2);
    pieces.emplace_back(*out);
    std::string& between = owned.emplace_back(",");
    write_json_newline_indent(between, 2);
    for (size_t i = 0; i < page_texts.size(); ++i) {
      if (i > 0) pieces.emplace_back(between);
      pieces.emplace_back(page_texts[i]);
    }
    // What follows the pages, in a text of its own.
    out = &owned.emplace_back();
    write_json_newline_indent(*out, 1);
    out->push_back(']');
  }
  if (first) return {owned.emplace_back("{}")};
  write_json_newline_indent(*out, 0);
  out->push_back('}');
  pieces.emplace_back(*out);
  return pieces;
}

// The plan file written whole from its pieces beneath the package held.
Status write_plan_file(const HeldFolder& package, const fs::path& inner, std::span<const std::string_view> pieces) {
  size_t size = 0;
  for (std::string_view piece : pieces) size += piece.size();
  std::string text;
  text.reserve(size);
  for (std::string_view piece : pieces) text += piece;
  return package.write_file(inner, text);
}

// `page_masters` gets each page's master, the first `taken` (pages equal
// to those they were written from) from `before`.
std::string render_context(const fs::path& package_dir, const RichpostThemeSpec& theme, std::string_view title,
                           const Json& pages, const Json& tokens, const RichpostTypography& typography,
                           std::vector<std::string>& before, size_t taken, std::vector<std::string>& page_masters) {
  std::string context = Json{{"title", title},
                             {"tokens", tokens},
                             {"fontScale", typography.font_scale},
                             {"lineHeightScale", typography.line_height_scale}}
                            .dump();
  page_masters.clear();
  page_masters.reserve(pages.size());
  for (size_t i = 0; i < pages.size(); ++i)
    page_masters.push_back(i < taken && i < before.size() ? std::move(before[i]) : richpost_page_master_name(pages[i]));
  const std::set<std::string> masters(page_masters.begin(), page_masters.end());
  for (const std::string& master : masters) {
    context += Json{{"master", master}, {"text", richpost_master_text(package_dir, theme, master)}}.dump();
  }
  return context;
}

// The "pages" folder held open while a save looks at and writes its files,
// so that each goes by the file's name alone beneath it.
struct PagesFolder {
  explicit PagesFolder(HeldFolder dir) : held(std::move(dir)) {}
  // An lstat of the page file `name` of the folder.
  bool look(const fs::path&, const std::string& name, struct stat& info) const {
    return ::fstatat(held.fd(), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0;
  }
  HeldFolder held;
};

// One lstat: the file is still the regular file written, of the same size
// and modification time.
bool file_unchanged(const PagesFolder& folder, const fs::path& file, const std::string& name,
                    const WrittenPage& written) {
  struct stat info {};
  if (!written.noted || !folder.look(file, name, info) || !S_ISREG(info.st_mode)) return false;
  return info.st_size == written.size && info.st_ino == written.inode &&
         info.st_mtim.tv_sec == written.modified.tv_sec && info.st_mtim.tv_nsec == written.modified.tv_nsec;
}

WrittenPage written_page(const PagesFolder& folder, const fs::path& file, const std::string& name, std::string inputs) {
  WrittenPage page{std::move(inputs)};
  struct stat info {};
  if (folder.look(file, name, info) && S_ISREG(info.st_mode)) {
    page.noted = true;
    page.size = info.st_size;
    page.inode = info.st_ino;
    page.modified = info.st_mtim;
  }
  return page;
}

}  // namespace

Result<Json> write_richpost_page_plan(const fs::path& package_dir, std::string_view title,
                                      const std::vector<PageBlock>& blocks,
                                      const std::optional<PackageImageAsset>& cover,
                                      const std::vector<PackageImageAsset>& images, const Json& proposal,
                                      std::string_view source, const Json* scaffold_tokens,
                                      const RichpostProposalOrigin* origin) {
  // Every file of the save is written beneath the package folder held open:
  // a link in place of "pages", "masters" or a file on the way is refused.
  ZARVO_TRY_ASSIGN(HeldFolder package, held_package_folder(package_dir));
  const std::string key = package_key(package_dir);
  WrittenPages before;
  {
    std::lock_guard<std::mutex> hold(written_pages_lock());
    auto& by_package = written_pages_by_package();
    if (auto found = by_package.find(key); found != by_package.end()) {
      before = std::move(found->second);
      by_package.erase(found);
    }
  }
  WrittenPages after;
  after.plan = std::move(before.plan);

  ZARVO_TRY_ASSIGN(Json manifest, read_held_package_manifest(package));
  RichpostTypography typography = richpost_typography(manifest);
  const PageBlockIndex block_map = index_page_blocks(blocks);
  Json plan =
      build_richpost_page_plan(proposal, title, blocks, cover, images, source, typography.font_scale,
                               typography.line_height_scale, resolve_package_richpost_theme(package_dir, manifest),
                               &after.plan, origin, &block_map);
  std::deque<std::string> plan_owned;
  const std::vector<std::string_view> plan_pieces =
      plan_file_pieces(plan, before.page_texts, after.plan.taken, after.page_texts, plan_owned);
  if (auto saved = write_plan_file(package, "richpost-page-plan.json", plan_pieces); !saved.ok()) {
    return std::move(saved).take_error();
  }

  ZARVO_TRY_ASSIGN(manifest, read_held_package_manifest(package));
  Json tokens;
  if (scaffold_tokens) {
    tokens = *scaffold_tokens;
  } else {
    ZARVO_TRY_ASSIGN(Json ensured, ensure_richpost_scaffold(package_dir, manifest));
    tokens = std::move(ensured);
  }
  typography = richpost_typography(manifest);
  const RichpostThemeSpec theme = resolve_package_richpost_theme(package_dir, manifest);

  ZARVO_TRY_ASSIGN(HeldFolder pages_dir, package.folder("pages", true));

  std::map<std::string, PackageImageAsset> asset_map;
  for (const PackageImageAsset& asset : collect_package_assets(cover, images)) asset_map[asset.id] = asset;

  static const Json no_pages = Json::array();
  const Json* listed = find_member(plan, "pages");
  const Json& pages = listed && listed->is_array() ? *listed : no_pages;
  after.context = render_context(package_dir, theme, title, pages, tokens, typography, before.page_masters,
                                 after.plan.taken, after.page_masters);
  const bool same_context = after.context == before.context;
  for (const auto& [id, a] : asset_map) {
    for (std::string_view field :
         {std::string_view(a.id), std::string_view(a.label), std::string_view(a.url), std::string_view(a.kind)})
      append_input_field(after.assets, field);
  }
  const size_t noted = same_context && after.assets == before.assets ? after.plan.taken : 0;
  const PagesFolder folder(pages_dir);
  // Each page file as it stood once kept or written, for the package state.
  std::vector<RichpostSeenPageFile> seen(pages.size());
  // The pages whose entries the last answer gave are taken as they were.
  const bool same_folder = before.folder == package_dir.native();
  std::vector<bool> entry_taken(pages.size(), false);
  after.pages.reserve(pages.size());
  auto note_seen = [&](size_t i) {
    const WrittenPage& page = after.pages.back();
    if (page.noted) seen[i] = RichpostSeenPageFile{page.id, page.file, page.modified};
  };
  for (size_t i = 0; i < pages.size(); ++i) {
    const Json& page = pages[i];
    const Json* id_member = page.is_object() ? find_member(page, "id") : nullptr;
    if (id_member == nullptr || !id_member->is_string()) {
      after.pages.emplace_back();
      continue;
    }
    const std::string& id = id_member->get_ref<const std::string&>();
    WrittenPage* last =
        same_folder && i < before.pages.size() && before.pages[i].id == id && !before.pages[i].file.empty()
            ? &before.pages[i]
            : nullptr;
    fs::path file = last ? std::move(last->file) : package_page_html_path(package_dir, id);
    std::string name = last ? std::move(last->name) : file.filename().string();
    const bool noted_page = i < noted && i < before.pages.size();
    std::string inputs;
    if (!noted_page) {
      inputs = i < after.page_texts.size() ? page_inputs(page, after.page_texts[i], block_map, asset_map)
                                           : page_inputs(page, json_pretty_text(page), block_map, asset_map);
    }
    if (same_context && i < before.pages.size() && (noted_page || before.pages[i].inputs == inputs) &&
        file_unchanged(folder, file, name, before.pages[i])) {
      after.pages.push_back(std::move(before.pages[i]));
      if (last == nullptr) after.pages.back().id = id;
      after.pages.back().file = std::move(file);
      after.pages.back().name = std::move(name);
      // A page whose entry is taken as it was needs no look at its file.
      if (same_folder && i < before.entries.size() && !before.entries[i].is_null()) {
        seen[i].entry = &before.entries[i];
        entry_taken[i] = true;
      } else {
        note_seen(i);
      }
      continue;
    }
    if (noted_page) inputs = std::move(before.pages[i].inputs);
    const std::string html = render_richpost_page_html(package_dir, theme, title, page, i, block_map, asset_map, tokens,
                                                       typography.font_scale, typography.line_height_scale);
    if (auto wrote = folder.held.write_file(name, html); !wrote.ok()) return std::move(wrote).take_error();
    after.pages.push_back(written_page(folder, file, name, std::move(inputs)));
    after.pages.back().id = id;
    after.pages.back().file = std::move(file);
    after.pages.back().name = std::move(name);
    note_seen(i);
  }
  std::unordered_set<std::string_view> written;
  written.reserve(after.pages.size());
  for (const WrittenPage& page : after.pages)
    if (!page.name.empty()) written.insert(page.name);
  remove_stale_pages(folder.held, written);

  const std::string layout =
      render_richpost_layout_html(title, pages, tokens, typography.font_scale, typography.line_height_scale);
  if (auto wrote = package.write_file("layout.html", layout); !wrote.ok()) {
    return std::move(wrote).take_error();
  }

  // A manifest that exists but does not read is left as it is; a link in
  // its place is refused, never read or written through.
  std::optional<Json> current;
  if (!package.entry("manifest.json")) {
    current = Json::object();
  } else {
    auto text = package.read_file("manifest.json", kMaxManifestBytes);
    if (failed_with(text, ErrorKind::Refused)) return std::move(text).take_error();
    if (text.ok() && *text && is_valid_utf8(**text)) current = parse_json_value(**text);
  }
  if (current) {
    if (current->is_object()) (*current)["updatedAt"] = std::max<int64_t>(0, now_millis());
    if (auto saved = write_package_json_file(package, "manifest.json", *current); !saved.ok())
      return std::move(saved).take_error();
  }
  Result<Json> answer = read_manuscript_package_state(package_dir, &plan, &seen);
  // The entries of this answer, by page, for the next save: those taken
  // stay as they were, the others are copied from the answer.
  if (const Json* listed_entries = answer.ok() ? find_member(answer.value(), "richpostPages") : nullptr;
      listed_entries && listed_entries->is_array() && listed_entries->size() == pages.size()) {
    after.entries.resize(pages.size());
    for (size_t i = 0; i < pages.size(); ++i)
      after.entries[i] = entry_taken[i] ? std::move(before.entries[i]) : (*listed_entries)[i];
  }
  after.folder = package_dir.native();
  give_back_plan_pages(after.plan, plan);
  {
    std::lock_guard<std::mutex> hold(written_pages_lock());
    written_pages_by_package()[key] = std::move(after);
  }
  return answer;
}

}  // namespace zarvo

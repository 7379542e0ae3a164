// Capture summaries and snapshots.
#include "commerce/capture_documents.h"

#include <system_error>

#include "commerce/asset_refs.h"
#include "commerce/brand_saves.h"
#include "commerce/commerce_database.h"
#include "helpers/text_basics.h"
#include "helpers/text_cleanup.h"
#include "helpers/time_ids.h"

namespace fs = std::filesystem;

namespace zarvo {

namespace {

std::string summary_text(const BrandWorkspaceCaptureSourceInput& source, const ProductDocumentCaptureInput& document,
                         const std::optional<std::string>& snapshot_path) {
  std::string out = "# 商品抓取摘要\n\n<!-- generated: true; readOnly: true; canonicalSource: product-capture -->\n\n";
  out += "生成时间：" + now_millis_text() + "\n\n";
  std::optional<std::string> from = trimmed_nonempty(source.source_url);
  if (!from) from = trimmed_nonempty(source.source_link);
  if (from) out += "来源：" + *from + "\n\n";
  if (snapshot_path) out += "原始快照：" + *snapshot_path + "\n\n";
  out += "## 分类\n\n";
  auto categories = trim_text_list(document.category_path.value_or(std::vector<std::string>{}));
  out += categories.empty() ? std::string("- 未采集\n") : render_bullet_lines(categories);
  out += "\n## 规格与详情\n\n";
  std::optional<std::string> details = trimmed_nonempty(document.markdown);
  if (!details) details = trimmed_nonempty(document.text);
  out += details ? *details + "\n" : std::string("未采集到详情正文。\n");
  if (document.specs) out += "\n## 结构化规格原文\n\n```json\n" + json_pretty_text(*document.specs) + "\n```\n";
  return out;
}

}  // namespace

Result<fs::path> commerce_captures_dir(AppState& state) {
  ZARVO_TRY_ASSIGN(HeldFolder commerce, held_commerce_folder(state));
  ZARVO_TRY_ASSIGN(HeldFolder captures, commerce.folder("captures", true));
  return captures.path();
}

std::vector<std::string> trim_text_list(std::vector<std::string> texts) {
  std::vector<std::string> out;
  for (auto& text : texts)
    if (std::string trimmed = trim_text(text); !trimmed.empty()) out.push_back(std::move(trimmed));
  return out;
}

std::string render_bullet_lines(const std::vector<std::string>& texts) {
  std::string out;
  for (const auto& text : texts) out += "- " + text + "\n";
  return out;
}

std::optional<std::string> selling_point_line(const Json& value) {
  if (value.is_string()) {
    std::string text = trim_text(value.get_ref<const std::string&>());
    if (text.empty()) return std::nullopt;
    return "- " + text;
  }
  if (!value.is_object()) return std::nullopt;
  auto first = [&](std::initializer_list<const char*> keys) -> std::optional<std::string> {
    for (const char* key : keys) {
      auto it = value.find(key);
      if (it != value.end() && it->is_string())
        if (std::string text = trim_text(it->get_ref<const std::string&>()); !text.empty()) return text;
    }
    return std::nullopt;
  };
  auto title = first({"title", "name", "卖点名称", "名称"});
  auto description = first({"description", "body", "explanation", "说明"});
  if (title && description) return "1. **" + *title + "**  \n   " + *description;
  if (title) return "- **" + *title + "**";
  if (description) return "- " + *description;
  return std::nullopt;
}

Result<BrandWorkspaceProductCaptureDocument> save_capture_document(SqliteConnection& db, AppState& state,
                                                                   const std::string& product_id,
                                                                   const std::optional<std::string>& listing_id,
                                                                   const BrandWorkspaceCaptureSourceInput& source,
                                                                   const ProductDocumentCaptureInput& document,
                                                                   const std::optional<Json>& snapshot) {
  // The product's capture folder beneath the commerce folder held: a link in
  // place of it, or of one on its way, is refused before anything is written.
  ZARVO_TRY_ASSIGN(HeldFolder commerce, held_commerce_folder(state));
  ZARVO_TRY_ASSIGN(HeldFolder product_folder,
                   commerce.folder(fs::path("captures") / "products" / owner_folder_name(product_id), true));
  std::optional<std::string> snapshot_path, snapshot_hash;
  if (snapshot) {
    std::string text = json_pretty_text(*snapshot);
    std::string hash = commerce::short_sha256_hex(text);
    const fs::path file = fs::path("snapshots") / ("capture-" + now_millis_text() + "-" + hash + ".json");
    ZARVO_TRY_STATUS(product_folder.write_file(file, text));
    snapshot_path = product_folder.shown(file).string();
    snapshot_hash = hash;
  }
  const fs::path summary_file = fs::path("documents") / "summary.md";
  ZARVO_TRY_STATUS(product_folder.write_file(summary_file, summary_text(source, document, snapshot_path)));
  const fs::path summary = product_folder.shown(summary_file);
  std::string id = stable_record_id("capture_doc", listing_id ? product_id + ":" + *listing_id : product_id);
  std::string now = now_millis_text();
  ZARVO_TRY_ASSIGN(std::string created_at, stored_created_at(db, "product_capture_documents", id, now));
  ZARVO_TRY_ASSIGN(auto upsert, BorrowedStatement::borrow(
                                    db,
                                    "INSERT INTO product_capture_documents (id, product_id, listing_id, summary_path, "
                                    "snapshot_path, snapshot_hash, created_at, updated_at) VALUES (?1, ?2, ?3, ?4, "
                                    "?5, ?6, ?7, ?8) ON CONFLICT(id) DO UPDATE SET listing_id = excluded.listing_id, "
                                    "summary_path = excluded.summary_path, updated_at = excluded.updated_at, "
                                    "snapshot_path = COALESCE(excluded.snapshot_path, "
                                    "product_capture_documents.snapshot_path), snapshot_hash = "
                                    "COALESCE(excluded.snapshot_hash, product_capture_documents.snapshot_hash)"));
  upsert->bind(1, id).bind(2, product_id).bind(3, listing_id).bind(4, summary.string()).bind(5, snapshot_path);
  upsert->bind(6, snapshot_hash).bind(7, created_at).bind(8, now);
  ZARVO_TRY_STATUS(upsert->run());
  if (document.images)
    ZARVO_TRY_STATUS(replace_asset_refs(db, state, "product_capture_document", id, *document.images));
  ZARVO_TRY_ASSIGN(auto read, BorrowedStatement::borrow(db,
                                                        "SELECT id, product_id, listing_id, summary_path, "
                                                        "snapshot_path, snapshot_hash, created_at, updated_at FROM "
                                                        "product_capture_documents WHERE id = ?1"));
  read->bind(1, id);
  ZARVO_TRY_ASSIGN(bool row, read->step());
  if (!row) return Error{std::string(kNoRowsText)};
  return BrandWorkspaceProductCaptureDocument{read->lenient_text(0),          read->lenient_text(1),
                                              read->lenient_optional_text(2), read->lenient_optional_text(3),
                                              read->lenient_optional_text(4), read->lenient_optional_text(5),
                                              read->lenient_text(6),          read->lenient_text(7)};
}

}  // namespace zarvo

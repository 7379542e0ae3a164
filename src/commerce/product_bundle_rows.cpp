// Reading the rows under many products at once, into records or into text.
#include "commerce/product_bundle_rows.h"

#include <algorithm>
#include <array>
#include <limits>
#include <tuple>
#include <type_traits>
#include <utility>

#include "commerce/asset_refs.h"
#include "commerce/product_bundles.h"
#include "commerce/product_saves.h"
#include "json/json_write.h"
#include "records/record_value_text.h"

namespace zarvo {

namespace {

using Bundle = BrandWorkspaceProductBundle;
constexpr size_t kNone = std::numeric_limits<size_t>::max();

constexpr std::string_view kCaptureDocumentColumns =
    "id, product_id, listing_id, summary_path, snapshot_path, snapshot_hash, created_at, updated_at";
constexpr std::string_view kRefColumns = "a.id, a.owner_type, a.owner_id, a.path, a.role, a.created_at";

BrandWorkspaceProductCaptureDocument capture_document_from_row(const CommerceStatement& row) {
  return BrandWorkspaceProductCaptureDocument{row.text(0),          row.text(1),          row.optional_text(2),
                                              row.optional_text(3), row.optional_text(4), row.optional_text(5),
                                              row.text(6),          row.text(7)};
}

// "id, name" with the alias "c" is "c.id, c.name".
std::string aliased(std::string_view columns, std::string_view alias) {
  std::string out;
  while (!columns.empty()) {
    size_t comma = columns.find(", ");
    std::string_view column = columns.substr(0, comma);
    if (!out.empty()) out += ", ";
    out.append(alias).append(".").append(column);
    columns = comma == std::string_view::npos ? std::string_view() : columns.substr(comma + 2);
  }
  return out;
}

int column_count(std::string_view columns) {
  return static_cast<int>(std::count(columns.begin(), columns.end(), ',')) + 1;
}

// The ids of the covered products, as a subquery of ?1.
std::string_view covered_ids(BundleProducts which) {
  return which.of == BundleProducts::Of::brand ? "SELECT id FROM product_records WHERE brand_id = ?1"
                                                : "SELECT id FROM product_records WHERE id = ?1";
}

// A table of rows under products (its product_id column), the product id
// last, ordered by product and then by `order` (its columns under "c").
std::string child_rows_sql(std::string_view columns, std::string_view table, std::string_view order,
                           BundleProducts which) {
  return "SELECT " + aliased(columns, "c") + ", c.product_id FROM " + std::string(table) +
         " c WHERE c.product_id IN (" + std::string(covered_ids(which)) + ") ORDER BY c.product_id, " +
         std::string(order);
}

// The images of the rows of `table` (under "o", whose product id is
// `product`), the product id last, ordered by product, owner, newest first,
// then by id.
std::string owned_refs_sql(std::string_view owner_type, std::string_view joins, std::string_view product,
                           BundleProducts which) {
  return "SELECT " + std::string(kRefColumns) + ", " + std::string(product) + " FROM asset_refs a " +
         std::string(joins) + " WHERE a.owner_type = '" + std::string(owner_type) + "' AND " + std::string(product) +
         " IN (" + std::string(covered_ids(which)) + ") ORDER BY " + std::string(product) +
         ", a.owner_id, a.created_at DESC, a.id ASC";
}

// The bundle's field of a member, by its place among the declared fields.
template <auto Member>
constexpr size_t bundle_field() {
  size_t found = kNone;
  size_t at = 0;
  std::apply(
      [&](const auto&... f) {
        auto one = [&](const auto& field) {
          if constexpr (std::is_same_v<std::decay_t<decltype(field.member)>, decltype(Member)>)
            if (field.member == Member) found = at;
          ++at;
        };
        (one(f), ...);
      },
      Bundle::record_fields());
  return found;
}

constexpr size_t kFields = std::tuple_size_v<decltype(Bundle::record_fields())>;
constexpr size_t kProductField = bundle_field<&Bundle::product>();
constexpr size_t kContextPathField = bundle_field<&Bundle::context_path>();

// Which fields are maps of owner ids ({} when empty) rather than lists.
constexpr std::array<bool, kFields> keyed_fields() {
  std::array<bool, kFields> keyed{};
  size_t at = 0;
  std::apply(
      [&](const auto&... f) {
        ((keyed[at++] = value_text_detail::IsMap<typename std::decay_t<decltype(f)>::Type>::value), ...);
      },
      Bundle::record_fields());
  return keyed;
}
constexpr auto kKeyed = keyed_fields();

std::string_view owner_of(const BrandWorkspaceAssetRef& ref) { return ref.owner_id; }
std::string_view owner_of(const BrandWorkspaceProductReview& review) { return review.listing_id; }

// The covered products' positions by id.
class ProductSlots {
 public:
  explicit ProductSlots(const std::vector<BrandWorkspaceProduct>& products) {
    ids_.reserve(products.size());
    for (size_t i = 0; i < products.size(); ++i) ids_.emplace_back(products[i].id, i);
    std::sort(ids_.begin(), ids_.end());
  }
  size_t find(std::string_view id) const {
    auto it = std::lower_bound(ids_.begin(), ids_.end(), id,
                               [](const auto& entry, std::string_view key) { return entry.first < key; });
    return it != ids_.end() && it->first == id ? it->second : kNone;
  }

 private:
  std::vector<std::pair<std::string, size_t>> ids_;
};

// Steps through the rows of `sql` (the covered products' key as ?1, the
// product id in the column after the record's), handing each record with its
// product's position to `take` for the bundle's field `Member`.
template <auto Member, class T, class Take>
Status each_row(const CommerceDb& db, const std::string& sql, BundleProducts which, int key_column,
                T (*from_row)(const CommerceStatement&), const ProductSlots& slots, Take& take) {
  ZARVO_TRY_ASSIGN(auto query, CommerceStatement::prepare(db, sql));
  query.bind(1, which.id);
  std::string last;
  size_t slot = kNone;
  bool any = false;
  while (true) {
    ZARVO_TRY_ASSIGN(bool row, query.step());
    if (!row) break;
    std::string_view key = query.text_view(key_column);
    if (!any || key != last) {
      last.assign(key);
      slot = slots.find(key);
      any = true;
    }
    if (slot != kNone) take.template put<Member>(slot, from_row(query));
  }
  return {};
}

// Every table under the products, one query each.
template <class Take>
Status read_children(const CommerceDb& db, BundleProducts which, const ProductSlots& slots, Take& take) {
  const int sku = column_count(kSkuColumns), page = column_count(kDetailPageColumns);
  const int group = column_count(kAssetGroupColumns), listing = column_count(kListingColumns);
  const int review = column_count(kReviewColumns), document = column_count(kCaptureDocumentColumns);
  const int ref = column_count(kRefColumns);
  ZARVO_TRY_STATUS(each_row<&Bundle::skus>(
      db, child_rows_sql(kSkuColumns, "product_skus", "c.updated_at DESC, c.name ASC, c.id ASC", which), which, sku,
      sku_from_row, slots, take));
  ZARVO_TRY_STATUS(each_row<&Bundle::assets>(db, owned_refs_sql("product", "", "a.owner_id", which), which, ref,
                                             asset_ref_from_row, slots, take));
  ZARVO_TRY_STATUS(each_row<&Bundle::sku_assets>(
      db, owned_refs_sql("sku", "JOIN product_skus o ON o.id = a.owner_id", "o.product_id", which), which, ref,
      asset_ref_from_row, slots, take));
  ZARVO_TRY_STATUS(each_row<&Bundle::detail_pages>(
      db,
      child_rows_sql(kDetailPageColumns, "product_detail_pages",
                     "c.platform ASC, c.market ASC, c.locale ASC, c.updated_at DESC", which),
      which, page, detail_page_from_row, slots, take));
  ZARVO_TRY_STATUS(each_row<&Bundle::detail_page_assets>(
      db,
      owned_refs_sql("product_detail_page", "JOIN product_detail_pages o ON o.id = a.owner_id", "o.product_id",
                     which),
      which, ref, asset_ref_from_row, slots, take));
  ZARVO_TRY_STATUS(each_row<&Bundle::asset_groups>(
      db,
      child_rows_sql(kAssetGroupColumns, "product_asset_groups",
                     "c.content_type ASC, c.platform ASC, c.market ASC, c.locale ASC, c.updated_at DESC, c.id ASC",
                     which),
      which, group, asset_group_from_row, slots, take));
  ZARVO_TRY_STATUS(each_row<&Bundle::asset_group_assets>(
      db,
      owned_refs_sql("product_asset_group", "JOIN product_asset_groups o ON o.id = a.owner_id", "o.product_id",
                     which),
      which, ref, asset_ref_from_row, slots, take));
  ZARVO_TRY_STATUS(each_row<&Bundle::listings>(
      db, child_rows_sql(kListingColumns, "product_listings", "c.updated_at DESC, c.platform ASC, c.id ASC", which),
      which, listing, product_listing_from_row, slots, take));
  ZARVO_TRY_STATUS(each_row<&Bundle::listing_assets>(
      db, owned_refs_sql("product_listing", "JOIN product_listings o ON o.id = a.owner_id", "o.product_id", which),
      which, ref, asset_ref_from_row, slots, take));
  // A review belongs where its listing does.
  ZARVO_TRY_STATUS(each_row<&Bundle::reviews>(
      db,
      "SELECT " + aliased(kReviewColumns, "r") +
          ", l.product_id FROM product_reviews r JOIN product_listings l ON l.id = r.listing_id WHERE l.product_id "
          "IN (" +
          std::string(covered_ids(which)) + ") ORDER BY l.product_id, r.listing_id, r.updated_at DESC, r.id ASC",
      which, review, product_review_from_row, slots, take));
  ZARVO_TRY_STATUS(each_row<&Bundle::review_assets>(
      db,
      owned_refs_sql("product_review",
                     "JOIN product_reviews o ON o.id = a.owner_id JOIN product_listings l ON l.id = o.listing_id",
                     "l.product_id", which),
      which, ref, asset_ref_from_row, slots, take));
  return each_row<&Bundle::capture_documents>(
      db, child_rows_sql(kCaptureDocumentColumns, "product_capture_documents", "c.updated_at DESC, c.id ASC", which),
      which, document, capture_document_from_row, slots, take);
}

Result<std::vector<BrandWorkspaceProduct>> covered_products(const CommerceDb& db, BundleProducts which) {
  const std::string sql = "SELECT " + std::string(kProductColumns) + " FROM product_records WHERE " +
                          (which.of == BundleProducts::Of::brand ? "brand_id = ?1 ORDER BY updated_at DESC, name ASC"
                                                                 : "id = ?1");
  ZARVO_TRY_ASSIGN(auto query, CommerceStatement::prepare(db, sql));
  query.bind(1, which.id);
  std::vector<BrandWorkspaceProduct> products;
  while (true) {
    ZARVO_TRY_ASSIGN(bool row, query.step());
    if (!row) break;
    products.push_back(product_from_row(query));
  }
  return products;
}

// Rows into the bundles' records.
struct RecordTake {
  std::vector<Bundle>& bundles;

  template <auto Member, class T>
  void put(size_t slot, T record) {
    auto& value = bundles[slot].*Member;
    if constexpr (kKeyed[bundle_field<Member>()]) {
      // Owners come in key order: each new one goes at the end.
      std::string_view owner = owner_of(record);
      if (value.empty() || std::prev(value.end())->first != owner)
        value.emplace_hint(value.end(), std::string(owner), std::vector<T>{});
      std::prev(value.end())->second.push_back(std::move(record));
    } else {
      value.push_back(std::move(record));
    }
  }
};

// Rows into the text of each field of each product: one text per field,
// each product's part of it a span, written as the rows come.
struct TextTake {
  struct Field {
    std::string text;
    std::vector<std::pair<size_t, size_t>> spans;  // per product; empty when it has no row
    size_t open = kNone;
    std::string owner;
  };
  explicit TextTake(size_t products) {
    for (Field& field : fields) field.spans.assign(products, {0, 0});
  }
  std::array<Field, kFields> fields;
  // A product's rows came apart, or an owner id is the writer's member-order
  // key: the text is then written from the tree.
  bool needs_tree = false;

  template <auto Member, class T>
  void put(size_t slot, const T& record) {
    constexpr size_t f = bundle_field<Member>();
    Field& field = fields[f];
    std::string& out = field.text;
    if (field.open != slot) {
      close(f);
      if (field.spans[slot].second != 0) needs_tree = true;
      field.open = slot;
      field.spans[slot].first = out.size();
      out.push_back(kKeyed[f] ? '{' : '[');
      if constexpr (kKeyed[f]) open_owner(field, owner_of(record));
    } else if constexpr (kKeyed[f]) {
      if (owner_of(record) != field.owner) {
        out.append("],", 2);
        open_owner(field, owner_of(record));
      } else {
        out.push_back(',');
      }
    } else {
      out.push_back(',');
    }
    write_value_text(out, record);
  }

  void open_owner(Field& field, std::string_view owner) {
    if (owner == kMemberOrderKey) needs_tree = true;
    field.owner.assign(owner);
    write_json_string(field.text, owner);
    field.text.append(":[", 2);
  }

  void close(size_t f) {
    Field& field = fields[f];
    if (field.open == kNone) return;
    field.text.append(kKeyed[f] ? "]}" : "]");
    field.spans[field.open].second = field.text.size();
    field.open = kNone;
  }
};

}  // namespace

Result<std::vector<BrandWorkspaceProductBundle>> read_product_bundles(const CommerceDb& db, BundleProducts which) {
  ZARVO_TRY_ASSIGN(auto products, covered_products(db, which));
  const ProductSlots slots(products);
  std::vector<Bundle> bundles(products.size());
  RecordTake take{bundles};
  ZARVO_TRY_STATUS(read_children(db, which, slots, take));
  for (size_t i = 0; i < products.size(); ++i) {
    bundles[i].context_path = product_context_uri(products[i].id);
    bundles[i].product = std::move(products[i]);
  }
  return bundles;
}

Result<std::optional<std::string>> write_product_bundles_text(const CommerceDb& db, BundleProducts which) {
  ZARVO_TRY_ASSIGN(auto products, covered_products(db, which));
  const ProductSlots slots(products);
  TextTake take(products.size());
  ZARVO_TRY_STATUS(read_children(db, which, slots, take));
  for (size_t f = 0; f < kFields; ++f) take.close(f);
  if (take.needs_tree) return std::optional<std::string>();

  // Each product's members in the value form's order, its fields' spans
  // copied in place.
  static constexpr auto order = value_text_detail::sorted_field_order<Bundle>();
  static constexpr auto keys = value_text_detail::declared_keys<Bundle>();
  static_assert(value_text_detail::keys_plain<Bundle>() && value_text_detail::keys_distinct<Bundle>());
  size_t reserve = 2;
  for (const auto& field : take.fields) reserve += field.text.size();
  std::string out;
  out.reserve(reserve + products.size() * 512);
  out.push_back('[');
  for (size_t i = 0; i < products.size(); ++i) {
    if (i > 0) out.push_back(',');
    out.push_back('{');
    for (size_t n = 0; n < order.size(); ++n) {
      const size_t f = order[n];
      if (n > 0) out.push_back(',');
      out.push_back('"');
      out.append(keys[f]);
      out.append("\":", 2);
      if (f == kProductField) {
        write_value_text(out, products[i]);
      } else if (f == kContextPathField) {
        write_value_text(out, product_context_uri(products[i].id));
      } else {
        const auto& field = take.fields[f];
        const auto [begin, end] = field.spans[i];
        if (end == 0) out.append(kKeyed[f] ? "{}" : "[]");
        else out.append(field.text, begin, end - begin);
      }
    }
    out.push_back('}');
  }
  out.push_back(']');
  return std::optional<std::string>(std::move(out));
}

}  // namespace zarvo

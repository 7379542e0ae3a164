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
constexpr std::string_view kRefColumns = "id, owner_type, owner_id, path, role, created_at";

BrandWorkspaceProductCaptureDocument capture_document_from_row(const CommerceStatement& row) {
  return BrandWorkspaceProductCaptureDocument{row.text(0),          row.text(1),          row.optional_text(2),
                                              row.optional_text(3), row.optional_text(4), row.optional_text(5),
                                              row.text(6),          row.text(7)};
}

// The rows of a table under products, ordered by product, then by `order`.
// A brand's read takes every row (products are the brand's, and a row of
// another is passed over), one product's only its own.
std::string child_rows_sql(std::string_view columns, std::string_view table, std::string_view order,
                           BundleProducts which) {
  return "SELECT " + std::string(columns) + " FROM " + std::string(table) +
         (which.of == BundleProducts::Of::brand ? " ORDER BY product_id, " : " WHERE product_id = ?1 ORDER BY ") +
         std::string(order);
}

// The images of owners of one kind (?2), ordered by owner, newest first, then
// by id; for one product, those of its rows in `owners` (its own when
// `owners` is empty).
std::string owned_refs_sql(std::string_view owners, BundleProducts which) {
  std::string sql = "SELECT " + std::string(kRefColumns) + " FROM asset_refs WHERE owner_type = ?2";
  if (which.of == BundleProducts::Of::product)
    sql += owners.empty() ? " AND owner_id = ?1" : " AND owner_id IN (SELECT id FROM " + std::string(owners) + " WHERE product_id = ?1)";
  return sql + " ORDER BY owner_id, created_at DESC, id ASC";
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

// Ids (of products, or of rows under them) and the positions of their
// products. Rows come ordered by the id they are looked up by, so the last
// answer is kept.
class Slots {
 public:
  void add(std::string_view id, size_t slot) { ids_.emplace_back(std::string(id), slot); }
  void seal() { std::sort(ids_.begin(), ids_.end()); }
  size_t find(std::string_view id) {
    if (found_ && id == last_) return slot_;
    auto it = std::lower_bound(ids_.begin(), ids_.end(), id,
                               [](const auto& entry, std::string_view key) { return entry.first < key; });
    last_.assign(id);
    found_ = true;
    slot_ = it != ids_.end() && it->first == id ? it->second : kNone;
    return slot_;
  }

 private:
  std::vector<std::pair<std::string, size_t>> ids_;
  std::string last_;
  bool found_ = false;
  size_t slot_ = kNone;
};

// One query's binding: the covered products' key as ?1 when the text
// names it, the owner kind as ?2.
struct QueryBinds {
  BundleProducts which;
  std::string_view owner_type;
};

// Steps through the rows of `sql`, handing each record with its product's
// position (its `key` looked up in `slots`) to `take` for the bundle's field
// `Member`; with `owners`, each record's id is noted under its product for
// the rows under it.
template <auto Member, class T, class Key, class Take>
Status each_row(const CommerceDb& db, const std::string& sql, QueryBinds binds, T (*from_row)(const CommerceStatement&),
                Key key, Slots& slots, Take& take, Slots* owners = nullptr) {
  ZARVO_TRY_ASSIGN(auto query, CommerceStatement::prepare(db, sql));
  if (binds.which.of == BundleProducts::Of::product) query.bind(1, binds.which.id);
  if (!binds.owner_type.empty()) query.bind(2, binds.owner_type);
  while (true) {
    ZARVO_TRY_ASSIGN(bool row, query.step());
    if (!row) break;
    T record = from_row(query);
    const size_t slot = slots.find(key(record));
    if (slot == kNone) continue;
    if (owners) owners->add(record.id, slot);
    take.template put<Member>(slot, std::move(record));
  }
  if (owners) owners->seal();
  return {};
}

// Every table under the products, one query each.
template <class Take>
Status read_children(const CommerceDb& db, BundleProducts which, Slots& products, Take& take) {
  auto product_of = [](const auto& record) -> std::string_view { return record.product_id; };
  auto owner = [](const auto& record) -> std::string_view { return owner_of(record); };
  const QueryBinds rows{which, {}};
  Slots skus, pages, groups, listings, reviews;
  ZARVO_TRY_STATUS(each_row<&Bundle::skus>(
      db, child_rows_sql(kSkuColumns, "product_skus", "updated_at DESC, name ASC, id ASC", which), rows,
      sku_from_row, product_of, products, take, &skus));
  ZARVO_TRY_STATUS(each_row<&Bundle::detail_pages>(
      db,
      child_rows_sql(kDetailPageColumns, "product_detail_pages",
                     "platform ASC, market ASC, locale ASC, updated_at DESC", which),
      rows, detail_page_from_row, product_of, products, take, &pages));
  ZARVO_TRY_STATUS(each_row<&Bundle::asset_groups>(
      db,
      child_rows_sql(kAssetGroupColumns, "product_asset_groups",
                     "content_type ASC, platform ASC, market ASC, locale ASC, updated_at DESC, id ASC", which),
      rows, asset_group_from_row, product_of, products, take, &groups));
  ZARVO_TRY_STATUS(each_row<&Bundle::listings>(
      db, child_rows_sql(kListingColumns, "product_listings", "updated_at DESC, platform ASC, id ASC", which), rows,
      product_listing_from_row, product_of, products, take, &listings));
  ZARVO_TRY_STATUS(each_row<&Bundle::capture_documents>(
      db, child_rows_sql(kCaptureDocumentColumns, "product_capture_documents", "updated_at DESC, id ASC", which),
      rows, capture_document_from_row, product_of, products, take));
  // A review belongs where its listing does.
  ZARVO_TRY_STATUS(each_row<&Bundle::reviews>(
      db,
      "SELECT " + std::string(kReviewColumns) + " FROM product_reviews" +
          (which.of == BundleProducts::Of::product
               ? " WHERE listing_id IN (SELECT id FROM product_listings WHERE product_id = ?1)"
               : "") +
          " ORDER BY listing_id, updated_at DESC, id ASC",
      rows, product_review_from_row, owner, listings, take, &reviews));
  // The images, each kind under the rows it belongs to.
  const std::string refs_sql = owned_refs_sql("", which);
  ZARVO_TRY_STATUS(each_row<&Bundle::assets>(db, refs_sql, {which, "product"}, asset_ref_from_row, owner, products,
                                             take));
  ZARVO_TRY_STATUS(each_row<&Bundle::sku_assets>(db, owned_refs_sql("product_skus", which), {which, "sku"},
                                                 asset_ref_from_row, owner, skus, take));
  ZARVO_TRY_STATUS(each_row<&Bundle::detail_page_assets>(db, owned_refs_sql("product_detail_pages", which),
                                                         {which, "product_detail_page"}, asset_ref_from_row, owner,
                                                         pages, take));
  ZARVO_TRY_STATUS(each_row<&Bundle::asset_group_assets>(db, owned_refs_sql("product_asset_groups", which),
                                                         {which, "product_asset_group"}, asset_ref_from_row, owner,
                                                         groups, take));
  ZARVO_TRY_STATUS(each_row<&Bundle::listing_assets>(db, owned_refs_sql("product_listings", which),
                                                     {which, "product_listing"}, asset_ref_from_row, owner, listings,
                                                     take));
  const std::string review_refs_sql =
      which.of == BundleProducts::Of::product
          ? "SELECT " + std::string(kRefColumns) +
                " FROM asset_refs WHERE owner_type = ?2 AND owner_id IN (SELECT id FROM product_reviews WHERE "
                "listing_id IN (SELECT id FROM product_listings WHERE product_id = ?1)) ORDER BY owner_id, "
                "created_at DESC, id ASC"
          : owned_refs_sql("product_reviews", which);
  return each_row<&Bundle::review_assets>(db, review_refs_sql, {which, "product_review"}, asset_ref_from_row, owner,
                                          reviews, take);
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

Slots product_slots(const std::vector<BrandWorkspaceProduct>& products) {
  Slots slots;
  for (size_t i = 0; i < products.size(); ++i) slots.add(products[i].id, i);
  slots.seal();
  return slots;
}

// Rows into the bundles' records.
struct RecordTake {
  std::vector<Bundle>& bundles;

  template <auto Member, class T>
  void put(size_t slot, T record) {
    auto& value = bundles[slot].*Member;
    if constexpr (kKeyed[bundle_field<Member>()]) {
      // Owners come in key order: a new one mostly goes at the end.
      std::string_view owner = owner_of(record);
      auto at = value.empty() || std::prev(value.end())->first != owner
                    ? value.emplace_hint(value.end(), std::string(owner), std::vector<T>{})
                    : std::prev(value.end());
      at->second.push_back(std::move(record));
    } else {
      value.push_back(std::move(record));
    }
  }
};

// Rows into text, one text per field of the bundle: a run of rows of one
// product (of one owner, for a map) is a group, written as the rows come;
// each product's groups are then found by its position.
struct TextTake {
  struct Group {
    size_t slot, begin, end;
  };
  struct Field {
    std::string text;
    std::vector<Group> groups;
    size_t open = kNone;
    std::string owner;
    // The groups by product: those of product i are
    // order[first[i]] .. order[first[i + 1]].
    std::vector<size_t> first, order;
  };
  std::array<Field, kFields> fields;
  // An owner id is the writer's member-order key: the text is then written
  // from the tree.
  bool needs_tree = false;

  template <auto Member, class T>
  void put(size_t slot, const T& record) {
    constexpr size_t f = bundle_field<Member>();
    Field& field = fields[f];
    std::string& out = field.text;
    bool same = field.open == slot;
    if constexpr (kKeyed[f]) same = same && owner_of(record) == field.owner;
    if (same) {
      out.push_back(',');
    } else {
      close(f);
      field.open = slot;
      field.groups.push_back({slot, out.size(), 0});
      if constexpr (kKeyed[f]) {
        std::string_view owner = owner_of(record);
        if (owner == kMemberOrderKey) needs_tree = true;
        field.owner.assign(owner);
        write_json_string(out, owner);
        out.append(":[", 2);
      }
    }
    write_value_text(out, record);
  }

  void close(size_t f) {
    Field& field = fields[f];
    if (field.open == kNone) return;
    if (kKeyed[f]) field.text.push_back(']');
    field.groups.back().end = field.text.size();
    field.open = kNone;
  }

  // Closes every field and sorts its groups by product, keeping their order.
  void finish(size_t products) {
    for (size_t f = 0; f < kFields; ++f) {
      close(f);
      Field& field = fields[f];
      field.first.assign(products + 1, 0);
      for (const Group& group : field.groups) ++field.first[group.slot + 1];
      for (size_t i = 0; i < products; ++i) field.first[i + 1] += field.first[i];
      field.order.resize(field.groups.size());
      std::vector<size_t> next(field.first.begin(), field.first.end() - 1);
      for (size_t g = 0; g < field.groups.size(); ++g) field.order[next[field.groups[g].slot]++] = g;
    }
  }

  // The field's text for product `slot`, its groups in a list or an object,
  // handed to `append` in pieces.
  template <class Append>
  void write(Append& append, size_t f, size_t slot) const {
    const Field& field = fields[f];
    append(kKeyed[f] ? "{" : "[");
    for (size_t at = field.first[slot]; at < field.first[slot + 1]; ++at) {
      if (at > field.first[slot]) append(",");
      const Group& group = field.groups[field.order[at]];
      append(std::string_view(field.text).substr(group.begin, group.end - group.begin));
    }
    append(kKeyed[f] ? "}" : "]");
  }
};

}  // namespace

Result<std::vector<BrandWorkspaceProductBundle>> read_product_bundles(const CommerceDb& db, BundleProducts which) {
  ZARVO_TRY_ASSIGN(auto products, covered_products(db, which));
  Slots slots = product_slots(products);
  std::vector<Bundle> bundles(products.size());
  RecordTake take{bundles};
  ZARVO_TRY_STATUS(read_children(db, which, slots, take));
  for (size_t i = 0; i < products.size(); ++i) {
    bundles[i].context_path = product_context_uri(products[i].id);
    bundles[i].product = std::move(products[i]);
  }
  return bundles;
}

Result<bool> append_product_bundles_text(const CommerceDb& db, BundleProducts which, std::vector<std::uint8_t>& out) {
  ZARVO_TRY_ASSIGN(auto products, covered_products(db, which));
  Slots slots = product_slots(products);
  TextTake take;
  ZARVO_TRY_STATUS(read_children(db, which, slots, take));
  take.finish(products.size());
  if (take.needs_tree) return false;

  // Each product's members in the value form's order.
  static constexpr auto order = value_text_detail::sorted_field_order<Bundle>();
  static constexpr auto keys = value_text_detail::declared_keys<Bundle>();
  static_assert(value_text_detail::keys_plain<Bundle>() && value_text_detail::keys_distinct<Bundle>());
  size_t size = 2;
  for (const auto& field : take.fields) size += field.text.size();
  out.reserve(out.size() + size + products.size() * 512);
  std::string part;
  auto append = [&](std::string_view text) { out.insert(out.end(), text.begin(), text.end()); };
  out.push_back('[');
  for (size_t i = 0; i < products.size(); ++i) {
    part.clear();
    if (i > 0) part.push_back(',');
    part.push_back('{');
    for (size_t n = 0; n < order.size(); ++n) {
      const size_t f = order[n];
      if (n > 0) part.push_back(',');
      part.push_back('"');
      part.append(keys[f]);
      part.append("\":", 2);
      if (f == kProductField) {
        write_value_text(part, products[i]);
      } else if (f == kContextPathField) {
        write_value_text(part, product_context_uri(products[i].id));
      } else {
        append(part);
        part.clear();
        take.write(append, f, i);
      }
    }
    part.push_back('}');
    append(part);
  }
  out.push_back(']');
  return true;
}

}  // namespace zarvo

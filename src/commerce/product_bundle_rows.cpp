// Reading the rows under many products at once, into records or into text.
#include "commerce/product_bundle_rows.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <memory>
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

void read_capture_document_row(const SqliteStatement& row, BrandWorkspaceProductCaptureDocument& document) {
  row.lenient_text_into(0, document.id);
  row.lenient_text_into(1, document.product_id);
  std::optional<std::string>* texts[] = {&document.listing_id, &document.summary_path, &document.snapshot_path,
                                         &document.snapshot_hash};
  int column = 2;
  for (auto* text : texts) row.lenient_optional_text_into(column++, *text);
  row.lenient_text_into(6, document.created_at);
  row.lenient_text_into(7, document.updated_at);
}

// One key of a bundle's order: a text member compared byte by byte (as
// SQLite compares text columns), ascending or descending.
template <class T>
struct OrderKey {
  std::string T::*member;
  bool descending;
};
template <class T>
constexpr OrderKey<T> asc(std::string T::*member) {
  return {member, false};
}
template <class T>
constexpr OrderKey<T> desc(std::string T::*member) {
  return {member, true};
}

// The order of each kind of row within its product; a map's rows start with
// their owner. Every order ends with the row's id, so no two rows tie.
using Sku = BrandWorkspaceSku;
using Page = BrandWorkspaceProductDetailPage;
using Group = BrandWorkspaceProductAssetGroup;
using Listing = BrandWorkspaceProductListing;
using Review = BrandWorkspaceProductReview;
using Document = BrandWorkspaceProductCaptureDocument;
using Ref = BrandWorkspaceAssetRef;
constexpr auto row_order(const Sku*) { return std::array{desc(&Sku::updated_at), asc(&Sku::name), asc(&Sku::id)}; }
constexpr auto row_order(const Page*) {
  return std::array{asc(&Page::platform), asc(&Page::market), asc(&Page::locale), desc(&Page::updated_at),
                    asc(&Page::id)};
}
constexpr auto row_order(const Group*) {
  return std::array{asc(&Group::content_type), asc(&Group::platform),    asc(&Group::market),
                    asc(&Group::locale),       desc(&Group::updated_at), asc(&Group::id)};
}
constexpr auto row_order(const Listing*) {
  return std::array{desc(&Listing::updated_at), asc(&Listing::platform), asc(&Listing::id)};
}
constexpr auto row_order(const Document*) { return std::array{desc(&Document::updated_at), asc(&Document::id)}; }
constexpr auto row_order(const Review*) {
  return std::array{asc(&Review::listing_id), desc(&Review::updated_at), asc(&Review::id)};
}
constexpr auto row_order(const Ref*) { return std::array{asc(&Ref::owner_id), desc(&Ref::created_at), asc(&Ref::id)}; }

template <class T>
constexpr auto kOrder = row_order(static_cast<const T*>(nullptr));

// Whether `a` comes before `b`, key by key.
template <class T, class KeyOf>
bool ordered_before(const KeyOf& key_of, const auto& a, const auto& b) {
  for (size_t k = 0; k < kOrder<T>.size(); ++k) {
    const int c = key_of(a, k).compare(key_of(b, k));
    if (c != 0) return kOrder<T>[k].descending ? c > 0 : c < 0;
  }
  return false;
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

std::string_view owner_of(const Ref& ref) { return ref.owner_id; }
std::string_view owner_of(const Review& review) { return review.listing_id; }

// Ids (of products, or of rows under them) and the positions of their
// products. Rows under owners mostly come in the order their owners came
// (or its reverse: products are listed newest first), so the owners beside
// the last one found are tried before a search, and the ids are sorted for
// a search only once one is needed.
class Slots {
 public:
  void add(std::string_view id, size_t slot) { ids_.emplace_back(std::string(id), slot); }
  size_t find(std::string_view id) {
    if (last_ != kNone) {
      for (size_t near : {last_, last_ + 1, last_ - 1})
        if (near < ids_.size() && ids_[near].first == id) {
          last_ = near;
          return ids_[near].second;
        }
    }
    if (sorted_.size() != ids_.size()) sort_ids();
    auto it = std::lower_bound(sorted_.begin(), sorted_.end(), id,
                               [&](size_t entry, std::string_view key) { return ids_[entry].first < key; });
    if (it == sorted_.end() || ids_[*it].first != id) return kNone;
    last_ = *it;
    return ids_[last_].second;
  }

 private:
  void sort_ids() {
    sorted_.resize(ids_.size());
    for (size_t i = 0; i < ids_.size(); ++i) sorted_[i] = i;
    std::sort(sorted_.begin(), sorted_.end(), [&](size_t a, size_t b) { return ids_[a].first < ids_[b].first; });
  }
  std::vector<std::pair<std::string, size_t>> ids_;  // as they came
  std::vector<size_t> sorted_;                       // their places, by id
  size_t last_ = kNone;
};

// Steps through the rows of `sql` (one product's id bound as ?1 when the
// read is of one product), handing each record to `handle` as an rvalue: a
// taker that keeps it moves it away, one that writes it leaves the record's
// room for the next row.
template <class T, class Handle>
Status each_row(SqliteConnection& db, const std::string& sql, BundleProducts which,
                void (*read_row)(const SqliteStatement&, T&), Handle&& handle) {
  ZARVO_TRY_ASSIGN(auto query, BorrowedStatement::borrow(db, sql));
  if (which.of == BundleProducts::Of::product) query->bind(1, which.id);
  T record;
  while (true) {
    ZARVO_TRY_ASSIGN(bool row, query->step());
    if (!row) break;
    read_row(*query, record);
    handle(std::move(record));
  }
  return {};
}

// Every table under the products, one query each (for one product, one
// query per kind of image). A brand's read takes every row of a table:
// products are the brand's, and a row of another is passed over. The rows
// come as the tables hold them; the takers put them in order.
template <class Take>
Status read_children(SqliteConnection& db, BundleProducts which, Slots& products, Take& take) {
  const bool one = which.of == BundleProducts::Of::product;
  auto rows_sql = [&](std::string_view columns, std::string_view table) {
    return "SELECT " + std::string(columns) + " FROM " + std::string(table) + (one ? " WHERE product_id = ?1" : "");
  };
  Slots skus, pages, groups, listings, reviews;
  // Each row under its product; its id noted for the rows under it.
  auto under_product = [&]<auto Member>(Slots * owners) {
    return [&, owners](auto&& record) {
      const size_t slot = products.find(record.product_id);
      if (slot == kNone) return;
      if (owners) owners->add(record.id, slot);
      take.template put<Member>(slot, std::move(record));
    };
  };
  ZARVO_TRY_STATUS(each_row(db, rows_sql(kSkuColumns, "product_skus"), which, read_sku_row,
                            under_product.template operator()<&Bundle::skus>(&skus)));
  ZARVO_TRY_STATUS(each_row(db, rows_sql(kDetailPageColumns, "product_detail_pages"), which, read_detail_page_row,
                            under_product.template operator()<&Bundle::detail_pages>(&pages)));
  ZARVO_TRY_STATUS(each_row(db, rows_sql(kAssetGroupColumns, "product_asset_groups"), which, read_asset_group_row,
                            under_product.template operator()<&Bundle::asset_groups>(&groups)));
  ZARVO_TRY_STATUS(each_row(db, rows_sql(kListingColumns, "product_listings"), which, read_product_listing_row,
                            under_product.template operator()<&Bundle::listings>(&listings)));
  ZARVO_TRY_STATUS(each_row(db, rows_sql(kCaptureDocumentColumns, "product_capture_documents"), which,
                            read_capture_document_row,
                            under_product.template operator()<&Bundle::capture_documents>(nullptr)));
  // A review belongs where its listing does.
  ZARVO_TRY_STATUS(
      each_row(db,
               "SELECT " + std::string(kReviewColumns) + " FROM product_reviews" +
                   (one ? " WHERE listing_id IN (SELECT id FROM product_listings WHERE product_id = ?1)" : ""),
               which, read_product_review_row, [&](Review&& review) {
                 const size_t slot = listings.find(review.listing_id);
                 if (slot == kNone) return;
                 reviews.add(review.id, slot);
                 take.template put<&Bundle::reviews>(slot, std::move(review));
               }));
  // Each image under the row it belongs to, by its owner's kind.
  auto image = [&](Ref&& ref) {
    auto put = [&]<auto Member>(Slots & owners) {
      const size_t slot = owners.find(ref.owner_id);
      if (slot != kNone) take.template put<Member>(slot, std::move(ref));
    };
    const std::string_view type = ref.owner_type;
    if (type == "product") put.template operator()<&Bundle::assets>(products);
    else if (type == "sku") put.template operator()<&Bundle::sku_assets>(skus);
    else if (type == "product_detail_page") put.template operator()<&Bundle::detail_page_assets>(pages);
    else if (type == "product_asset_group") put.template operator()<&Bundle::asset_group_assets>(groups);
    else if (type == "product_listing") put.template operator()<&Bundle::listing_assets>(listings);
    else if (type == "product_review") put.template operator()<&Bundle::review_assets>(reviews);
  };
  const std::string refs = "SELECT " + std::string(kRefColumns) + " FROM asset_refs";
  if (!one) return each_row(db, refs, which, read_asset_ref_row, image);
  const std::pair<std::string_view, std::string_view> kinds[] = {
      {"product", "?1"},
      {"sku", "SELECT id FROM product_skus WHERE product_id = ?1"},
      {"product_detail_page", "SELECT id FROM product_detail_pages WHERE product_id = ?1"},
      {"product_asset_group", "SELECT id FROM product_asset_groups WHERE product_id = ?1"},
      {"product_listing", "SELECT id FROM product_listings WHERE product_id = ?1"},
      {"product_review",
       "SELECT id FROM product_reviews WHERE listing_id IN (SELECT id FROM product_listings WHERE product_id = ?1)"}};
  for (const auto& [type, owners] : kinds)
    ZARVO_TRY_STATUS(
        each_row(db,
                 refs + " WHERE owner_type = '" + std::string(type) + "' AND owner_id IN (" + std::string(owners) + ")",
                 which, read_asset_ref_row, image));
  return {};
}

// Hands each product the read covers to `handle`, in the brand's order, as
// an rvalue (as `each_row` hands its rows).
template <class Handle>
Status each_covered_product(SqliteConnection& db, BundleProducts which, Handle&& handle) {
  const std::string sql =
      "SELECT " + std::string(kProductColumns) + " FROM product_records WHERE " +
      (which.of == BundleProducts::Of::brand ? "brand_id = ?1 ORDER BY updated_at DESC, name ASC" : "id = ?1");
  ZARVO_TRY_ASSIGN(auto query, BorrowedStatement::borrow(db, sql));
  query->bind(1, which.id);
  BrandWorkspaceProduct product;
  while (true) {
    ZARVO_TRY_ASSIGN(bool row, query->step());
    if (!row) break;
    read_product_row(*query, product);
    handle(std::move(product));
  }
  return {};
}

Result<std::vector<BrandWorkspaceProduct>> covered_products(SqliteConnection& db, BundleProducts which) {
  std::vector<BrandWorkspaceProduct> products;
  ZARVO_TRY_STATUS(each_covered_product(db, which, [&](BrandWorkspaceProduct&& product) {
    products.push_back(std::move(product));
  }));
  return products;
}

Slots product_slots(const std::vector<BrandWorkspaceProduct>& products) {
  Slots slots;
  for (size_t i = 0; i < products.size(); ++i) slots.add(products[i].id, i);
  return slots;
}

template <class T>
void sort_rows(std::vector<T>& rows) {
  auto key_of = [](const T& row, size_t k) -> std::string_view { return row.*(kOrder<T>[k].member); };
  std::sort(rows.begin(), rows.end(), [&](const T& a, const T& b) { return ordered_before<T>(key_of, a, b); });
}

// Rows into the bundles' records, each list then put in order.
struct RecordTake {
  std::vector<Bundle>& bundles;

  template <auto Member, class T>
  void put(size_t slot, T record) {
    auto& value = bundles[slot].*Member;
    if constexpr (kKeyed[bundle_field<Member>()]) {
      std::string_view owner = owner_of(record);
      auto at = !value.empty() && std::prev(value.end())->first == owner ? std::prev(value.end())
                                                                         : value.try_emplace(std::string(owner)).first;
      at->second.push_back(std::move(record));
    } else {
      value.push_back(std::move(record));
    }
  }

  void finish() {
    for (Bundle& bundle : bundles)
      std::apply(
          [&](const auto&... f) {
            auto one = [&](const auto& field) {
              using V = typename std::decay_t<decltype(field)>::Type;
              if constexpr (value_text_detail::IsMap<V>::value) {
                for (auto& [owner, rows] : bundle.*(field.member)) sort_rows(rows);
              } else if constexpr (IsVector<V>::value) {
                sort_rows(bundle.*(field.member));
              }
            };
            (one(f), ...);
          },
          Bundle::record_fields());
  }
};

// Text kept in blocks that never move, so what is put there stays where it
// was put however much follows (a growing string would copy it all again at
// each doubling).
class TextBlocks {
 public:
  struct Placed {
    size_t block;
    std::string_view text;
  };
  Placed put(std::string_view text) {
    if (blocks_.empty() || room_ < text.size()) open(text.size());
    char* at = blocks_.back().get() + (size_ - room_);
    std::memcpy(at, text.data(), text.size());
    room_ -= text.size();
    return {blocks_.size() - 1, {at, text.size()}};
  }

 private:
  static constexpr size_t kFirstBlock = size_t{64} << 10;
  static constexpr size_t kLargestBlock = size_t{4} << 20;
  void open(size_t need) {
    size_ = std::max(need, std::min(kLargestBlock, kFirstBlock << std::min<size_t>(blocks_.size(), 6)));
    blocks_.push_back(std::make_unique_for_overwrite<char[]>(size_));
    room_ = size_;
  }
  std::vector<std::unique_ptr<char[]>> blocks_;
  size_t size_ = 0, room_ = 0;
};

// Rows into text, one text per field of the bundle: each row written as it
// comes, with its product and the bytes of its order keys; each product's
// rows are then sorted by those keys, and a map's grouped by owner.
struct TextTake {
  struct Row {
    size_t slot, block, keys;
    std::string_view text;
  };
  struct Field {
    TextBlocks text;
    size_t bytes = 0;  // of the rows' texts, a comma after each
    std::vector<Row> rows;
    TextBlocks key_bytes;
    std::vector<std::string_view> keys;  // each row's keys, from the row's `keys` on
    // The rows by product, in order: those of product i are
    // order[first[i]] .. order[first[i + 1]].
    std::vector<size_t> first, order;
  };
  std::array<Field, kFields> fields;
  // Each row is written here, then put in its field's blocks.
  std::string row_text;
  // An owner id is the writer's member-order key: the text is then written
  // from the tree.
  bool needs_tree = false;

  template <auto Member, class T>
  void put(size_t slot, const T& record) {
    Field& field = fields[bundle_field<Member>()];
    if constexpr (kKeyed[bundle_field<Member>()])
      if (owner_of(record) == kMemberOrderKey) needs_tree = true;
    row_text.clear();
    write_value_text(row_text, record);
    // Each row is followed by a comma, so rows that come in their order are
    // copied together.
    row_text.push_back(',');
    const TextBlocks::Placed placed = field.text.put(row_text);
    field.bytes += row_text.size();
    field.rows.push_back({slot, placed.block, field.keys.size(), placed.text.substr(0, row_text.size() - 1)});
    for (const OrderKey<T>& key : kOrder<T>) field.keys.push_back(field.key_bytes.put(record.*(key.member)).text);
  }

  std::string_view key(const Field& field, size_t row, size_t k) const { return field.keys[field.rows[row].keys + k]; }

  template <class T>
  void sort_field(size_t f, size_t products) {
    Field& field = fields[f];
    field.first.assign(products + 1, 0);
    for (const Row& row : field.rows) ++field.first[row.slot + 1];
    for (size_t i = 0; i < products; ++i) field.first[i + 1] += field.first[i];
    field.order.resize(field.rows.size());
    std::vector<size_t> next(field.first.begin(), field.first.end() - 1);
    for (size_t r = 0; r < field.rows.size(); ++r) field.order[next[field.rows[r].slot]++] = r;
    auto key_of = [&](size_t row, size_t k) { return key(field, row, k); };
    for (size_t i = 0; i < products; ++i)
      std::sort(field.order.begin() + static_cast<std::ptrdiff_t>(field.first[i]),
                field.order.begin() + static_cast<std::ptrdiff_t>(field.first[i + 1]),
                [&](size_t a, size_t b) { return ordered_before<T>(key_of, a, b); });
  }

  void finish(size_t products) {
    std::apply(
        [&](const auto&... f) {
          size_t at = 0;
          auto one = [&](const auto& field) {
            using V = typename std::decay_t<decltype(field)>::Type;
            if constexpr (value_text_detail::IsMap<V>::value)
              sort_field<typename V::mapped_type::value_type>(at, products);
            else if constexpr (IsVector<V>::value) sort_field<typename V::value_type>(at, products);
            ++at;
          };
          (one(f), ...);
        },
        Bundle::record_fields());
  }

  // The field's text for product `slot`, its rows in a list or grouped by
  // owner in an object, handed to `append` in pieces: rows that follow each
  // other in a block as they came (with the comma between them) go as one.
  template <class Append>
  void write(Append& append, size_t f, size_t slot) const {
    const Field& field = fields[f];
    const size_t from = field.first[slot], to = field.first[slot + 1];
    std::string owner_text;
    const Row* run_first = nullptr;
    const char* run_end = nullptr;
    auto start = [&](const Row& row) {
      run_first = &row;
      run_end = row.text.data() + row.text.size();
    };
    auto flush = [&] {
      if (run_first) append(std::string_view(run_first->text.data(), run_end - run_first->text.data()));
      run_first = nullptr;
    };
    append(kKeyed[f] ? "{" : "[");
    for (size_t at = from; at < to; ++at) {
      const Row& row = field.rows[field.order[at]];
      if (kKeyed[f]) {
        // A map's rows sort by owner first.
        const std::string_view owner = key(field, field.order[at], 0);
        if (at == from || owner != key(field, field.order[at - 1], 0)) {
          flush();
          owner_text.clear();
          if (at > from) owner_text += "],";
          write_json_string(owner_text, owner);
          owner_text += ":[";
          append(owner_text);
          start(row);
          continue;
        }
      } else if (at == from) {
        start(row);
        continue;
      }
      if (row.block == run_first->block && row.text.data() == run_end + 1) {
        run_end = row.text.data() + row.text.size();
      } else {
        flush();
        append(",");
        start(row);
      }
    }
    flush();
    if (kKeyed[f] && to > from) append("]");
    append(kKeyed[f] ? "}" : "]");
  }
};

}  // namespace

Result<std::vector<BrandWorkspaceProductBundle>> read_product_bundles(SqliteConnection& db, BundleProducts which) {
  ZARVO_TRY_ASSIGN(auto products, covered_products(db, which));
  Slots slots = product_slots(products);
  std::vector<Bundle> bundles(products.size());
  if (products.empty()) return bundles;
  RecordTake take{bundles};
  ZARVO_TRY_STATUS(read_children(db, which, slots, take));
  take.finish();
  for (size_t i = 0; i < products.size(); ++i) {
    bundles[i].context_path = product_context_uri(products[i].id);
    bundles[i].product = std::move(products[i]);
  }
  return bundles;
}

Result<bool> append_product_bundles_text(SqliteConnection& db, BundleProducts which, std::vector<std::uint8_t>& out,
                                         std::span<std::vector<std::uint8_t>* const> copies) {
  // Each product's record and context path are written as it is read (the
  // rest of its bundle follows its rows), so the whole text's size is known
  // before any of it is placed.
  Slots slots;
  size_t product_count = 0;
  std::string own;
  std::vector<size_t> own_at{0};
  ZARVO_TRY_STATUS(each_covered_product(db, which, [&](const BrandWorkspaceProduct& product) {
    slots.add(product.id, product_count++);
    write_value_text(own, product);
    own_at.push_back(own.size());
    write_value_text(own, product_context_uri(product.id));
    own_at.push_back(own.size());
  }));
  TextTake take;
  ZARVO_TRY_STATUS(read_children(db, which, slots, take));
  if (take.needs_tree) return false;
  take.finish(product_count);

  // Each product's members in the value form's order.
  static constexpr auto order = value_text_detail::sorted_field_order<Bundle>();
  static constexpr auto keys = value_text_detail::declared_keys<Bundle>();
  static_assert(value_text_detail::keys_plain<Bundle>() && value_text_detail::keys_distinct<Bundle>());
  // A product's braces and comma, and each member's key, quotes, colon,
  // comma and brackets.
  static constexpr size_t kMemberBytes = [] {
    size_t bytes = 3;
    for (std::string_view key : keys) bytes += key.size() + 6;
    return bytes;
  }();
  size_t size = 2 + own.size() + product_count * kMemberBytes;
  for (size_t f = 0; f < kFields; ++f) {
    const TextTake::Field& field = take.fields[f];
    // Rows are each followed by a comma in the text; a map's owners are
    // written once per owner at most, quoted and bracketed.
    size += field.bytes;
    if (kKeyed[f])
      for (const TextTake::Row& row : field.rows) size += field.keys[row.keys].size() + 6;
  }
  out.reserve(out.size() + size);
  for (std::vector<std::uint8_t>* copy : copies) copy->reserve(copy->size() + size);
  // Each product's text is put together in one buffer, which stays in the
  // cache, and then placed in the answer and its copies in one piece each.
  std::string product;
  auto append = [&](std::string_view text) { product.append(text); };
  auto place = [&](std::string_view text) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    out.insert(out.end(), bytes, bytes + text.size());
    for (std::vector<std::uint8_t>* copy : copies) copy->insert(copy->end(), bytes, bytes + text.size());
  };
  const std::string_view own_text = own;
  place("[");
  for (size_t i = 0; i < product_count; ++i) {
    product.clear();
    if (i > 0) product.push_back(',');
    product.push_back('{');
    for (size_t n = 0; n < order.size(); ++n) {
      const size_t f = order[n];
      if (n > 0) product.push_back(',');
      product.push_back('"');
      product.append(keys[f]);
      product.append("\":", 2);
      if (f == kProductField || f == kContextPathField) {
        const size_t at = 2 * i + (f == kProductField ? 0 : 1);
        product.append(own_text.substr(own_at[at], own_at[at + 1] - own_at[at]));
      } else {
        take.write(append, f, i);
      }
    }
    product.push_back('}');
    place(product);
  }
  place("]");
  return true;
}

}  // namespace zarvo

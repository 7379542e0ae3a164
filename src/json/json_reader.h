// JsonReader: a forward pull reader over JSON text for the record readers.
// It reads one token at a time so a record is built straight into its typed
// form, keeps the nesting budget of 128 open arrays and objects, and makes
// error texts that end with " at line L column C".
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"
#include "json/json_write.h"

namespace zarvo {

// The JSON kind of the next value, judged from its first byte.
enum class JsonPeek { End, Null, True, False, Number, String, Array, Object, Invalid };

// A number as read from text: integers stay integers while they fit.
struct JsonNumber {
  enum class Kind { Signed, Unsigned, Float } kind = Kind::Signed;
  int64_t i = 0;
  uint64_t u = 0;
  double f = 0;
};

class JsonReader {
 public:
  static constexpr int kDepthBudget = 128;

  explicit JsonReader(std::string_view text) : text_(text) {}

  // Skips the four JSON whitespace bytes.
  void skip_ws();
  // The next non-whitespace byte (whitespace is skipped), or -1 at the end.
  int peek();
  JsonPeek peek_kind();
  bool at_end() { return peek() < 0; }
  void advance() { ++pos_; }
  size_t position() const { return pos_; }
  // The whole text, and a move to a position in it that a copy of this
  // reader reached (so a reader can read pieces of a list on copies).
  std::string_view text() const { return text_; }
  void seek(size_t pos) { pos_ = pos; }
  // Units of the nesting budget still free.
  int remaining_depth() const { return remaining_depth_; }

  // One unit of the nesting budget; fails with "recursion limit exceeded".
  Status enter();
  void leave() { ++remaining_depth_; }

  // Reads a string value (the next byte must be '"').
  Result<std::string> read_string();
  // The same into `out` (emptied first), which keeps its capacity.
  Status read_string_into(std::string& out);
  // Reads a number value.
  Result<JsonNumber> read_number();
  // Reads the literal null/true/false.
  Status read_literal(std::string_view word);
  // Reads any value into a free JSON value; objects keep their last duplicate
  // key and sort their keys. Counts against the budget.
  Result<Json> read_value();
  // Skips one well-formed value of any depth without using the budget.
  Status skip_value();

  // Object iteration, after the opening '{' was consumed. `first` is true
  // before the first key. Returns false at the closing '}' (not consumed).
  Result<bool> next_key(bool first, std::string& key);
  // The same with the key left in the text where it holds no escape (`key`
  // then views the text), else decoded into `scratch`.
  Result<bool> next_key_view(bool first, std::string_view& key, std::string& scratch);
  // After a key: skips whitespace and consumes ':'.
  Status expect_colon();
  // Array iteration, after '[' was consumed. Returns false at ']' (not consumed).
  Result<bool> next_element(bool first);
  // Consumes the closing ']' of an array whose reader stopped taking elements:
  // "trailing comma" / "trailing characters" when elements remain.
  Status end_array();
  // Consumes the closing '}'.
  Status end_object();
  // After the top-level value: only whitespace may follow.
  Status expect_end();

  // An error at the last consumed byte / at the next byte, with its position.
  Error error(std::string_view message) const;
  Error peek_error(std::string_view message) const;
  // "invalid type: <description of the next value>, expected <expected>": the
  // value is read over first so that its description can name it.
  Error invalid_type(std::string_view expected);
  // Describes a number the way the invalid-type and invalid-value texts do.
  static std::string describe_number(const JsonNumber& n);

 private:
  Error error_at(size_t pos, std::string_view message) const;
  Status skip_string();
  Status parse_string_into(std::string* out);
  Status skip_number();

  std::string_view text_;
  size_t pos_ = 0;
  int remaining_depth_ = kDepthBudget;
};

// Where a long list of objects laid out one per indented block (as the
// writers lay out a stored list) may be cut into about `max_pieces` pieces
// of at least `min_piece_bytes`: the positions of commas between two of its
// elements, ascending; none for a short list or another layout.
// `list_start` is the position just after the list's '['. Only a guess from
// the layout: a reader that uses a cut checks that the elements before it
// end exactly there.
std::vector<size_t> json_list_piece_cuts(std::string_view text, size_t list_start, size_t min_piece_bytes,
                                         size_t max_pieces);

// Describes a parsed value for invalid-type texts: null, boolean `true`,
// integer `5`, floating point `1.5`, string "x", sequence, map.
std::string describe_json_value(const Json& value);

}  // namespace zarvo

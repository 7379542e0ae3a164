// A text held as pieces of other texts in a balanced tree ordered by
// position, so a stretch is replaced in time that grows with the log of the
// pieces rather than with the text: the start's replay applies every journal
// record to it and turns it into one string once, instead of copying the
// whole store text once per record.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zarvo {

class TextPieceTree {
 public:
  // The pieces are views: what they point into outlives the tree.
  explicit TextPieceTree(std::string_view text);

  size_t size() const;
  // `removed` bytes at `at` give way to `added` (at + removed <= size()).
  void replace(size_t at, size_t removed, std::string_view added);
  std::string text() const;

 private:
  struct Node {
    std::string_view piece;
    size_t length = 0;  // of the piece and every piece below it
    uint32_t priority = 0;
    int32_t left = -1, right = -1;
  };
  int32_t make(std::string_view piece);
  size_t length_of(int32_t node) const { return node < 0 ? 0 : nodes_[node].length; }
  void update(int32_t node);
  // The first `at` bytes of `node` and the rest.
  void split(int32_t node, size_t at, int32_t& left, int32_t& right);
  int32_t merge(int32_t left, int32_t right);

  std::vector<Node> nodes_;
  int32_t root_ = -1;
  uint64_t seed_ = 0x9e3779b97f4a7c15ull;
};

}  // namespace zarvo

// The piece tree: a treap over the pieces, keyed by position.
#include "app_state/store_text_pieces_tree.h"

namespace zarvo {

TextPieceTree::TextPieceTree(std::string_view text) {
  if (!text.empty()) root_ = make(text);
}

int32_t TextPieceTree::make(std::string_view piece) {
  seed_ ^= seed_ << 13;
  seed_ ^= seed_ >> 7;
  seed_ ^= seed_ << 17;
  nodes_.push_back(Node{piece, piece.size(), static_cast<uint32_t>(seed_ >> 32), -1, -1});
  return static_cast<int32_t>(nodes_.size() - 1);
}

size_t TextPieceTree::size() const { return length_of(root_); }

void TextPieceTree::update(int32_t node) {
  Node& n = nodes_[node];
  n.length = n.piece.size() + length_of(n.left) + length_of(n.right);
}

void TextPieceTree::split(int32_t node, size_t at, int32_t& left, int32_t& right) {
  if (node < 0) {
    left = right = -1;
    return;
  }
  const size_t before = length_of(nodes_[node].left);
  const size_t piece = nodes_[node].piece.size();
  if (at <= before) {
    int32_t inner_left = -1, inner_right = -1;
    split(nodes_[node].left, at, inner_left, inner_right);
    nodes_[node].left = inner_right;
    update(node);
    left = inner_left;
    right = node;
  } else if (at >= before + piece) {
    int32_t inner_left = -1, inner_right = -1;
    split(nodes_[node].right, at - before - piece, inner_left, inner_right);
    nodes_[node].right = inner_left;
    update(node);
    left = node;
    right = inner_right;
  } else {
    // Inside this node's piece: its tail becomes a node of its own at the
    // top of the right side (of the node's priority, which is above all of
    // that side's).
    const size_t cut = at - before;
    const std::string_view whole = nodes_[node].piece;
    const int32_t tail = make(whole.substr(cut));
    nodes_[tail].priority = nodes_[node].priority;
    nodes_[tail].right = nodes_[node].right;
    update(tail);
    nodes_[node].piece = whole.substr(0, cut);
    nodes_[node].right = -1;
    update(node);
    left = node;
    right = tail;
  }
}

int32_t TextPieceTree::merge(int32_t left, int32_t right) {
  if (left < 0) return right;
  if (right < 0) return left;
  if (nodes_[left].priority > nodes_[right].priority) {
    nodes_[left].right = merge(nodes_[left].right, right);
    update(left);
    return left;
  }
  nodes_[right].left = merge(left, nodes_[right].left);
  update(right);
  return right;
}

void TextPieceTree::replace(size_t at, size_t removed, std::string_view added) {
  int32_t front = -1, rest = -1, gone = -1, back = -1;
  split(root_, at, front, rest);
  split(rest, removed, gone, back);
  if (!added.empty()) front = merge(front, make(added));
  root_ = merge(front, back);
}

std::string TextPieceTree::text() const {
  std::string out;
  out.reserve(size());
  // In order, without recursion.
  std::vector<int32_t> path;
  int32_t node = root_;
  while (node >= 0 || !path.empty()) {
    while (node >= 0) {
      path.push_back(node);
      node = nodes_[node].left;
    }
    node = path.back();
    path.pop_back();
    out.append(nodes_[node].piece);
    node = nodes_[node].right;
  }
  return out;
}

}  // namespace zarvo

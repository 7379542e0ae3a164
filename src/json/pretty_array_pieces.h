// A pretty JSON array written as pieces over its elements' texts: a writer
// that keeps each element's text (a long index or catalog) writes the array
// from these pieces without building its whole text.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace zarvo {

// The separators of a pretty array that starts at `depth`: the pieces
// `first`, element, `between`, element, ..., `last` (or "[]" alone for no
// element) are the array's pretty text (write_json_pretty) when each
// element's text is its pretty text at depth + 1.
struct PrettyArrayLayout {
  explicit PrettyArrayLayout(int depth) : first("["), between(",") {
    const std::string indent(static_cast<size_t>(depth + 1) * 2, ' ');
    first += "\n" + indent;
    between += "\n" + indent;
    last = "\n" + std::string(static_cast<size_t>(depth) * 2, ' ') + "]";
  }
  std::string first;
  std::string between;
  std::string last;
};

// Appends the array's pieces; `text_of` gives the text of each of
// `elements`. The pieces point into `layout` and the texts, which must
// outlive them.
template <class Elements, class TextOf>
void append_pretty_array_pieces(std::vector<std::string_view>& pieces, const PrettyArrayLayout& layout,
                                Elements& elements, TextOf&& text_of) {
  if (elements.empty()) {
    pieces.push_back("[]");
    return;
  }
  pieces.reserve(pieces.size() + elements.size() * 2 + 1);
  bool first = true;
  for (auto& element : elements) {
    pieces.push_back(first ? std::string_view(layout.first) : std::string_view(layout.between));
    pieces.push_back(text_of(element));
    first = false;
  }
  pieces.push_back(layout.last);
}

}  // namespace zarvo

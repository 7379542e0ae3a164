// A list whose elements each live in a box of their own: the list holds the
// boxes in order, so an element inserted, erased or moved within the list
// moves only the pointers after it, never the elements. It reads and
// changes as a std::vector of its elements does (positions, iterators to
// the elements, push_back, insert, erase); a copy copies the elements.
// For long lists of large records that change their order one element at a
// time.
#pragma once

#include <algorithm>
#include <cstddef>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <utility>
#include <vector>

namespace zarvo {

// The element at `from` goes to `to` (its position once moved), the
// elements between shifted by one: each of them moved once, where a rotate
// swaps them (three moves each). Both positions within the list.
template <class T>
void move_list_element(std::vector<T>& list, size_t from, size_t to) {
  if (from == to) return;
  const auto at = [&](size_t k) { return list.begin() + static_cast<std::ptrdiff_t>(k); };
  T moved = std::move(list[from]);
  if (from < to) std::move(at(from + 1), at(to + 1), at(from));
  else std::move_backward(at(to), at(from), at(from + 1));
  list[to] = std::move(moved);
}

template <class T>
class BoxedList {
  using Boxes = std::vector<std::unique_ptr<T>>;

  template <class Element, class Base>
  class Iter {
   public:
    using iterator_category = std::random_access_iterator_tag;
    using iterator_concept = std::random_access_iterator_tag;
    using value_type = T;
    using difference_type = std::ptrdiff_t;
    using pointer = Element*;
    using reference = Element&;

    Iter() = default;
    explicit Iter(Base at) : at_(at) {}
    // An iterator converts to the const one.
    template <class E, class B>
    requires(std::is_const_v<Element> && !std::is_const_v<E>) Iter(const Iter<E, B>& other) : at_(other.base()) {}

    reference operator*() const { return **at_; }
    pointer operator->() const { return at_->get(); }
    reference operator[](difference_type n) const { return *at_[n]; }
    Iter& operator++() {
      ++at_;
      return *this;
    }
    Iter operator++(int) {
      Iter was = *this;
      ++at_;
      return was;
    }
    Iter& operator--() {
      --at_;
      return *this;
    }
    Iter operator--(int) {
      Iter was = *this;
      --at_;
      return was;
    }
    Iter& operator+=(difference_type n) {
      at_ += n;
      return *this;
    }
    Iter& operator-=(difference_type n) {
      at_ -= n;
      return *this;
    }
    friend Iter operator+(Iter it, difference_type n) { return it += n; }
    friend Iter operator+(difference_type n, Iter it) { return it += n; }
    friend Iter operator-(Iter it, difference_type n) { return it -= n; }
    friend difference_type operator-(const Iter& a, const Iter& b) { return a.at_ - b.at_; }
    friend bool operator==(const Iter& a, const Iter& b) { return a.at_ == b.at_; }
    friend auto operator<=>(const Iter& a, const Iter& b) { return a.at_ <=> b.at_; }
    Base base() const { return at_; }

   private:
    Base at_{};
  };

 public:
  using value_type = T;
  using size_type = size_t;
  using difference_type = std::ptrdiff_t;
  using reference = T&;
  using const_reference = const T&;
  using iterator = Iter<T, typename Boxes::iterator>;
  using const_iterator = Iter<const T, typename Boxes::const_iterator>;

  BoxedList() = default;
  BoxedList(std::initializer_list<T> elements) {
    boxes_.reserve(elements.size());
    for (const T& element : elements) push_back(element);
  }
  BoxedList(std::vector<T>&& elements) {  // NOLINT: a vector reads as the list
    boxes_.reserve(elements.size());
    for (T& element : elements) push_back(std::move(element));
  }
  BoxedList(const std::vector<T>& elements) {  // NOLINT
    boxes_.reserve(elements.size());
    for (const T& element : elements) push_back(element);
  }
  template <std::input_iterator It>
  BoxedList(It first, It last) {
    for (; first != last; ++first) push_back(*first);
  }
  BoxedList(const BoxedList& other) {
    boxes_.reserve(other.size());
    for (const T& element : other) push_back(element);
  }
  BoxedList(BoxedList&&) noexcept = default;
  BoxedList& operator=(const BoxedList& other) {
    if (this != &other) *this = BoxedList(other);
    return *this;
  }
  BoxedList& operator=(BoxedList&&) noexcept = default;
  BoxedList& operator=(std::vector<T>&& elements) { return *this = BoxedList(std::move(elements)); }
  BoxedList& operator=(std::initializer_list<T> elements) { return *this = BoxedList(elements); }

  size_t size() const { return boxes_.size(); }
  bool empty() const { return boxes_.empty(); }
  void reserve(size_t n) { boxes_.reserve(n); }
  void clear() { boxes_.clear(); }
  // Tells the list apart from another, and from itself once its boxes
  // were laid out anew (a reserve or a growth); not a way to the elements.
  const void* data() const { return boxes_.data(); }

  T& operator[](size_t i) { return *boxes_[i]; }
  const T& operator[](size_t i) const { return *boxes_[i]; }
  T& at(size_t i) { return *boxes_.at(i); }
  const T& at(size_t i) const { return *boxes_.at(i); }
  T& front() { return *boxes_.front(); }
  const T& front() const { return *boxes_.front(); }
  T& back() { return *boxes_.back(); }
  const T& back() const { return *boxes_.back(); }

  iterator begin() { return iterator(boxes_.begin()); }
  iterator end() { return iterator(boxes_.end()); }
  const_iterator begin() const { return const_iterator(boxes_.begin()); }
  const_iterator end() const { return const_iterator(boxes_.end()); }
  const_iterator cbegin() const { return begin(); }
  const_iterator cend() const { return end(); }

  void push_back(T element) { boxes_.push_back(std::make_unique<T>(std::move(element))); }
  template <class... Args>
  T& emplace_back(Args&&... args) {
    return *boxes_.emplace_back(std::make_unique<T>(std::forward<Args>(args)...));
  }
  void pop_back() { boxes_.pop_back(); }
  iterator insert(const_iterator at, T element) {
    return iterator(boxes_.insert(at.base(), std::make_unique<T>(std::move(element))));
  }
  template <std::input_iterator It>
  iterator insert(const_iterator at, It first, It last) {
    std::vector<std::unique_ptr<T>> boxes;
    for (; first != last; ++first) boxes.push_back(std::make_unique<T>(*first));
    return iterator(
        boxes_.insert(at.base(), std::make_move_iterator(boxes.begin()), std::make_move_iterator(boxes.end())));
  }
  iterator erase(const_iterator at) { return iterator(boxes_.erase(at.base())); }
  iterator erase(const_iterator first, const_iterator last) {
    return iterator(boxes_.erase(first.base(), last.base()));
  }
  void resize(size_t n) {
    if (n < boxes_.size()) {
      boxes_.resize(n);
      return;
    }
    boxes_.reserve(n);
    while (boxes_.size() < n) boxes_.push_back(std::make_unique<T>());
  }

  // The element at `from` goes to `to` (its position once moved); those
  // between shift by one. Only pointers move.
  void move_element(size_t from, size_t to) { move_list_element(boxes_, from, to); }

  // Erases the elements `pred` holds for; answers how many.
  template <class Pred>
  size_t erase_where(Pred pred) {
    const auto kept = std::remove_if(boxes_.begin(), boxes_.end(),
                                     [&](const std::unique_ptr<T>& box) { return pred(std::as_const(*box)); });
    const auto erased = static_cast<size_t>(boxes_.end() - kept);
    boxes_.erase(kept, boxes_.end());
    return erased;
  }

  friend bool operator==(const BoxedList& a, const BoxedList& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
      if (!(a[i] == b[i])) return false;
    return true;
  }

 private:
  Boxes boxes_;
};

// Erases the elements `pred` holds for, as std::erase_if does for a vector.
template <class T, class Pred>
size_t erase_if(BoxedList<T>& list, Pred pred) {
  return list.erase_where(pred);
}

template <class T>
void move_list_element(BoxedList<T>& list, size_t from, size_t to) {
  list.move_element(from, to);
}

}  // namespace zarvo

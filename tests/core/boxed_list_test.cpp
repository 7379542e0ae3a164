// A boxed list against a vector of the same records: the same changes give
// the same elements in the same order and the same texts, its elements stay
// where they are in memory, and a copy is a copy.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/boxed_list.h"
#include "records/record.h"

namespace zarvo {
namespace {

struct Note {
  std::string id;
  std::optional<std::string> title;
  int64_t rank = 0;

  bool operator==(const Note&) const = default;

  static constexpr std::string_view record_name = "Note";
  template <class Self = Note>
  static constexpr auto record_fields() {
    using R = Self;
    return std::tuple{field("id", &R::id), field("title", &R::title), field("rank", &R::rank)};
  }
};

Note note(int i) {
  return Note{"note-" + std::to_string(i),
              i % 2 ? std::optional<std::string>("第 " + std::to_string(i) + " 条") : std::nullopt, i};
}

std::vector<Note> notes(int n) {
  std::vector<Note> out;
  for (int i = 0; i < n; ++i) out.push_back(note(i));
  return out;
}

std::vector<Note> as_vector(const BoxedList<Note>& list) { return std::vector<Note>(list.begin(), list.end()); }

template <class List>
void move_one(List& list, size_t from, size_t to) {
  if constexpr (std::is_same_v<List, BoxedList<Note>>) {
    list.move_element(from, to);
  } else {
    Note moved = list[from];
    list.erase(list.begin() + static_cast<std::ptrdiff_t>(from));
    list.insert(list.begin() + static_cast<std::ptrdiff_t>(to), moved);
  }
}

TEST(BoxedList, ChangesLeaveTheElementsAVectorWouldHold) {
  auto both = [](auto change) {
    return std::pair{std::function<void(BoxedList<Note>&)>(change), std::function<void(std::vector<Note>&)>(change)};
  };
  const std::vector<
      std::pair<const char*, std::pair<std::function<void(BoxedList<Note>&)>, std::function<void(std::vector<Note>&)>>>>
      cases = {
          {"middle to front", both([](auto& l) { move_one(l, 5, 0); })},
          {"front to back", both([](auto& l) { move_one(l, 0, l.size() - 1); })},
          {"back to front", both([](auto& l) { move_one(l, l.size() - 1, 0); })},
          {"to the next place", both([](auto& l) { move_one(l, 3, 4); })},
          {"in place", both([](auto& l) { move_one(l, 2, 2); })},
          {"insert and erase", both([](auto& l) {
             l.insert(l.begin() + 2, note(100));
             l.erase(l.begin() + 7);
             l.erase(l.begin(), l.begin() + 2);
           })},
          {"push, emplace, pop", both([](auto& l) {
             l.push_back(note(200));
             l.emplace_back(Note{"note-x", std::nullopt, -1});
             l.pop_back();
           })},
          {"erase where", both([](auto& l) { erase_if(l, [](const Note& n) { return n.rank % 3 == 0; }); })},
          {"erase all", both([](auto& l) { erase_if(l, [](const Note&) { return true; }); })},
          {"range insert", both([](auto& l) {
             const std::vector<Note> more = {note(300), note(301)};
             l.insert(l.begin() + 1, more.begin(), more.end());
           })},
          {"resize", both([](auto& l) {
             l.resize(4);
             l.resize(6);
           })},
      };
  for (const auto& [name, change] : cases) {
    SCOPED_TRACE(name);
    BoxedList<Note> boxed = notes(10);
    std::vector<Note> plain = notes(10);
    change.first(boxed);
    change.second(plain);
    EXPECT_EQ(as_vector(boxed), plain);
  }
}

TEST(BoxedList, AMoveShiftsPointersNotElements) {
  BoxedList<Note> list = notes(8);
  std::vector<const Note*> at;
  for (const Note& n : list) at.push_back(&n);
  list.move_element(6, 1);
  list.insert(list.begin(), note(50));
  list.erase(list.begin() + 4);  // the one that stood at 2
  // Every element left is the object it was, wherever it now stands.
  for (const Note& n : list) {
    if (n.id == "note-50") continue;
    EXPECT_EQ(&n, at[static_cast<size_t>(n.rank)]) << n.id;
  }
  EXPECT_EQ(list[2].id, "note-6");
}

TEST(BoxedList, ACopyChangesApartFromItsSource) {
  BoxedList<Note> source = notes(3);
  BoxedList<Note> copy = source;
  copy[0].title = "改过";
  copy.move_element(0, 2);
  EXPECT_EQ(source[0].id, "note-0");
  EXPECT_FALSE(source[0].title.has_value());
  EXPECT_EQ(copy[2].title, "改过");
  EXPECT_NE(&source[1], &copy[0]);
  BoxedList<Note> assigned;
  assigned = source;
  EXPECT_TRUE(assigned == source);
  assigned[1].rank = 99;
  EXPECT_FALSE(assigned == source);
}

TEST(BoxedList, ItsTextsAreTheVectorsAndReadBack) {
  const std::vector<Note> plain = notes(5);
  const BoxedList<Note> boxed = plain;
  std::string boxed_text, plain_text, boxed_compact, plain_compact;
  Codec<BoxedList<Note>>::write_text(boxed_text, boxed, 1);
  Codec<std::vector<Note>>::write_text(plain_text, plain, 1);
  Codec<BoxedList<Note>>::write_compact(boxed_compact, boxed);
  Codec<std::vector<Note>>::write_compact(plain_compact, plain);
  EXPECT_EQ(boxed_text, plain_text);
  EXPECT_EQ(boxed_compact, plain_compact);
  EXPECT_EQ(Codec<BoxedList<Note>>::to_value(boxed), Codec<std::vector<Note>>::to_value(plain));

  BoxedList<Note> read;
  JsonReader reader(boxed_text);
  ASSERT_TRUE(Codec<BoxedList<Note>>::read_text(reader, read).ok());
  EXPECT_TRUE(read == boxed);
  BoxedList<Note> from_value;
  ASSERT_TRUE(Codec<BoxedList<Note>>::read_value(Codec<std::vector<Note>>::to_value(plain), from_value).ok());
  EXPECT_TRUE(from_value == boxed);
  // A wrong shape is refused as a vector's is.
  BoxedList<Note> refused;
  EXPECT_FALSE(Codec<BoxedList<Note>>::read_value(Json::object(), refused).ok());
}

}  // namespace
}  // namespace zarvo

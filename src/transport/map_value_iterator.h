#pragma once

#include <cstddef>
#include <iterator>

namespace wirelay {

// Walks a map's values, so that a table kept in a map for finding still reads
// as a sequence of records.
template <class Base, class Value>
class MapValueIterator {
 public:
  using iterator_category = std::bidirectional_iterator_tag;
  using value_type = std::remove_const_t<Value>;
  using difference_type = std::ptrdiff_t;
  using pointer = Value*;
  using reference = Value&;

  MapValueIterator() = default;
  explicit MapValueIterator(Base it) : it_(it) {}

  reference operator*() const { return it_->second; }
  pointer operator->() const { return &it_->second; }
  MapValueIterator& operator++() {
    ++it_;
    return *this;
  }
  MapValueIterator operator++(int) {
    MapValueIterator old = *this;
    ++it_;
    return old;
  }
  MapValueIterator& operator--() {
    --it_;
    return *this;
  }
  MapValueIterator operator--(int) {
    MapValueIterator old = *this;
    --it_;
    return old;
  }
  bool operator==(const MapValueIterator&) const = default;
  [[nodiscard]] Base base() const { return it_; }

 private:
  Base it_{};
};

}  // namespace wirelay

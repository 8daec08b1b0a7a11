#pragma once
// One plane of the VGA's video memory as a range of 65,536 bytes. The adapter keeps its four
// planes side by side behind one 32-bit address (byte 4 x offset + plane), so a plane is every
// fourth byte of that memory.

#include <compare>
#include <cstddef>
#include <cstdint>
#include <iterator>

namespace pc {

inline constexpr std::size_t vga_plane_size = 65'536;
inline constexpr std::size_t vga_plane_count = 4;

template <typename Byte>  // std::uint8_t, or const std::uint8_t for a read-only plane
class PlaneBytes {
 public:
  class iterator {
   public:
    using iterator_category = std::random_access_iterator_tag;
    using iterator_concept = std::random_access_iterator_tag;
    using value_type = std::uint8_t;
    using difference_type = std::ptrdiff_t;
    using pointer = Byte*;
    using reference = Byte&;

    constexpr iterator() = default;
    constexpr iterator(Byte* first, difference_type offset) : first_(first), offset_(offset) {}

    constexpr Byte& operator*() const { return first_[offset_ * stride]; }
    constexpr Byte& operator[](difference_type n) const { return first_[(offset_ + n) * stride]; }
    constexpr iterator& operator++() {
      ++offset_;
      return *this;
    }
    constexpr iterator operator++(int) {
      iterator before = *this;
      ++*this;
      return before;
    }
    constexpr iterator& operator--() {
      --offset_;
      return *this;
    }
    constexpr iterator operator--(int) {
      iterator before = *this;
      --*this;
      return before;
    }
    constexpr iterator& operator+=(difference_type n) {
      offset_ += n;
      return *this;
    }
    constexpr iterator& operator-=(difference_type n) {
      offset_ -= n;
      return *this;
    }
    friend constexpr iterator operator+(iterator i, difference_type n) { return i += n; }
    friend constexpr iterator operator+(difference_type n, iterator i) { return i += n; }
    friend constexpr iterator operator-(iterator i, difference_type n) { return i -= n; }
    friend constexpr difference_type operator-(iterator a, iterator b) {
      return a.offset_ - b.offset_;
    }
    friend constexpr bool operator==(iterator a, iterator b) { return a.offset_ == b.offset_; }
    friend constexpr auto operator<=>(iterator a, iterator b) { return a.offset_ <=> b.offset_; }

   private:
    static constexpr difference_type stride = vga_plane_count;
    // The offset is kept apart from the pointer, so that end() forms no pointer past memory.
    Byte* first_ = nullptr;
    difference_type offset_ = 0;
  };

  // `first` is the plane's byte at offset 0 in the interleaved memory.
  constexpr explicit PlaneBytes(Byte* first) : first_(first) {}

  constexpr Byte& operator[](std::size_t offset) const { return first_[offset * vga_plane_count]; }
  static constexpr std::size_t size() { return vga_plane_size; }
  constexpr iterator begin() const { return iterator(first_, 0); }
  constexpr iterator end() const { return iterator(first_, static_cast<std::ptrdiff_t>(size())); }

 private:
  Byte* first_;
};

}  // namespace pc

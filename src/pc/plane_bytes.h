#pragma once
// One plane of the VGA's video memory as a range of 65,536 bytes.
//
// The adapter keeps its four planes side by side behind one 32-bit address: the four bytes of an
// address are its planes 0..3. The emulation stores the addresses in the order chain-4 reaches
// them: first every address that is a multiple of 4, then those that leave 1, 2 and 3 over, so
// that in chain-4 mode (plane a & 3 at address a & ~3) CPU address a is byte a of the memory,
// and mode 13h's screen is 64,000 consecutive bytes.

#include <compare>
#include <cstddef>
#include <cstdint>
#include <iterator>

namespace pc {

inline constexpr std::size_t vga_plane_size = 65'536;
inline constexpr std::size_t vga_plane_count = 4;

// Where the byte of plane `plane` (0..3) at address `offset` (0..65,535) is kept.
constexpr std::size_t vga_byte_index(std::size_t offset, std::size_t plane) {
  return ((offset & 3) << 16) + (offset & ~std::size_t{3}) + plane;
}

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

    constexpr Byte& operator*() const { return first_[at(offset_)]; }
    constexpr Byte& operator[](difference_type n) const { return first_[at(offset_ + n)]; }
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
    static constexpr std::size_t at(difference_type offset) {
      return vga_byte_index(static_cast<std::size_t>(offset), 0);
    }
    // The offset is kept apart from the pointer, so that end() forms no pointer past memory.
    Byte* first_ = nullptr;
    difference_type offset_ = 0;
  };

  // `first` is the plane's byte at offset 0 in video memory.
  constexpr explicit PlaneBytes(Byte* first) : first_(first) {}

  constexpr Byte& operator[](std::size_t offset) const { return first_[vga_byte_index(offset, 0)]; }
  static constexpr std::size_t size() { return vga_plane_size; }
  constexpr iterator begin() const { return iterator(first_, 0); }
  constexpr iterator end() const { return iterator(first_, static_cast<std::ptrdiff_t>(size())); }

 private:
  Byte* first_;
};

}  // namespace pc

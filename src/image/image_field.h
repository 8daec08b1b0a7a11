#pragma once
// Typed views of little-endian fields inside the intro image. A field is read and written in
// place; nothing is cached.

#include <cassert>
#include <cstddef>
#include <cstdint>
#include <type_traits>

namespace image {

// One byte, u16 or s16 (or signed byte) at a fixed place in the image.
template <typename T>
class Field {
  static_assert(std::is_integral_v<T> && (sizeof(T) == 1 || sizeof(T) == 2));

 public:
  explicit constexpr Field(std::uint8_t* place) : place_(place) {}

  constexpr T get() const {
    if constexpr (sizeof(T) == 1) {
      return static_cast<T>(place_[0]);
    } else {
      return static_cast<T>(static_cast<std::uint16_t>(place_[0] | (place_[1] << 8)));
    }
  }
  constexpr void set(T value) const {
    const auto bits = static_cast<std::uint16_t>(value);
    place_[0] = static_cast<std::uint8_t>(bits);
    if constexpr (sizeof(T) == 2) place_[1] = static_cast<std::uint8_t>(bits >> 8);
  }

  constexpr operator T() const { return get(); }  // NOLINT: a field reads as its value
  constexpr const Field& operator=(T value) const {
    set(value);
    return *this;
  }
  constexpr const Field& operator=(const Field& other) const {
    set(other.get());
    return *this;
  }

 private:
  std::uint8_t* place_;
};

// A fixed-length array of fields. An index outside it is a programming error in the player,
// never something an image can cause: callers reduce or refuse data-derived indices first. Such
// an error stops a debug build at once; a release build takes the index modulo the length, so
// that no access leaves the array and no exception leaves a run.
template <typename T, std::size_t N>
class FieldArray {
 public:
  explicit constexpr FieldArray(std::uint8_t* place) : place_(place) {}

  static constexpr std::size_t size() { return N; }
  constexpr Field<T> operator[](std::size_t index) const noexcept {
    assert(index < N && "image field index out of range");
    return Field<T>(place_ + (index % N) * sizeof(T));
  }

 private:
  std::uint8_t* place_;
};

// A far pointer stored in the image. Its two words come in the order the image gives.
enum class WordOrder { segment_first, offset_first };

}  // namespace image

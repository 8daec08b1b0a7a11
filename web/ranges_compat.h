#pragma once
// The range algorithms the player uses that Emscripten 3.1.6's libc++ (version 14) lacks:
// copy, fill, find, sort and upper_bound over a whole range, with the standard's signatures as far
// as the player calls them. Included ahead of every source of the web build only, so that the
// player's code is the same for both builds; a newer libc++ has its own and skips these.

#include <algorithm>
#include <functional>
#include <iterator>
#include <ranges>

#if defined(_LIBCPP_VERSION) && _LIBCPP_VERSION < 15000

namespace std::ranges {

struct copy_compat {
  template <std::ranges::input_range R, std::weakly_incrementable O>
  constexpr auto operator()(R&& r, O out) const {
    auto last = std::ranges::end(r);
    auto first = std::ranges::begin(r);
    for (; first != last; ++first, ++out) *out = *first;
    struct Result {
      decltype(first) in;
      O out;
    };
    return Result{first, out};
  }
};
inline constexpr copy_compat copy{};

struct fill_compat {
  template <typename R, typename T>
  constexpr auto operator()(R&& r, const T& value) const {
    auto first = std::ranges::begin(r);
    auto last = std::ranges::end(r);
    for (; first != last; ++first) *first = value;
    return first;
  }
};
inline constexpr fill_compat fill{};

struct find_compat {
  template <std::ranges::input_range R, typename T>
  constexpr auto operator()(R&& r, const T& value) const {
    auto first = std::ranges::begin(r);
    auto last = std::ranges::end(r);
    for (; first != last; ++first) {
      if (*first == value) break;
    }
    return first;
  }
};
inline constexpr find_compat find{};

struct upper_bound_compat {
  template <std::ranges::forward_range R, typename T, typename Compare = std::ranges::less,
            typename Projection = std::identity>
  constexpr auto operator()(R&& r, const T& value, Compare compare = {},
                            Projection projection = {}) const {
    return std::upper_bound(std::ranges::begin(r), std::ranges::end(r), value,
                            [&](const T& v, const auto& element) {
                              return std::invoke(compare, v, std::invoke(projection, element));
                            });
  }
};
inline constexpr upper_bound_compat upper_bound{};

struct sort_compat {
  template <std::ranges::random_access_range R, typename Compare = std::ranges::less,
            typename Projection = std::identity>
  constexpr auto operator()(R&& r, Compare compare = {}, Projection projection = {}) const {
    std::sort(std::ranges::begin(r), std::ranges::end(r), [&](const auto& a, const auto& b) {
      return std::invoke(compare, std::invoke(projection, a), std::invoke(projection, b));
    });
    return std::ranges::end(r);
  }
};
inline constexpr sort_compat sort{};

}  // namespace std::ranges

#endif

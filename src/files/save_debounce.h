#pragma once
// Saves that come close together make one rebuild: a change is due once no other has come for
// the quiet time, or at the latest a while after the first, so that an editor that writes a
// file in pieces, or saves several files at once, is built once and whole. Time is whatever
// clock the caller keeps, in nanoseconds.

#include <algorithm>
#include <cstdint>
#include <optional>

namespace files {

class SaveDebounce {
 public:
  static constexpr std::int64_t quiet_ns = 100'000'000;
  static constexpr std::int64_t longest_ns = 1'000'000'000;

  void changed(std::int64_t now) {
    if (!pending_) first_ = now;
    pending_ = true;
    last_ = now;
  }

  // When the changes so far fall due; nothing when there are none.
  std::optional<std::int64_t> due_at() const {
    if (!pending_) return std::nullopt;
    return std::min(last_ + quiet_ns, first_ + longest_ns);
  }

  // True, once, when the changes are due at `now`.
  bool take_due(std::int64_t now) {
    const std::optional<std::int64_t> due = due_at();
    if (!due || now < *due) return false;
    pending_ = false;
    return true;
  }

 private:
  bool pending_ = false;
  std::int64_t first_ = 0;
  std::int64_t last_ = 0;
};

}  // namespace files

#pragma once
// Where the synthesis beside a run may hand its samples heard instead of back to the run: a
// block at a time, in order, on the synthesis's own thread. `first` is the number of the
// block's first sample. The taker may keep the block's vector (a move, no copy) and leave
// another in its place, of a block it took before or empty, for the next block to be made in.

#include <cstdint>
#include <functional>
#include <vector>

namespace sound {

using HeardBlocks = std::function<void(std::uint64_t first, std::vector<float>& block)>;

}  // namespace sound

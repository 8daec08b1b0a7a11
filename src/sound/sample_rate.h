#pragma once
// The rate of the speaker's sound wherever it goes: the synthesis makes it, the play window's
// audio device and the page's audio context are opened at it (the page reads it from the
// module), the WAV file and the video's sound track are written at it.

#include <cstdint>

namespace sound {

inline constexpr std::uint32_t sample_rate = 48'000;

}  // namespace sound

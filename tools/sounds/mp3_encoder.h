#pragma once
// MP3 encoding of 16-bit mono PCM with LAME, shared by make_sounds and the test clip writer.

#include <cstdint>
#include <vector>

namespace sounds {

/// The MP3 stream (no Xing header) of `pcm` at `rate` Hz, at 96 kbit/s; empty when LAME refuses.
std::vector<unsigned char> encodeMp3(const std::vector<std::int16_t> &pcm, int rate);

}  // namespace sounds

/*
 * Encodes the whole clip in one pass through a single LAME handle: configure, encode, flush, trim;
 * every return after a successful init closes the handle first.
 */
#include "mp3_encoder.h"

#include <lame/lame.h>

namespace sounds {

std::vector<unsigned char> encodeMp3(const std::vector<std::int16_t> &pcm, int rate) {
    lame_t lame = lame_init();
    if (!lame) return {};
    lame_set_in_samplerate(lame, rate);
    lame_set_num_channels(lame, 1);
    lame_set_mode(lame, MONO);
    lame_set_brate(lame, 96);
    lame_set_quality(lame, 2);
    // Otherwise the stream would open with a tag frame that has to be filled in after encoding.
    lame_set_bWriteVbrTag(lame, 0);
    if (lame_init_params(lame) < 0) {
        lame_close(lame);
        return {};
    }
    // LAME's own bound for one call: 1.25 × samples + 7200, and as much again for the flush.
    std::vector<unsigned char> out(pcm.size() * 5 / 4 + 7200 + 7200);
    const int n = lame_encode_buffer(lame, pcm.data(), nullptr, static_cast<int>(pcm.size()), out.data(),
                                     static_cast<int>(out.size()));
    if (n < 0) {
        lame_close(lame);
        return {};
    }
    // LAME still holds the last samples; they go after the first n bytes, within the space left.
    const int tail = lame_encode_flush(lame, out.data() + n, static_cast<int>(out.size()) - n);
    lame_close(lame);
    if (tail < 0) return {};
    out.resize(static_cast<std::size_t>(n + tail));
    return out;
}

}  // namespace sounds

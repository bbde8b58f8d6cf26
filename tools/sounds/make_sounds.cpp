// make_sounds: synthesises the call and message tones kept under assets/sounds/ (run by hand:
// make_sounds <folder>). Every tone is a sum of plain sine partials under a soft envelope; the
// ".wav" files are 16-bit mono PCM, the ".mp3" files are encoded with LAME.

#include "mp3_encoder.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace {

constexpr int kWavRate = 22050;
constexpr int kMp3Rate = 44100;
constexpr double kPi = 3.14159265358979323846;

// Times are in seconds from the start of the tone; notes may overlap, and their samples are added
// up.
struct Note {
    double startS;
    double lengthS;
    double hz;
    double gain;
};

// A bell-like note: a quick attack, an exponential decay and a quieter octave partial.
std::vector<double> render(const std::vector<Note> &notes, double totalS, int rate) {
    std::vector<double> out(static_cast<std::size_t>(totalS * rate), 0.0);
    for (const Note &n : notes) {
        const auto first = static_cast<std::size_t>(n.startS * rate);
        const auto count = static_cast<std::size_t>(n.lengthS * rate);
        // The second test cuts off a note that runs past the end of the tone.
        for (std::size_t i = 0; i < count && first + i < out.size(); ++i) {
            const double t = static_cast<double>(i) / rate;
            // The 8 ms rise and 20 ms fall bring both ends of a note to zero, which avoids clicks;
            // the decay alone would still leave exp(-3), about 5%, at the end.
            const double attack = std::min(1.0, t / 0.008);
            const double release = std::min(1.0, (n.lengthS - t) / 0.02);
            const double envelope = attack * release * std::exp(-3.0 * t / n.lengthS);
            // With the octave partial at a quarter, a note peaks below 1.25 times its gain: two
            // overlapping notes of gain 0.4 stay within 1.0.
            const double wave = std::sin(2 * kPi * n.hz * t) + 0.25 * std::sin(4 * kPi * n.hz * t);
            out[first + i] += n.gain * envelope * wave;
        }
    }
    return out;
}

// A rising sweep with a fading tail, for the send sound.
std::vector<double> sweep(double fromHz, double toHz, double lengthS, int rate) {
    std::vector<double> out(static_cast<std::size_t>(lengthS * rate));
    double phase = 0;
    for (std::size_t i = 0; i < out.size(); ++i) {
        const double t = static_cast<double>(i) / rate;
        const double hz = fromHz + (toHz - fromHz) * t / lengthS;
        // The phase is summed step by step because the frequency changes. Putting the current hz
        // into sin(2 * pi * hz * t) would climb twice as fast: a sweep from 520 to 1250 Hz would
        // end at 1980 Hz.
        phase += 2 * kPi * hz / rate;
        const double envelope = std::sin(kPi * t / lengthS);
        out[i] = 0.35 * envelope * envelope * std::sin(phase);
    }
    return out;
}

std::vector<std::int16_t> toPcm(const std::vector<double> &samples) {
    std::vector<std::int16_t> pcm(samples.size());
    for (std::size_t i = 0; i < samples.size(); ++i) {
        // Overlapping notes can add up to more than full scale; clamping first keeps the product
        // within ±32000, which fits 16 bits.
        const double v = std::max(-1.0, std::min(1.0, samples[i]));
        pcm[i] = static_cast<std::int16_t>(std::lround(v * 32000));
    }
    return pcm;
}

// Writes the lowest byte first, as WAV requires, whatever the byte order of the machine.
void put32(std::ofstream &f, std::uint32_t v) {
    const char b[4] = {char(v & 0xff), char((v >> 8) & 0xff), char((v >> 16) & 0xff), char((v >> 24) & 0xff)};
    f.write(b, 4);
}
void put16(std::ofstream &f, std::uint16_t v) {
    const char b[2] = {char(v & 0xff), char((v >> 8) & 0xff)};
    f.write(b, 2);
}

bool writeWav(const std::string &path, const std::vector<double> &samples, int rate) {
    const std::vector<std::int16_t> pcm = toPcm(samples);
    std::ofstream f(path, std::ios::binary);
    const auto dataBytes = static_cast<std::uint32_t>(pcm.size() * 2);
    f.write("RIFF", 4);
    // The RIFF size leaves out its own first 8 bytes: 4 for "WAVE", 24 for the format chunk and 8
    // for the data chunk's header make 36. The ring-back's 66150 samples give 132300 data bytes
    // and a size of 132336.
    put32(f, 36 + dataBytes);
    f.write("WAVEfmt ", 8);
    put32(f, 16);
    put16(f, 1);  // PCM
    put16(f, 1);  // mono
    put32(f, static_cast<std::uint32_t>(rate));
    // Bytes per second, then bytes per sample frame and bits per sample; all three follow from
    // 16-bit mono and must change together with it.
    put32(f, static_cast<std::uint32_t>(rate * 2));
    put16(f, 2);
    put16(f, 16);
    f.write("data", 4);
    put32(f, dataBytes);
    for (std::int16_t s : pcm) put16(f, static_cast<std::uint16_t>(s));
    return static_cast<bool>(f);
}

bool writeMp3(const std::string &path, const std::vector<double> &samples, int rate) {
    const std::vector<unsigned char> mp3 = sounds::encodeMp3(toPcm(samples), rate);
    // An empty result counts as failure, and returning before the file is opened leaves an earlier
    // one untouched.
    if (mp3.empty()) return false;
    std::ofstream f(path, std::ios::binary);
    f.write(reinterpret_cast<const char *>(mp3.data()), static_cast<std::streamsize>(mp3.size()));
    return static_cast<bool>(f);
}

// Equal-tempered pitch of MIDI note `midi`.
double pitch(int midi) { return 440.0 * std::pow(2.0, (midi - 69) / 12.0); }

}  // namespace

int main(int argc, char **argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_sounds <folder>\n");
        return 2;
    }
    // The folder must already exist, since opening a file does not create it.
    const std::string dir = std::string(argv[1]) + "/";
    // The &= does not short-circuit, so after one failure the remaining files are still written,
    // and the failure shows in the exit code.
    bool ok = true;
    // Call tones: short two- and three-note figures.
    ok &= writeWav(dir + "join.wav", render({{0, 0.16, pitch(72), 0.4}, {0.12, 0.26, pitch(79), 0.4}}, 0.4, kWavRate),
                   kWavRate);
    // The join figure with its two pitches swapped, so it falls where the other rises.
    ok &= writeWav(dir + "leave.wav", render({{0, 0.16, pitch(79), 0.4}, {0.12, 0.26, pitch(72), 0.4}}, 0.4, kWavRate),
                   kWavRate);
    ok &= writeWav(dir + "mute.wav", render({{0, 0.12, pitch(64), 0.45}}, 0.14, kWavRate), kWavRate);
    ok &= writeWav(dir + "unmute.wav", render({{0, 0.12, pitch(76), 0.45}}, 0.14, kWavRate), kWavRate);
    ok &= writeWav(
        dir + "end.wav",
        render({{0, 0.18, pitch(76), 0.4}, {0.15, 0.18, pitch(72), 0.4}, {0.3, 0.34, pitch(67), 0.4}}, 0.66, kWavRate),
        kWavRate);
    // Ring-back: a steady 440 + 480 Hz pair for one second, then two seconds of silence; looped.
    {
        // The buffer starts as three seconds of zeros and only the first is filled, so the silence
        // is part of the file and looping it keeps the rhythm.
        std::vector<double> ring(static_cast<std::size_t>(3.0 * kWavRate), 0.0);
        for (std::size_t i = 0; i < static_cast<std::size_t>(kWavRate); ++i) {
            const double t = static_cast<double>(i) / kWavRate;
            // Ramps of 10 ms at both ends keep the tone from clicking at each repeat.
            const double edge = std::min({1.0, t / 0.01, (1.0 - t) / 0.01});
            ring[i] = 0.2 * edge * (std::sin(2 * kPi * 440 * t) + std::sin(2 * kPi * 480 * t));
        }
        ok &= writeWav(dir + "ringback.wav", ring, kWavRate);
    }
    // Incoming call: a rising arpeggio twice, then a rest; looped.
    {
        std::vector<Note> notes;
        const int figure[] = {67, 71, 74, 79};
        for (int round = 0; round < 2; ++round) {
            // The last note starts at 0.7 + 3 * 0.14 = 1.12 s and ends at 1.42 s, which leaves
            // nearly a second of rest in the 2.4 s loop.
            for (int k = 0; k < 4; ++k) notes.push_back({round * 0.7 + k * 0.14, 0.3, pitch(figure[k]), 0.3});
        }
        ok &= writeMp3(dir + "call2.mp3", render(notes, 2.4, kMp3Rate), kMp3Rate);
    }
    ok &= writeMp3(dir + "notification.mp3",
                   render({{0, 0.22, pitch(84), 0.35}, {0.11, 0.32, pitch(88), 0.3}}, 0.45, kMp3Rate), kMp3Rate);
    ok &= writeMp3(dir + "send.mp3", sweep(520, 1250, 0.18, kMp3Rate), kMp3Rate);
    if (!ok) {
        std::fprintf(stderr, "make_sounds: could not write every file into %s\n", argv[1]);
        return 1;
    }
    return 0;
}

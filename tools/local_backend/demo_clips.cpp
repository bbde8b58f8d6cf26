/*
 * Looks demo clips up by name in kDemoClips and fills a chat message from the entry found. The
 * clip's kind decides which part of the message is written, and the address is built with the same
 * prefix that demoClipFile() matches. An unknown name leaves the message untouched.
 */
#include "demo_clips.h"

#include "demo_clip_files.h"

#include "chat.pb.h"

#include <cmath>

namespace local_backend {
namespace {

// "m:ss" of a length in milliseconds, to the nearest second.
std::string clockOf(int ms) {
    // Adding half a second rounds to the nearest: 4200 ms gives "0:04" and 75000 ms gives "1:15".
    const int seconds = (ms + 500) / 1000;
    const int rest = seconds % 60;
    return std::to_string(seconds / 60) + (rest < 10 ? ":0" : ":") + std::to_string(rest);
}

}  // namespace

const DemoClip *demoClip(const std::string &name) {
    for (const DemoClip &clip : kDemoClips)
        if (name == clip.name) return &clip;
    return nullptr;
}

void attachDemoClip(tolvar::Message &message, const std::string &name) {
    const DemoClip *clip = demoClip(name);
    if (!clip) return;
    const std::string url = std::string("/media/demo_clip_") + clip->file;
    switch (clip->kind) {
    case DemoClipKind::voice: {
        tolvar::VoiceData *voice = message.mutable_voice();
        voice->set_dur(clockOf(clip->lengthMs));
        voice->set_url(url);
        if (!clip->levels) break;
        // Levels that rise and fall like speech, different for each note.
        const double phase = double(name.size());
        // Forty levels, each between 0.25 and 0.95, so no bar vanishes.
        for (int i = 0; i < 40; ++i)
            voice->add_wave(0.25 + 0.7 * std::abs(std::sin(i * 0.45 + phase) * std::cos(i * 0.17 + phase)));
        break;
    }
    case DemoClipKind::circle: {
        tolvar::CircleData *circle = message.mutable_circle();
        circle->set_dur(clockOf(clip->lengthMs));
        circle->set_url(url);
        if (clip->shape) circle->set_shape(clip->shape);
        break;
    }
    case DemoClipKind::music: {
        tolvar::MediaItem *item = message.add_media();
        item->set_url(url);
        item->set_name(clip->shownAs);
        item->set_mime(clip->mime);
        item->set_kind("file");
        item->set_dur(clockOf(clip->lengthMs));
        // The size is that of the real bytes, so the first call for a music clip makes the whole
        // file, which then stays cached for the download.
        if (const auto bytes = demoClipFile(QString::fromUtf8(url))) item->set_size(bytes->first.size());
        break;
    }
    }
}

}  // namespace local_backend

#pragma once
// The demo clips of the local backend: two voice notes around a round video note, two tagged MP3s
// with covers, a bare MP3, a tagged FLAC and the equaliser link that goes with them, in Lev's direct
// chat; and for the group "Голосовые" voice-note tones of 1, 12 and 75 s (the longest without
// levels) and six round notes in both shapes. The web half serves the files (demo_clip_files.h);
// the chats' messages name them. Мира's voice note is served from here too.

#include <array>
#include <string>

namespace tolvar {
class Message;
}

namespace local_backend {

enum class DemoClipKind { voice, circle, music };

struct DemoClip {
    const char *name;  // what a demo message names
    DemoClipKind kind;
    const char *file;     // served as "/media/demo_clip_<file>"
    const char *shownAs;  // the file name a music message shows
    const char *mime;
    int lengthMs;
    const char *shape = nullptr;  // a round note's frame shape ("circle", "square"); none: the default
    bool levels = true;           // a voice note carries level samples
};

inline constexpr std::array<DemoClip, 17> kDemoClips{{
    {"voice_lev", DemoClipKind::voice, "voice_lev.wav", "", "audio/wav", 4200},
    {"round_lev", DemoClipKind::circle, "round_lev.avi", "", "video/x-msvideo", 4000},
    {"voice_me", DemoClipKind::voice, "voice_me.wav", "", "audio/wav", 2800},
    {"north", DemoClipKind::music, "north.mp3", "Кварц — Северный ветер.mp3", "audio/mpeg", 9000},
    {"evening", DemoClipKind::music, "evening.mp3", "Тёплый вечер.mp3", "audio/mpeg", 8000},
    {"take14", DemoClipKind::music, "take14.mp3", "Запись 14.mp3", "audio/mpeg", 6000},
    {"dawn", DemoClipKind::music, "dawn.flac", "Рассвет.flac", "audio/flac", 7000},
    {"tone_1s", DemoClipKind::voice, "tone_1s.wav", "", "audio/wav", 1000},
    {"tone_12s", DemoClipKind::voice, "tone_12s.wav", "", "audio/wav", 12000},
    {"tone_75s", DemoClipKind::voice, "tone_75s.wav", "", "audio/wav", 75000, nullptr, false},
    {"round_1", DemoClipKind::circle, "round_1.avi", "", "video/x-msvideo", 6000, "circle"},
    {"round_2", DemoClipKind::circle, "round_2.avi", "", "video/x-msvideo", 10000, "square"},
    {"round_3", DemoClipKind::circle, "round_3.avi", "", "video/x-msvideo", 15000, "circle"},
    {"round_4", DemoClipKind::circle, "round_4.avi", "", "video/x-msvideo", 8000, "square"},
    {"round_5", DemoClipKind::circle, "round_5.avi", "", "video/x-msvideo", 12000, "circle"},
    {"round_6", DemoClipKind::circle, "round_6.avi", "", "video/x-msvideo", 20000, "square"},
    // Мира's voice note, whose words the web half transcribes (demo_voice.h).
    {"voice_mira", DemoClipKind::voice, "voice_mira.wav", "", "audio/wav", 9000},
}};

/// The equaliser link of the demo chat: a gentle lift of the lows and the highs.
inline constexpr char kDemoEqLink[] = "tolvar://eq?on=true&g=4.0,3.0,1.5,0.0,-1.0,-1.0,0.5,2.0,3.5,4.0";

/// The clip that a demo message names, or null.
const DemoClip *demoClip(const std::string &name);

/// Puts the named clip on `message`: a voice note, a round video or a music file, with its
/// address under "/media/", its length and, for a voice note, its level samples.
void attachDemoClip(tolvar::Message &message, const std::string &name);

}  // namespace local_backend

#pragma once
// The demo voice note that the web half transcribes (demo_transcribe.h) and serves as a demo clip
// (demo_clips.h); Мира's chat holds it.

namespace local_backend {

inline constexpr char kDemoVoicePath[] = "/media/demo_clip_voice_mira.wav";

}  // namespace local_backend

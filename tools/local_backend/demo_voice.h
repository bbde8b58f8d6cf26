#pragma once
// The demo voice note that the web half transcribes (demo_transcribe.h); Мира's chat holds it.

namespace local_backend {

inline constexpr char kDemoVoicePath[] = "/media/demo_voice_mira.ogg";

}  // namespace local_backend

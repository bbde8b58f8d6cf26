/*
 * Decides which recorder the program gets: an installed factory comes first, then the synthetic
 * microphone, then the Qt one.
 */
#include "platform/audio_recorder/audio_recorder.h"

#include "platform/audio_recorder/qt_audio_recorder.h"
#include "platform/audio_recorder/synthetic_audio_recorder.h"
#include "platform/camera/camera.h"

namespace platform {

namespace {
// Held inside a function so that it is constructed on first use, whatever the order of static
// initialisation.
AudioRecorder::Factory &factoryOverride() {
    static AudioRecorder::Factory factory;
    return factory;
}
}  // namespace

std::unique_ptr<AudioRecorder> AudioRecorder::create() {
    if (factoryOverride()) return factoryOverride()();
    if (syntheticMediaEnabled()) return std::make_unique<SyntheticAudioRecorder>();
    return std::make_unique<QtAudioRecorder>();
}

// Affects later calls of create; recorders already made stay as they are.
void AudioRecorder::setFactory(Factory factory) { factoryOverride() = std::move(factory); }

}  // namespace platform

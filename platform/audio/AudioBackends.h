#pragma once

#include "platform/audio/AudioBackend.h"
#include "platform/audio/FileAudio.h"

// Inside the audio layer only: the two backends.
namespace plat {

// The machine's sound devices (Qt Multimedia, in a plugin loaded by the first sound).
std::shared_ptr<AudioBackend> makeDeviceAudioBackend();
// Files (FileAudio.h); the options become the file backend's.
std::shared_ptr<AudioBackend> makeFileAudioBackend(const FileAudio::Options& options);

} // namespace plat

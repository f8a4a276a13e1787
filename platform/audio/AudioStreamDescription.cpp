/*
 * Builds the packed 16-bit PCM description and tests whether a description is one the queues
 * carry; linearPcm16 does not check its arguments, so three channels give a description that
 * isSupported refuses.
 */
#include "platform/audio/AudioStreamDescription.h"

namespace plat {

AudioStreamDescription AudioStreamDescription::linearPcm16(double rate, quint32 channels)
{
    AudioStreamDescription d;
    d.sampleRate = rate;
    d.formatID = kFormatLinearPCM;
    d.formatFlags = kFlagIsSignedInteger | kFlagIsPacked;
    d.channelsPerFrame = channels;
    d.bitsPerChannel = 16;
    // Two bytes per sample: stereo gives 4 bytes per frame.
    d.bytesPerFrame = 2 * channels;
    d.framesPerPacket = 1;
    d.bytesPerPacket = d.bytesPerFrame;
    return d;
}

bool AudioStreamDescription::isSupported() const
{
    return formatID == kFormatLinearPCM && (formatFlags & kFlagIsSignedInteger) && bitsPerChannel == 16
           && channelsPerFrame >= 1 && channelsPerFrame <= 2 && framesPerPacket == 1
           && bytesPerFrame == 2 * channelsPerFrame && bytesPerPacket == bytesPerFrame && sampleRate >= 1000
           && sampleRate <= 192000;
}

} // namespace plat

#pragma once

#include <QByteArray>
#include <QString>

namespace plat {

// The audio backend for machines without sound and for tests: a PCM or WAV
// file is the microphone and what the app plays is kept (in memory, and in a
// file when one is named).
//
// The microphone file is read from its start by every capture. A WAV file
// (16-bit) is converted to the capture's rate and channels; a raw file is
// taken as 16-bit little-endian samples in the capture's own format. At the
// file's end the microphone falls silent: the partly filled buffer is handed
// over and no more follow until the capture stops.
//
// Paced in real time, sound moves at the stream's rate. Otherwise it moves
// as fast as the app reads it: a capture buffer is filled as soon as it is
// enqueued, and played sound is taken as soon as it is queued.
//
// Selected for the process by VARI_ZIDU_AUDIO=file, with
// VARI_ZIDU_AUDIO_MICROPHONE (the microphone file), VARI_ZIDU_AUDIO_OUTPUT
// (where played sound goes: a .wav file is rewritten by each output queue,
// any other file gets the raw samples appended) and VARI_ZIDU_AUDIO_PACE
// ("fast", or real time by default).
class FileAudio {
public:
    struct Options {
        QString microphone; // empty: no microphone
        QString output;     // empty: memory only
        bool realTime = true;
    };

    // Makes a new file backend current for the rest of the process; what was
    // played and read before belongs to the old one and is no longer told.
    static void use(const Options& options);
    static Options options();
    // The next capture reads this file.
    static void setMicrophone(const QString& path);

    // Everything played through output queues, one stream after the other.
    static QByteArray output();
    static void clearOutput();
    // Bytes the latest capture took from the microphone file, and whether it
    // reached the file's end.
    static qint64 microphoneBytesRead();
    static bool microphoneFinished();
    // Whether a capture still reads the microphone: a capture the system
    // stops (a headset pulled out) ends on its queue's thread, a moment
    // after the route changed.
    static bool microphoneOpen();
};

} // namespace plat

#pragma once

#include <QString>

// Small helpers of the content and news screens.
class FAUtil {
public:
    // The operating system's version read as a number (for example 7.1 on
    // the phone, 12 on Debian 12); read once per process.
    static double systemVersion();

    // MD5 of the UTF-8 bytes as 32 lower-case hex digits; nil for an empty
    // text.
    static QString md5ForString(const QString& text);
};

#pragma once

#include <QString>

namespace plat {
class TextView;
}

// Small helpers of the content and news screens.
class FAUtil {
public:
    // The operating system's version read as a number (for example 7.1 on
    // the phone, 12 on Debian 12); read once per process.
    static double systemVersion();

    // MD5 of the UTF-8 bytes as 32 lower-case hex digits; nil for an empty
    // text.
    static QString md5ForString(const QString& text);

    // The height a text view's text needs: 16 plus, for each line of the
    // text (split at "\n"), its height in the view's font within the view's
    // width less 16, rounded to a whole number.
    static int contentHeightOfTextView(const plat::TextView* textView);
};

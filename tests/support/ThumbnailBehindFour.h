#pragma once

// Four copies of one picture handed to the decoder at once (as the
// downloader hands over what it has fetched), then an ordinary 400x300
// thumbnail asked through the downloader from a test server: the processor
// the process spends until that thumbnail shows is what a screen waiting
// on it pays for the four.
#include "platform/graphics/PictureDecoder.h"
#include "platform/ui/RemoteImageView.h"
#include "tests/support/AppTest.h"
#include "tests/support/CostWatch.h"
#include "tests/support/HostileJpegs.h"
#include "tests/support/HttpStandIn.h"

#include <QColor>
#include <QImage>
#include <QUrl>
#include <QWidget>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <memory>

namespace testsupport {

// Returns the processor spent (ms) until the thumbnail showed, after
// checking it showed its colour; waits for the four to be answered. Each
// call asks the thumbnail under a path of its own.
inline qint64 cpuMsUntilThumbnailBehindFour(HttpStandIn& server, const char* name, const QByteArray& bytes)
{
    static int asked = 0;
    QImage photo(400, 300, QImage::Format_RGB32);
    photo.fill(QColor(40, 140, 200));
    auto done = std::make_shared<std::atomic<int>>(0);
    for (int i = 0; i < 4; ++i)
        plat::PictureDecoder::decodeLater(bytes, QString::fromLatin1(name), {QSize(200, 200)},
                                          [done](const QImage&, plat::PictureDecoder::Refusal) { ++*done; });
    const QString path = QStringLiteral("/thumbnail%1.jpg").arg(++asked);
    server.onPath(path, StandInReply::text(jpegOf(photo, false, 90), "image/jpeg"));
    // A screen that shows it, for a sender of its own.
    QWidget screen;
    plat::RemoteImageView view(QRect(0, 0, 100, 75), &screen);
    view.setRequester(QStringLiteral("the thumbnail's sender"));
    screen.show();
    const qint64 cpu = processCpuMs();
    view.setImageURL(QUrl(server.baseUrl() + path.mid(1)));
    EXPECT_TRUE(waitUntil([&] { return !view.isLoading(); }, 120000));
    const qint64 spent = processCpuMs() - cpu;
    std::printf("%s: %lld ms of processor until the thumbnail showed\n", name, spent);
    EXPECT_EQ(view.image().toImage().pixelColor(50, 37).blue(), 200);
    EXPECT_TRUE(waitUntil([&] { return *done == 4; }, 300000));
    return spent;
}

} // namespace testsupport

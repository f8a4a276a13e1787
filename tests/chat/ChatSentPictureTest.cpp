// What a picture picked in a chat is sent as: its thumbnail and its
// picture, each pixel the mean of the area it covers, as the views show it.
#include "tests/chat/ChatScreenTestSupport.h"

#include "chat/ChatPictureTableViewCell.h"
#include "platform/ui/Button.h"
#include "tests/support/Screenshots.h"
#include "tests/support/WindowClicks.h"

#include <gtest/gtest.h>

#include <cstdlib>

using testsupport::waitUntil;

namespace {

// Each channel of every pixel within `tolerance` of `colour`.
bool allNear(const QImage& picture, QRgb colour, int tolerance)
{
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x) {
            const QRgb p = picture.pixel(x, y);
            if (std::abs(qRed(p) - qRed(colour)) > tolerance || std::abs(qGreen(p) - qGreen(colour)) > tolerance
                || std::abs(qBlue(p) - qBlue(colour)) > tolerance)
                return false;
        }
    return true;
}

} // namespace

// A long thin strip of three red rows, a white one and three blue ones, as
// a panorama's edge: sent as its colours (their mean), not as the white
// middle row a sampling scaler picks.
TEST_F(ChatScreenTest, AThinStripIsSentAsTheMeanOfItsColours)
{
    QImage strip(5000, 7, QImage::Format_RGB32);
    for (int y = 0; y < strip.height(); ++y)
        for (int x = 0; x < strip.width(); ++x)
            strip.setPixel(x, y, y < 3 ? qRgb(255, 0, 0) : y == 3 ? qRgb(255, 255, 255) : qRgb(0, 0, 255));
    const QString path = homePath() + "/strip.png";
    ASSERT_TRUE(strip.save(path));
    plat::ImagePickerController::setFileChooser([path](QWidget*) { return path; });
    // (3 x 255 + 255) / 7 of red and of blue, 255 / 7 of green.
    const QRgb mean = qRgb(146, 36, 146);

    signIn();
    ChatMainViewController* screen = push(opening(QStringLiteral("1023_7")));
    ChatMainView* view = screen->m_mainView();
    plat::Button* more = view->m_input->m_pic;
    ASSERT_TRUE(testsupport::clickThroughWindow(more, more->rect().center()));
    plat::Button* album = view->m_selectFileView->button(2);
    ASSERT_TRUE(testsupport::clickThroughWindow(album, album->rect().center()));
    ASSERT_TRUE(waitUntil([&] { return storedRows("1023_7") == QStringList{"3|1|1|"}; }, 60000))
        << storedRows("1023_7").join(';').toStdString();

    QImage uploaded;
    for (const testsupport::StandInRequest& request : chatServer.requests())
        if (request.path.endsWith("/uploadfile") && !request.parts.isEmpty())
            uploaded = QImage::fromData(request.parts.last().data);
    ASSERT_EQ(uploaded.size(), QSize(800, 1));
    EXPECT_TRUE(allNear(uploaded, mean, 6)) << std::hex << uploaded.pixel(400, 0);

    ASSERT_EQ(view->m_arrMsg().size(), 1);
    const QImage thumbnail(ChatPictureTableViewCell::thumbnailPathOf(view->m_arrMsg().first()));
    ASSERT_EQ(thumbnail.size(), QSize(320, 1));
    EXPECT_TRUE(allNear(thumbnail, mean, 6)) << std::hex << thumbnail.pixel(160, 0);
    window->grab().save(testsupport::screenshotFolder() + "/chat_thin_strip_sent.png");
}

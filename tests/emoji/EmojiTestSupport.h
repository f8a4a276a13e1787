#pragma once

#include "emoji/EmojiTable.h"
#include "emoji/InputContentInChatViewManger.h"
#include "tests/support/AppTest.h"

#include "platform/ui/TextView.h"

#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QString>

// Each chat test starts with the bundle's emoji tables loaded, as the
// application delegate loads them at start-up.
class EmojiTest : public testsupport::AppTest {
protected:
    void SetUp() override
    {
        AppTest::SetUp();
        auto& emoji = InputContentInChatViewManger::sharedInstance();
        emoji.setGlobal_TopicEmoji(EmojiTable::fromBundle(QStringLiteral("EmotionImage")));
        emoji.setGlobal_WebEmoji(EmojiTable::fromBundle(QStringLiteral("webEmoji")));
        emoji.clearInputConten();
        emoji.getFinalSendString();
    }
};

// The chat input bar's side of the bookkeeping, as the manager's header
// describes it: every change is checked against the limit and reported.
class InputBarDelegate : public plat::TextViewDelegate {
public:
    bool shouldChangeTextInRange(plat::TextView* view, const plat::Range& range, const QString& text) override
    {
        auto& emoji = InputContentInChatViewManger::sharedInstance();
        if (!emoji.acceptsChange(view->text().size(), range, text))
            return false;
        emoji.textWillChange(range, text.size());
        return true;
    }
    void textViewDidChange(plat::TextView* view) override
    {
        InputContentInChatViewManger::sharedInstance().setCurrentWordContent(view->text());
    }
};

// Where the pictures of these tests go: VZ_SCREENSHOT_DIR, else the build
// tree's screenshots folder.
inline QString screenshotFolder()
{
    const QString fromEnv = qEnvironmentVariable("VZ_SCREENSHOT_DIR");
    const QString folder = fromEnv.isEmpty() ? QCoreApplication::applicationDirPath() + "/../screenshots" : fromEnv;
    QDir().mkpath(folder);
    return QDir(folder).absolutePath();
}

#pragma once

#include "tests/support/AppTest.h"

#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/WebView.h"

#include <QVariant>

#include <memory>

namespace testsupport {

// Runs a script in the web view's page and waits for its result (an invalid
// value when none came in time).
inline QVariant evaluate(plat::WebView* web, const QString& script, int timeoutMs = 5000)
{
    // The answer may come after the wait gave up (or never, while a page is
    // replaced): it lands in state that outlives the wait.
    struct Answer {
        QVariant value;
        bool done = false;
    };
    auto answer = std::make_shared<Answer>();
    web->evaluateJavaScript(script, [answer](const QVariant& value) {
        answer->value = value;
        answer->done = true;
    });
    waitUntil([&] { return answer->done; }, timeoutMs);
    return answer->value;
}

// The text of the page as a reader sees it.
inline QString pageText(plat::WebView* web)
{
    return evaluate(web, QStringLiteral("document.body ? document.body.innerText : ''")).toString();
}

// Waits until the web view's page is the one at this path and has loaded
// (the page itself tells: the engine's signals come later than its answers).
inline bool waitForPage(plat::WebView* web, const QString& path, int timeoutMs = 10000)
{
    const QString loaded = path + QStringLiteral("|complete");
    return waitUntil(
        [&] {
            return !web->isLoading()
                   && evaluate(web, QStringLiteral("location.pathname + '|' + document.readyState"), 100).toString()
                          == loaded;
        },
        timeoutMs);
}

// The texts the web view shows over its page (its own notices), as a
// reader sees them.
inline QStringList shownNotices(plat::WebView* web)
{
    QStringList texts;
    for (plat::Label* label : web->findChildren<plat::Label*>())
        if (label->isVisible() && !label->text().isEmpty())
            texts << label->text();
    return texts;
}

// The button with this title that the web view shows over its page.
inline plat::Button* shownButton(plat::WebView* web, const QString& title)
{
    for (plat::Button* button : web->findChildren<plat::Button*>())
        if (button->isVisible() && button->currentTitle() == title)
            return button;
    return nullptr;
}

} // namespace testsupport

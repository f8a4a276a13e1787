/*
 * Reads the alert on screen into one string, then presses one of its buttons.
 */
#include "tests/support/Alerts.h"

#include "platform/ui/AlertView.h"

#include <QStringList>

namespace testsupport {

QString takeAlert(int button)
{
    plat::AlertView* alert = plat::AlertView::current();
    if (!alert)
        return QStringLiteral("<none>");
    QStringList buttons;
    for (int i = 0; i < alert->numberOfButtons(); ++i)
        buttons << alert->buttonTitleAtIndex(i);
    const QString text = alert->title() + QLatin1Char('|') + alert->message() + QLatin1Char('|') + buttons.join(',');
    // Clicked last: the text is already built, so nothing here reads the alert after its button
    // has acted.
    alert->clickButtonAtIndex(button);
    return text;
}

} // namespace testsupport

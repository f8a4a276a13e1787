#pragma once

#include "platform/ui/Label.h"
#include "platform/ui/ProgressHUD.h"

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QStringList>

namespace testsupport {

// Records the text of every short message (a progress HUD's label) as it
// comes on screen, from its construction on: a tip that shows for a second
// and goes is still seen, whenever the test looks.
class ShownTips : public QObject {
public:
    ShownTips() { QCoreApplication::instance()->installEventFilter(this); }
    ~ShownTips() override { QCoreApplication::instance()->removeEventFilter(this); }
    QStringList texts;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::Show || !qobject_cast<plat::ProgressHUD*>(watched->parent()))
            return false;
        if (auto* label = qobject_cast<plat::Label*>(watched); label && !label->text().isEmpty())
            texts << label->text();
        return false;
    }
};

} // namespace testsupport

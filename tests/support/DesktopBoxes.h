#pragma once

#include <QApplication>
#include <QDialog>
#include <QStringList>

namespace testsupport {

// Notes every desktop dialog box the app shows while it lives (the app shows
// none of its own: alerts are drawn in its window), then closes it as a user
// would, so that a box waiting in an event loop of its own lets the test go on.
class DesktopBoxes : public QObject {
public:
    DesktopBoxes() { qApp->installEventFilter(this); }
    ~DesktopBoxes() override { qApp->removeEventFilter(this); }

    // Their titles, in the order shown.
    QStringList shown;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        auto* box = qobject_cast<QDialog*>(watched);
        if (box && event->type() == QEvent::Show) {
            shown << box->windowTitle();
            QMetaObject::invokeMethod(box, &QDialog::reject, Qt::QueuedConnection);
        }
        return false;
    }
};

} // namespace testsupport

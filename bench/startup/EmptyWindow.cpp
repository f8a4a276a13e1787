// The yardstick of the start-up benchmark: an empty Qt Widgets window of
// the app's size, which says "first paint" on the standard output as the
// app's window does.
#include <QApplication>
#include <QTimer>
#include <QWidget>

#include <cstdio>

namespace {

class EmptyWindow : public QWidget {
protected:
    bool event(QEvent* event) override
    {
        if (event->type() == QEvent::Paint && !reported_) {
            reported_ = true;
            QTimer::singleShot(0, [] {
                std::fputs("first paint\n", stdout);
                std::fflush(stdout);
            });
        }
        return QWidget::event(event);
    }

private:
    bool reported_ = false;
};

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    EmptyWindow window;
    window.setFixedSize(320, 568);
    window.setAutoFillBackground(true);
    window.setPalette(QPalette(Qt::white));
    window.show();
    return app.exec();
}

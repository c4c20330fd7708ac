// The yardstick of bench_gui_startup: a bare Qt window with the console's
// title and a label in the console's font, nothing else. It ends itself once
// the window has painted, like the console with SMS_QUIT_WHEN_SHOWN.

#include <QApplication>
#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>

#include <cstdio>

#include <unistd.h>

namespace {

class QuitOnFirstPaint : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint) {
            watched->removeEventFilter(this);
            QTimer::singleShot(0, qApp, [] {
                std::fflush(nullptr);
                ::_exit(0); // as the console does in SMS_QUIT_WHEN_SHOWN
            });
        }
        return false;
    }
};

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QWidget window;
    window.setWindowTitle(QStringLiteral("短信群发系统 1.0.0.0"));
    QFont font(QStringLiteral("SimSun"));
    font.setPixelSize(16);
    window.setFont(font);
    auto *layout = new QVBoxLayout(&window);
    // The console's notice under its buttons, whole and wrapped as there.
    auto *label = new QLabel(QStringLiteral("使用上网发送时,请先到澄拓软件申请帐号,设置好后再进行发送!"
                                            "该方式可能会根据网络通道繁忙会有相应的延迟!"),
                             &window);
    label->setWordWrap(true);
    layout->addWidget(label);
    window.resize(989, 373);
    window.installEventFilter(new QuitOnFirstPaint(&window));
    window.show();
    return app.exec();
}

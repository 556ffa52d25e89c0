// A bare Wayland client for the compositor tests: one window whose app id is the first argument. It
// prints "shown" once the compositor has shown the window.
#include <QGuiApplication>
#include <QRasterWindow>

#include <cstdio>

namespace {

class Window final : public QRasterWindow {
protected:
    void exposeEvent(QExposeEvent* event) override {
        QRasterWindow::exposeEvent(event);
        if (isExposed() && !m_shown) {
            m_shown = true;
            std::puts("shown");
            std::fflush(stdout);
        }
    }

private:
    bool m_shown = false;
};

} // namespace

int main(int argc, char** argv) {
    if (argc < 2)
        return 2;
    qputenv("QT_QPA_PLATFORM", "wayland");
    QGuiApplication app(argc, argv);
    // Qt gives it to the compositor as the window's app id.
    QGuiApplication::setDesktopFileName(QString::fromLocal8Bit(argv[1]));
    Window window;
    window.resize(320, 200);
    window.show();
    return app.exec();
}

// The reference for the start-up benchmark: a bare Qt Quick window with one rectangle,
// printing the milliseconds from process start to its first frame and, where the system
// tells it, its peak resident memory then in KiB ("ms KiB").
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>

#include <cstdio>
#include <fstream>
#include <string>

namespace {

// VmHWM of /proc/self/status; -1 where there is none.
long peakResidentKiB()
{
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("VmHWM:", 0) == 0)
            return std::stol(line.substr(6));
    }
    return -1;
}

} // namespace

int main(int argc, char *argv[])
{
    QElapsedTimer sinceStart;
    sinceStart.start();
    QGuiApplication app(argc, argv);
    QQmlEngine engine;
    QQmlComponent component(&engine);
    component.setData("import QtQuick\nRectangle { color: \"#102B25\" }", QUrl());
    QQuickWindow window;
    window.resize(1200, 800);
    auto *root = qobject_cast<QQuickItem *>(component.create());
    if (root == nullptr)
        return 1;
    root->setParentItem(window.contentItem());
    root->setSize(window.size());
    QObject::connect(&window, &QQuickWindow::frameSwapped, &app, [&] {
        std::printf("%lld %ld\n", static_cast<long long>(sinceStart.elapsed()), peakResidentKiB());
        std::fflush(stdout);
        app.quit();
    });
    window.show();
    return app.exec();
}

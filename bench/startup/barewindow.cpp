// The reference for the start-up benchmark: a bare Qt Quick window with one rectangle,
// printing the milliseconds from process start to its first frame.
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>

#include <cstdio>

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
        std::printf("%lld\n", static_cast<long long>(sinceStart.elapsed()));
        std::fflush(stdout);
        app.quit();
    });
    window.show();
    return app.exec();
}

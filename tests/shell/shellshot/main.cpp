// Shows the root view against the local service, as the app's main builds it, for
// screenshots and the start-up benchmark. Not part of the app.
//
//   vantorel_shellshot [--size 1200x800] [--lang ar] [--go /dashboard] [--grab out.png]
//                      [--after 3000] [--first-frame]
//
// --grab saves the window --after real milliseconds and quits; --first-frame prints the
// milliseconds from process start to the first frame of the start-up checks and quits.

#include "apiclient.h"
#include "apiservice.h"
#include "approot.h"
#include "localservice.h"
#include "networkmanager.h"
#include "preferences.h"
#include "settingslist.h"
#include "tokenstore.h"

#include <QCommandLineParser>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QTimer>
#include <QtQml/qqmlextensionplugin.h>

#include <cstdio>

// Statically linked QML plugins have to be imported by name, or the engine cannot find their
// modules.
Q_IMPORT_QML_PLUGIN(Vantorel_FoundationPlugin)
Q_IMPORT_QML_PLUGIN(Vantorel_L10nPlugin)
Q_IMPORT_QML_PLUGIN(Vantorel_ShellPlugin)

int main(int argc, char *argv[])
{
    // Started before QGuiApplication is built, so that its set-up counts in the first-frame time.
    QElapsedTimer sinceStart;
    sinceStart.start();
    QGuiApplication app(argc, argv);
    QCommandLineParser parser;
    const QCommandLineOption size(QStringLiteral("size"), QStringLiteral("Window size WxH."), QStringLiteral("size"),
                                  QStringLiteral("1200x800"));
    const QCommandLineOption lang(QStringLiteral("lang"), QStringLiteral("App language."), QStringLiteral("tag"));
    const QCommandLineOption go(QStringLiteral("go"), QStringLiteral("Location to go to."), QStringLiteral("path"));
    const QCommandLineOption grab(QStringLiteral("grab"), QStringLiteral("PNG to save."), QStringLiteral("file"));
    const QCommandLineOption after(QStringLiteral("after"), QStringLiteral("Real ms before the grab."),
                                   QStringLiteral("ms"), QStringLiteral("2500"));
    const QCommandLineOption firstFrame(QStringLiteral("first-frame"), QStringLiteral("Print the first-frame time."));
    parser.addOptions({size, lang, go, grab, after, firstFrame});
    parser.process(app);

    // Each half falls back on its own when it is missing, not a number or not positive: "900"
    // gives 900 x 800 and "0x600" gives 1200 x 600.
    const QStringList wh = parser.value(size).split(QLatin1Char('x'));
    const QSize windowSize(wh.value(0).toInt() > 0 ? wh.value(0).toInt() : 1200,
                           wh.value(1).toInt() > 0 ? wh.value(1).toInt() : 800);

    // The service must be listening before its base URL is read below. It and the API objects are
    // declared ahead of the engine and the window, so they are destroyed after them.
    LocalService service;
    if (!service.listen()) {
        std::fprintf(stderr, "The local service did not start\n");
        return 1;
    }
    InMemoryPreferencesStore prefs;
    // The language is stored before the API and the root view are given the preferences, so both
    // start with it.
    if (parser.isSet(lang))
        prefs.setString(Settings::kPrefix + QStringLiteral("app_language"), parser.value(lang));
    InMemoryTokenStore tokens;
    NetworkManager network;
    network.setBaseUrl(service.baseUrl());
    ApiClient client(network);
    ApiService api(client);
    api.initialize(prefs, &tokens);

    QQmlEngine engine;
    QQuickWindow window;
    window.resize(windowSize);
    QQuickItem *root = createAppRoot(engine, &api, nullptr, &prefs);
    if (root == nullptr)
        return 1;
    // This sets the visual parent only, which does not size the item. The root gets its first size
    // here and follows the window through the two connections below.
    root->setParentItem(window.contentItem());
    root->setSize(windowSize);
    QObject::connect(&window, &QQuickWindow::widthChanged, root, [&] { root->setWidth(window.width()); });
    QObject::connect(&window, &QQuickWindow::heightChanged, root, [&] { root->setHeight(window.height()); });
    if (parser.isSet(firstFrame)) {
        // Connected before the window is shown, so the first frame cannot be missed. The signal
        // may come from the render thread; with the application as context the handler runs on the
        // main thread.
        QObject::connect(&window, &QQuickWindow::frameSwapped, &app, [&] {
            std::printf("%lld\n", static_cast<long long>(sinceStart.elapsed()));
            std::fflush(stdout);
            app.quit();
        });
    }
    window.show();

    if (parser.isSet(go)) {
        auto *appRoot = qobject_cast<AppRoot *>(root);
        const QString location = parser.value(go);
        // Fires once the event loop runs, after the root view has been built and the window shown.
        QTimer::singleShot(50, &app, [appRoot, location] { appRoot->router()->go(location); });
    }
    if (parser.isSet(grab)) {
        const QString file = parser.value(grab);
        // The delay counts from here, not from process start, and a value that is not a number
        // becomes 0. With the defaults the grab comes 2450 ms after the --go navigation. The file
        // name is captured by copy because it goes out of scope before the timer fires.
        QTimer::singleShot(parser.value(after).toInt(), &app, [&window, &app, file] {
            if (!window.grabWindow().save(file))
                std::fprintf(stderr, "Could not write %s\n", qPrintable(file));
            app.quit();
        });
    }
    return app.exec();
}

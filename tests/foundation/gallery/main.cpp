// The gallery of the shared views: every element of Vantorel.Foundation on one page, in
// the light or the dark theme, so screenshots can check them. Not part of the app.
//
//   vantorel_gallery [--dark] [--size 390x844] [--grab out.png] [--dialog] [--pull 200]
//   vantorel_gallery --render-scene out.png [--size 1200x800] [--dark]
//
// --grab saves the window once it has settled and quits; --dialog opens the app dialog
// first; --pull holds the demo list pulled open by that much pointer travel;
// --render-scene paints the background scene alone into a PNG (assets/brand-scene.png).

#include "views/apptheme.h"
#include "views/painters.h"

#include <QCommandLineParser>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QQmlApplicationEngine>
#include <QQmlContext>
#include <QQuickWindow>
#include <QTimer>
#include <QtQml/qqmlextensionplugin.h>

#include <cstdio>

Q_IMPORT_QML_PLUGIN(Vantorel_FoundationPlugin)

namespace {
QSize parseSize(const QString &text, QSize fallback)
{
    const QStringList parts = text.split(QLatin1Char('x'));
    if (parts.size() != 2)
        return fallback;
    bool okW = false, okH = false;
    const int w = parts[0].toInt(&okW);
    const int h = parts[1].toInt(&okH);
    return okW && okH && w > 0 && h > 0 ? QSize(w, h) : fallback;
}
} // namespace

int main(int argc, char *argv[])
{
    QGuiApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    const QCommandLineOption dark(QStringLiteral("dark"), QStringLiteral("Use the dark theme."));
    const QCommandLineOption size(QStringLiteral("size"), QStringLiteral("Window size WxH."), QStringLiteral("size"));
    const QCommandLineOption grab(QStringLiteral("grab"), QStringLiteral("Save the window to a PNG and quit."),
                                  QStringLiteral("file"));
    const QCommandLineOption dialog(QStringLiteral("dialog"), QStringLiteral("Open the app dialog."));
    const QCommandLineOption pull(QStringLiteral("pull"), QStringLiteral("Hold the demo list pulled open."),
                                  QStringLiteral("travel"));
    const QCommandLineOption scene(QStringLiteral("render-scene"), QStringLiteral("Paint the background scene."),
                                   QStringLiteral("file"));
    parser.addOptions({dark, size, grab, dialog, pull, scene});
    parser.process(app);

    if (parser.isSet(scene)) {
        QImage image(parseSize(parser.value(size), QSize(1200, 800)), QImage::Format_ARGB32);
        image.fill(Qt::transparent);
        {
            QPainter p(&image);
            scene::paintBackgroundScene(p, image.size(), parser.isSet(dark));
        }
        if (!image.save(parser.value(scene))) {
            std::fprintf(stderr, "Could not write %s\n", qPrintable(parser.value(scene)));
            return 1;
        }
        return 0;
    }

    AppTheme::instance()->setDark(parser.isSet(dark));
    const QSize windowSize = parseSize(parser.value(size), QSize(390, 844));

    QQmlApplicationEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/"));
    engine.setInitialProperties({{QStringLiteral("width"), windowSize.width()},
                                 {QStringLiteral("height"), windowSize.height()},
                                 {QStringLiteral("openDialog"), parser.isSet(dialog)},
                                 {QStringLiteral("pullTravel"), parser.value(pull).toDouble()}});
    engine.load(QUrl(QStringLiteral("qrc:/gallery/Gallery.qml")));
    if (engine.rootObjects().isEmpty())
        return 1;
    auto *window = qobject_cast<QQuickWindow *>(engine.rootObjects().first());
    if (!window)
        return 1;

    if (parser.isSet(grab)) {
        const QString file = parser.value(grab);
        // Long enough for the entrance, the sheet's rise and the images to settle.
        QTimer::singleShot(1500, window, [window, file]() {
            const QImage shot = window->grabWindow();
            if (!shot.save(file)) {
                std::fprintf(stderr, "Could not write %s\n", qPrintable(file));
                QCoreApplication::exit(1);
                return;
            }
            QCoreApplication::quit();
        });
    }
    return app.exec();
}

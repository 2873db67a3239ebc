// The main window on a real X display, once per scene graph: it turns opaque with the first
// frame that holds the app's view, whether the view comes during the app's entry, after
// it or never (then at the bound), and the window property a compositor reads follows.

#include "displayfacts.h"
#include "fakeplatform.h"
#include "mainwindow.h"

#include <QGuiApplication>
#include <QTemporaryDir>
#include <QtTest>

#include <xcb/xcb.h>

#include <optional>

using namespace std::chrono_literals;

namespace {

// _NET_WM_WINDOW_OPACITY as the X server holds it: nothing when the window has none.
std::optional<quint32> compositorOpacity(const QWindow &window)
{
    auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (x11 == nullptr)
        return std::nullopt;
    xcb_connection_t *c = x11->connection();
    const QByteArray name = "_NET_WM_WINDOW_OPACITY";
    xcb_intern_atom_reply_t *atom = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, name.size(), name.constData()), nullptr);
    if (atom == nullptr)
        return std::nullopt;
    xcb_get_property_reply_t *reply = xcb_get_property_reply(
        c, xcb_get_property(c, 0, xcb_window_t(window.winId()), atom->atom, XCB_ATOM_CARDINAL, 0, 1), nullptr);
    free(atom);
    std::optional<quint32> value;
    if (reply != nullptr && xcb_get_property_value_length(reply) == 4)
        value = *static_cast<const quint32 *>(xcb_get_property_value(reply));
    free(reply);
    return value;
}

bool compositorShowsOpaque(const QWindow &window)
{
    const std::optional<quint32> v = compositorOpacity(window);
    return !v || *v == 0xffffffffu;
}

} // namespace

class TestFirstFrame : public QObject
{
    Q_OBJECT

    runner::FakePlatform os;
    QTemporaryDir dir;

private Q_SLOTS:
    void initTestCase()
    {
        QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
        os.setRoamingAppDataDir(dir.path().toStdString());
        runner::setPlatform(&os);
    }

    void opaqueWithTheFirstFrame_data()
    {
        QTest::addColumn<QString>("app");
        QTest::newRow("view during the entry") << "now";
        QTest::newRow("view after the entry") << "later";
        QTest::newRow("no view") << "never";
    }
    void opaqueWithTheFirstFrame()
    {
        QFETCH(QString, app);
        runner::MainWindow window;
        // The first window fixes the scene graph for the process.
        const bool software = runner::softwareSceneGraph();
        QCOMPARE(software, qgetenv("QT_QUICK_BACKEND") == "software");
        // A view that comes makes the window opaque by its frame long before this bound.
        window.setFirstFrameBound(app == QLatin1String("never") ? 300ms : 10min);
        bool viewWhenOpaque = false;
        int changes = 0;
        connect(&window, &QWindow::opacityChanged, this, [&](qreal opacity) {
            ++changes;
            if (opacity == 1.0)
                viewWhenOpaque = window.engineHost()->rootView() != nullptr;
        });
        QVERIFY(window.createEngine({app}));
        QVERIFY(window.runApp(QStringLiteral(FIRST_FRAME_APP)));

        // No frame can have reached the screen yet: the window is hidden (on the software
        // scene graph, until the view comes) or shown transparent.
        QCOMPARE(window.isVisible(), app == QLatin1String("now") || !software);
        if (window.isVisible()) {
            QCOMPARE(window.opacity(), 0.0);
            QCOMPARE(compositorOpacity(window), std::optional<quint32>(0));
        }

        QTRY_VERIFY_WITH_TIMEOUT(window.isVisible() && window.opacity() == 1.0, 20000);
        QVERIFY(compositorShowsOpaque(window));
        QCOMPARE(viewWhenOpaque, app != QLatin1String("never"));
        if (!software)
            QCOMPARE(window.rendererInterface()->graphicsApi(), QSGRendererInterface::OpenGL);
        // Later frames leave it as it is.
        const int changesWhenOpaque = changes;
        window.update();
        QTest::qWait(100);
        QCOMPARE(changes, changesWhenOpaque);
        QCOMPARE(window.opacity(), 1.0);
    }

    void cleanupTestCase() { runner::setPlatform(nullptr); }
};

QTEST_MAIN(TestFirstFrame)
#include "tst_firstframe.moc"

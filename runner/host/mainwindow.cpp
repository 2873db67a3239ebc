#include "mainwindow.h"

#include "displayfacts.h"

#include "corechannelplugin.h"
#include "elevation.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QLocale>
#include <QScreen>

#include <chrono>

namespace runner {

namespace {

// Where the system has no readable screen.
constexpr int kFallbackX = 10;
constexpr int kFallbackY = 10;
constexpr windowrules::Size kFallbackSize{1165, 720};
constexpr auto kExitWatchdog = std::chrono::seconds(6);

windowrules::Rect physical(const QRect &r, double scale)
{
    return {int(r.left() * scale), int(r.top() * scale), int((r.left() + r.width()) * scale),
            int((r.top() + r.height()) * scale)};
}

int logical(int px, double scale)
{
    return windowrules::roundHalfUp(px / scale);
}

} // namespace

ScreenPlacement placementForScreen(QScreen *screen)
{
    std::optional<windowrules::Rect> monitor, work;
    double scale = 1.0;
    if (screen != nullptr) {
        scale = screen->devicePixelRatio() > 0 ? screen->devicePixelRatio() : 1.0;
        if (!screen->geometry().isEmpty() && !screen->availableGeometry().isEmpty()) {
            monitor = physical(screen->geometry(), scale);
            work = physical(screen->availableGeometry(), scale);
        }
    }
    const windowrules::Placement p =
        windowrules::initialPlacement(monitor, work, scale, kFallbackX, kFallbackY, kFallbackSize);
    const windowrules::Size min = windowrules::minimumTrackSize(work, scale);
    return {QRect(logical(p.x, scale), logical(p.y, scale), logical(p.size.width, scale),
                  logical(p.size.height, scale)),
            QSize(logical(min.width, scale), logical(min.height, scale))};
}

QString titleForUiLanguage(const QString &language)
{
    const windowrules::ProductNames names{VANTOREL_NAME_LATIN, VANTOREL_NAME_HANS, VANTOREL_NAME_HANT};
    return QString::fromStdString(windowrules::titleForLocaleName(language.toStdString(), names));
}

MainWindow::MainWindow()
{
    // The usual top-level decorations without the maximise button.
    setFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
             | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    const QStringList languages = QLocale::system().uiLanguages();
    setTitle(titleForUiLanguage(languages.isEmpty() ? QLocale::system().name() : languages.first()));
    const ScreenPlacement placement = placementForScreen(QGuiApplication::primaryScreen());
    setGeometry(placement.geometry);
    // Qt offers no hook into an interactive resize on every platform, so the golden
    // minimum holds and the ratio itself is left to the user.
    setMinimumSize(placement.minimumSize);
    // A dark title bar needs the Windows window manager; other platforms draw their own.

    // Whatever the app does, the window shows: at the latest this long after the app
    // started, opaque, with or without its view.
    m_firstFrameBound.setSingleShot(true);
    m_firstFrameBound.setInterval(kFirstFrameBound);
    connect(&m_firstFrameBound, &QTimer::timeout, this, [this] {
        if (!isVisible())
            show();
        becomeOpaque();
    });

    // Platforms without window opacity simply show the window.
    const QString platform = QGuiApplication::platformName();
    if (platform == QLatin1String("offscreen") || platform == QLatin1String("minimal")) {
        m_opaque = true;
        return;
    }
    // A frame counts once the sync before it held the app's view: a frame already synced
    // when the view arrived would show the window empty. Both signals come where the
    // scene graph renders, so they are watched there and only the result crosses over.
    m_syncWatch = connect(this, &QQuickWindow::afterSynchronizing, this, [this] {
        if (m_viewIn.load())
            m_frameHasView.store(true);
    }, Qt::DirectConnection);
    m_swapWatch = connect(this, &QQuickWindow::frameSwapped, this, [this] {
        if (m_frameHasView.load() && !m_opaqueQueued.exchange(true))
            QMetaObject::invokeMethod(this, &MainWindow::becomeOpaque, Qt::QueuedConnection);
    }, Qt::DirectConnection);
}

MainWindow::~MainWindow()
{
    shutDown();
}

bool MainWindow::createEngine(const QStringList &entrypointArguments)
{
    create();
    if (handle() == nullptr) {
        m_error = QStringLiteral("Cannot create the main window");
        return false;
    }
    m_host = std::make_unique<embhost::EngineHost>(*this, entrypointArguments);
    if (!m_host->isValid()) {
        m_error = QStringLiteral("Cannot create the engine");
        return false;
    }
    m_host->setRootViewCallback([this] {
        m_viewIn.store(true);
        showWithFirstFrame();
    });
    emb::BinaryMessenger &messenger = m_host->hostMessenger();
    m_plugins = std::make_unique<PluginHolder>(messenger);
    RegisterPlugins(*m_plugins);
    m_branding = std::make_unique<BrandingChannel>(messenger, [this](const QString &title) { setTitle(title); });
    m_core = std::make_unique<CoreChannelPlugin>(m_host->hostTaskRunner());
    m_core->Register(messenger);
    return true;
}

bool MainWindow::runApp(const QString &libraryPath)
{
    if (!m_host) {
        m_error = QStringLiteral("No engine");
        return false;
    }
    m_firstFrameBound.start();
    // Shown, still transparent, before the app runs where the scene graph has set-up to
    // do (a graphics context, its first shaders): it then overlaps the app's own start
    // instead of following it. The software scene graph has none, and there the early
    // show only cost the start an empty frame drawn in front of the app's: its window
    // shows with the app's view.
    if (!softwareSceneGraph())
        showWithFirstFrame();
    if (!m_host->runApp(libraryPath)) {
        m_firstFrameBound.stop();
        m_error = m_host->errorString();
        return false;
    }
    return true;
}

void MainWindow::showWithFirstFrame()
{
    if (!isVisible()) {
        if (!m_opaque)
            setOpacity(0.0);
        show();
    }
    if (m_viewIn.load())
        update();
}

void MainWindow::becomeOpaque()
{
    m_firstFrameBound.stop();
    if (m_opaque)
        return;
    m_opaque = true;
    disconnect(m_syncWatch);
    disconnect(m_swapWatch);
    setOpacity(1.0);
}

bool MainWindow::event(QEvent *e)
{
    if (e->type() == QEvent::Close) {
        shutDown();
        e->accept();
        return true;
    }
    return QQuickWindow::event(e);
}

void MainWindow::shutDown()
{
    if (m_shutDown)
        return;
    m_shutDown = true;
    m_firstFrameBound.stop();
    m_branding.reset();
    if (m_host || m_core)
        StartExitWatchdog(std::chrono::duration_cast<std::chrono::milliseconds>(kExitWatchdog));
    if (m_core) {
        m_core->Shutdown();
        m_core.reset();
    }
    if (m_host)
        m_host->shutdownEngine();
    m_plugins.reset();
    QCoreApplication::quit();
}

} // namespace runner

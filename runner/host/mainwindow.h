#pragma once
// The main window: golden-ratio size on the primary screen, no maximise button, the
// title from the UI language, the engine host with the app, the plug-ins and the three
// channels. It turns opaque with the first frame drawn after the app handed over its root
// view, and closing it shuts everything down in order.

#include "brandingchannel.h"
#include "pluginregistration.h"
#include "windowrules.h"

#include <embedding/host/enginehost.h>

#include <QQuickWindow>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <memory>

class QScreen;

namespace runner {

class CoreChannelPlugin;

// The window's rules applied to a Qt screen, in Qt's device-independent pixels.
struct ScreenPlacement {
    QRect geometry;
    QSize minimumSize;
};
ScreenPlacement placementForScreen(QScreen *screen);

QString titleForUiLanguage(const QString &language);

class MainWindow final : public QQuickWindow {
    Q_OBJECT

public:
    MainWindow();
    ~MainWindow() override;

    // The engine, the plug-ins and the channels, all before the app runs. False when the
    // native window or the engine cannot be made.
    bool createEngine(const QStringList &entrypointArguments);
    // Loads the app library and runs its entry. False when it cannot be made to run.
    bool runApp(const QString &libraryPath);
    QString errorString() const { return m_error; }

    // How long after the app started the window is shown and opaque at the latest, when
    // no frame with its view came first (an app that never hands one over, a frame that
    // never reaches the screen).
    static constexpr std::chrono::milliseconds kFirstFrameBound{5000};
    void setFirstFrameBound(std::chrono::milliseconds bound) { m_firstFrameBound.setInterval(bound); }

    embhost::EngineHost *engineHost() const { return m_host.get(); }

    // Branding channel removed, exit watchdog armed, VPN service stopped and the core
    // plug-in dropped, engine dropped, event loop ended. Runs once.
    void shutDown();

protected:
    bool event(QEvent *event) override;

private:
    // Shows the window, transparent where the platform fades windows, until the first
    // frame drawn with the app's view is on screen. Called before the app runs (where
    // the scene graph has set-up to do) and when the view arrives: once or twice, in
    // either order.
    void showWithFirstFrame();
    void becomeOpaque();
    bool m_opaque = false;
    // Set on the UI thread, read where the scene graph syncs and swaps (the render
    // thread, on the threaded loop).
    std::atomic<bool> m_viewIn{false};
    std::atomic<bool> m_frameHasView{false};
    std::atomic<bool> m_opaqueQueued{false};
    QMetaObject::Connection m_syncWatch;
    QMetaObject::Connection m_swapWatch;
    QTimer m_firstFrameBound;

    std::unique_ptr<embhost::EngineHost> m_host;
    std::unique_ptr<PluginHolder> m_plugins;
    std::unique_ptr<BrandingChannel> m_branding;
    std::unique_ptr<CoreChannelPlugin> m_core;
    bool m_shutDown = false;
    QString m_error;
};

} // namespace runner

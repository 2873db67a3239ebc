#pragma once
// Hosts the QML engine for one window: creates the engine and the in-process messenger,
// loads the app library at run time and calls its entry. The runner registers its
// channels on hostMessenger() before runApp(), so the app finds them on its first call.

#include "embedding/binarymessenger.h"
#include "embedding/host/appentry.h"
#include "embedding/inprocessmessenger.h"
#include "embedding/qt/qttaskrunner.h"

#include <QPointer>
#include <QQuickItem>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <thread>

class QQmlEngine;
class QQuickWindow;

namespace embhost {

class EngineHost final : private EngineContext {
public:
    // The window must outlive the host.
    EngineHost(QQuickWindow &window, QStringList entrypointArguments);
    ~EngineHost();
    EngineHost(const EngineHost &) = delete;
    EngineHost &operator=(const EngineHost &) = delete;

    // False when the engine could not be made.
    bool isValid() const { return m_engine != nullptr; }

    emb::BinaryMessenger &hostMessenger() { return m_messenger->host(); }
    // The app's end, for tests that stand in for the app.
    emb::BinaryMessenger &engineMessenger() { return m_messenger->engine(); }
    emb::TaskRunner &hostTaskRunner() { return m_hostRunner; }
    QQmlEngine *qmlEngine() const { return m_engine.get(); }
    QQuickItem *rootView() const { return m_root.data(); }

    // Called once the app has handed over its root view.
    void setRootViewCallback(std::function<void()> callback) { m_onRootView = std::move(callback); }

    // The app library inside the "data" folder beside the program.
    static QString appLibraryPath(const QString &programDir);

    // Loads the library and calls its entry once. False (see errorString) when the
    // library or its entry cannot be loaded or the entry refuses to start. A loaded
    // library is never unloaded: the app's code may still be on the stack or queued.
    bool runApp(const QString &libraryPath);
    QString errorString() const { return m_error; }

    // Drops the root view and the engine. The messenger stays until the host goes, so a
    // reply still queued for the app meets a live channel rather than freed memory.
    void shutdownEngine();

private:
    QQmlEngine &engine() override { return *m_engine; }
    emb::BinaryMessenger &messenger() override { return m_messenger->engine(); }
    QStringList entrypointArguments() const override { return m_arguments; }
    QSizeF viewSize() const override;
    void setRootView(QQuickItem *root) override;

    QQuickWindow &m_window;
    QStringList m_arguments;
    embqt::QtTaskRunner m_engineRunner;
    embqt::QtTaskRunner m_hostRunner;
    std::unique_ptr<emb::InProcessMessenger> m_messenger;
    std::unique_ptr<QQmlEngine> m_engine;
    QPointer<QQuickItem> m_root;
    std::function<void()> m_onRootView;
    bool m_started = false;
    QString m_error;
};

// Loads the app library on a thread of its own while the caller goes on creating the
// window and the engine; runApp then finds it loaded and only calls its entry. Failures
// are left to runApp, which meets them again. The library's static initialisation runs
// on that thread, so it must not make objects that belong to a thread: the app makes
// all of them from its entry, on the UI thread. Waits for the load when destroyed.
class AppLibraryPreload final {
public:
    explicit AppLibraryPreload(const QString &libraryPath);
    ~AppLibraryPreload();
    AppLibraryPreload(const AppLibraryPreload &) = delete;
    AppLibraryPreload &operator=(const AppLibraryPreload &) = delete;

    void wait();

private:
    std::thread m_thread;
};

} // namespace embhost

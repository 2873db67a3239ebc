#include "embedding/host/enginehost.h"

#include <QDir>
#include <QLibrary>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>

namespace embhost {

EngineHost::EngineHost(QQuickWindow &window, QStringList entrypointArguments)
    : m_window(window),
      m_arguments(std::move(entrypointArguments)),
      m_messenger(std::make_unique<emb::InProcessMessenger>(m_engineRunner, m_hostRunner)),
      m_engine(std::make_unique<QQmlEngine>())
{
    m_engine->setIncubationController(window.incubationController());
}

EngineHost::~EngineHost()
{
    shutdownEngine();
}

QString EngineHost::appLibraryPath(const QString &programDir)
{
#if defined(Q_OS_WIN)
    const QString file = QStringLiteral("app.dll");
#elif defined(Q_OS_MACOS)
    const QString file = QStringLiteral("libapp.dylib");
#else
    const QString file = QStringLiteral("libapp.so");
#endif
    return QDir(programDir).filePath(QStringLiteral("data/") + file);
}

bool EngineHost::runApp(const QString &libraryPath)
{
    if (m_started) {
        m_error = QStringLiteral("The app was already started");
        return false;
    }
    if (!m_engine) {
        m_error = QStringLiteral("No engine");
        return false;
    }
    m_started = true;
    // Deliberately leaked: the library stays for the life of the process.
    auto *library = new QLibrary(libraryPath);
    library->setLoadHints(QLibrary::PreventUnloadHint);
    if (!library->load()) {
        m_error = library->errorString();
        return false;
    }
    auto entry = reinterpret_cast<AppEntryFunction>(library->resolve(kAppEntrySymbol));
    if (entry == nullptr) {
        m_error = library->errorString();
        return false;
    }
    const int code = entry(this);
    if (code != 0) {
        m_error = QStringLiteral("The app's entry failed with code %1").arg(code);
        return false;
    }
    return true;
}

AppLibraryPreload::AppLibraryPreload(const QString &libraryPath)
    : m_thread([libraryPath] {
          // The same hint as runApp's, so both name the one loaded library.
          QLibrary library(libraryPath);
          library.setLoadHints(QLibrary::PreventUnloadHint);
          library.load();
      })
{
}

AppLibraryPreload::~AppLibraryPreload()
{
    wait();
}

void AppLibraryPreload::wait()
{
    if (m_thread.joinable())
        m_thread.join();
}

QSizeF EngineHost::viewSize() const
{
    // The window's own size: its content item follows only once the window has shown.
    return m_window.size();
}

void EngineHost::setRootView(QQuickItem *root)
{
    if (root == nullptr || !m_engine)
        return;
    delete m_root.data();
    m_root = root;
    QQuickItem *content = m_window.contentItem();
    // Sized before it enters the window, so views that wait for their window (images
    // decoded at their shown size) build once, at the final size. A window not shown yet
    // has not sized its content item: then the window's size, which the item takes on
    // showing.
    root->setSize(content->size().isEmpty() ? viewSize() : content->size());
    root->setParent(content);
    root->setParentItem(content);
    QObject::connect(content, &QQuickItem::widthChanged, root, [root, content] { root->setWidth(content->width()); });
    QObject::connect(content, &QQuickItem::heightChanged, root, [root, content] { root->setHeight(content->height()); });
    if (m_onRootView)
        m_onRootView();
}

void EngineHost::shutdownEngine()
{
    delete m_root.data();
    m_root.clear();
    m_engine.reset();
}

} // namespace embhost

/*
 * Gathers what the process can see of its display, lets windowrules judge it, and switches Qt
 * Quick to software drawing if the answer is yes. Costly questions are asked only where they
 * apply: extensions on xcb, render nodes on Wayland.
 */
#include "displayfacts.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QLoggingCategory>
#include <QQuickWindow>
#include <QSGRendererInterface>

#if defined(VANTOREL_HAVE_XCB)
#include <QtGui/qguiapplication_platform.h>
#include <xcb/xcb.h>

#include <cstdlib>
#endif

#if defined(Q_OS_UNIX)
#include <unistd.h>
#endif

Q_LOGGING_CATEGORY(lcScene, "vantorel.runner.scene")

namespace runner {

namespace {

#if defined(VANTOREL_HAVE_XCB)
// The connection belongs to Qt and is only borrowed. Without one, or without a reply, the list
// stays empty.
std::vector<std::string> serverExtensions()
{
    std::vector<std::string> names;
    auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t *connection = x11 != nullptr ? x11->connection() : nullptr;
    if (connection == nullptr)
        return names;
    xcb_list_extensions_reply_t *reply =
        xcb_list_extensions_reply(connection, xcb_list_extensions(connection), nullptr);
    if (reply == nullptr)
        return names;
    // The names carry a length and no terminating zero, so the length must be passed on.
    for (xcb_str_iterator_t it = xcb_list_extensions_names_iterator(reply); it.rem > 0; xcb_str_next(&it))
        names.emplace_back(xcb_str_name(it.data), size_t(xcb_str_name_length(it.data)));
    std::free(reply);
    return names;
}
#endif

bool renderNodeAvailable()
{
#if defined(Q_OS_UNIX)
    const QDir dri(QStringLiteral("/dev/dri"));
    // QDir::System is needed because device files are neither regular files nor folders. A node
    // counts only if this user may read and write it: a renderD128 without those rights does not.
    for (const QString &node : dri.entryList({QStringLiteral("renderD*")}, QDir::System)) {
        if (access(QFile::encodeName(dri.filePath(node)).constData(), R_OK | W_OK) == 0)
            return true;
    }
#endif
    return false;
}

// Unset, blank, "0", "false" and "no" mean no, whatever the case: " No " is trimmed and lowered to
// "no". Other values mean yes.
bool isTrue(const char *name)
{
    const QByteArray value = qgetenv(name).trimmed().toLower();
    return !value.isEmpty() && value != "0" && value != "false" && value != "no";
}

} // namespace

windowrules::DisplayFacts displayFacts()
{
    windowrules::DisplayFacts facts;
    facts.platform = QGuiApplication::platformName().toStdString();
#if defined(VANTOREL_HAVE_XCB)
    if (facts.platform == "xcb")
        facts.serverExtensions = serverExtensions();
#endif
    // Compares the start of the name only, so "wayland-egl" matches as well as "wayland".
    if (facts.platform.rfind("wayland", 0) == 0)
        facts.renderNodeAvailable = renderNodeAvailable();
    facts.softwareGlRequested = isTrue("LIBGL_ALWAYS_SOFTWARE");
    facts.backendChosenByUser = !qEnvironmentVariableIsEmpty("QT_QUICK_BACKEND")
                                || !qEnvironmentVariableIsEmpty("QSG_RHI_BACKEND");
    return facts;
}

bool chooseSceneGraph()
{
    if (!windowrules::drawWithSoftwareScene(displayFacts()))
        return false;
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    qCInfo(lcScene).noquote() << "No direct rendering on this display: Qt Quick's software scene graph draws the window";
    return true;
}

bool softwareSceneGraph()
{
    // The variables show in the backend's name only, an explicit choice in both.
    return QQuickWindow::graphicsApi() == QSGRendererInterface::Software
           || QQuickWindow::sceneGraphBackend() == QLatin1String("software");
}

} // namespace runner

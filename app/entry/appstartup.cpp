/*
 * Supplies the app's start-up object and builds the root view from QML. appStartup hands out what
 * setAppStartup registered, or else a built-in fallback whose service and sequence steps do
 * nothing but whose root view comes from createEntryRootView.
 */
#include "appstartup.h"

#include "corechannelclient.h"

#include <QLoggingCategory>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>

Q_LOGGING_CATEGORY(lcAppStartup, "AppStartup")

namespace {

class DefaultAppStartup final : public AppStartup
{
public:
    QCoro::Task<void> initializeApiService() override { co_return; }
    void ensureStartupSequence() override {}
    QQuickItem *createRootView(QQmlEngine &engine, CoreChannelClient &client, QSizeF) override
    {
        return createEntryRootView(engine, client);
    }
};

AppStartup *g_startup = nullptr;

} // namespace

AppStartup &appStartup()
{
    static DefaultAppStartup fallback;
    return g_startup ? *g_startup : fallback;
}

// Only the pointer is stored: the object must outlive its registration, and nullptr brings the
// fallback back.
void setAppStartup(AppStartup *startup)
{
    g_startup = startup;
}

QQuickItem *createEntryRootView(QQmlEngine &engine, CoreChannelClient &client)
{
    // The static modules put their qmldir files under the resource root.
    if (!engine.importPathList().contains(QStringLiteral("qrc:/")))
        engine.addImportPath(QStringLiteral("qrc:/"));
    QQmlComponent component(&engine, QUrl(QStringLiteral("qrc:/Vantorel/Entry/qml/RootView.qml")));
    if (component.isError()) {
        qCWarning(lcAppStartup).noquote() << "Cannot build the root view:" << component.errorString();
        return nullptr;
    }
    // Passed as an initial property so that the view has the client before its bindings first run.
    QObject *object = component.createWithInitialProperties(
        {{QStringLiteral("coreChannelClient"), QVariant::fromValue(static_cast<QObject *>(&client))}});
    auto *item = qobject_cast<QQuickItem *>(object);
    if (item == nullptr) {
        qCWarning(lcAppStartup).noquote() << "Cannot build the root view:" << component.errorString();
        // Frees a root that is no QQuickItem, which would otherwise leak; after a failed creation
        // the pointer is null and delete does nothing.
        delete object;
    }
    return item;
}

#pragma once
// The devices page: the account's devices against its limit, the details of each and the
// removal of the others. The screen keeps no device data of its own; every state it
// shows is the provider's at the time of the change. The view binds and forwards.

#include "apiprovider.h"
#include "providerwatch.h"
#include "async.h"
#include "navigator.h"
#include "views/pulltorefresh.h"

#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

class AppLocalizations;

// A serial of up to 8 characters whole; a longer one as its first 8, "••••" and its last 4.
QString maskSerial(const QString &serial);
// The icon name (assets/icons/device-<name>.svg) for a device's system text: "phone",
// "android", "laptop", "desktop", else "phone-button".
QString devicePlatformIcon(const QString &system);
// The system as a word ("Windows", "macOS", the localised "Mobile"...); an unknown text,
// as this app's own "windows <version>", unchanged.
QString deviceSystemLabel(const QString &system, const AppLocalizations *catalogue);

class DevicesScreenController : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(ApiProvider *apiProvider READ apiProvider WRITE setApiProvider NOTIFY providerChanged)
    Q_PROPERTY(Navigator *navigator READ navigator WRITE setNavigator NOTIFY navigatorChanged)
    Q_PROPERTY(bool hasProvider READ hasProvider NOTIFY providerChanged)
    Q_PROPERTY(bool loading READ loading NOTIFY stateChanged)
    Q_PROPERTY(QString errorMessage READ errorMessage NOTIFY stateChanged)
    // What a failed listing says: the service's refusal in its own words, else that the
    // server could not be reached.
    Q_PROPERTY(QString failureText READ failureText NOTIFY stateChanged)
    // The serials whose removal is on its way: their cards take no second removal.
    Q_PROPERTY(QStringList removing READ removing NOTIFY stateChanged)
    // "list" (the known list, kept through a failed load), "loading" (nothing known, a
    // listing out), "failed" (nothing known, the last listing failed: the retry) or
    // "empty" (the account has none).
    Q_PROPERTY(QString area READ area NOTIFY stateChanged)
    // The count against the limit ("3 / 3"), the count alone while no limit was read,
    // and a dash while no list is known: never a count or limit that was not read.
    Q_PROPERTY(QString summaryText READ summaryText NOTIFY stateChanged)
    // One map per device, in the provider's order: "name", "system", "systemLabel",
    // "serial", "maskedSerial", "isCurrent", "createdAt", "updatedAt", "icon".
    Q_PROPERTY(QVariantList cards READ cards NOTIFY stateChanged)
    Q_PROPERTY(int deviceCount READ deviceCount NOTIFY stateChanged)
    Q_PROPERTY(int deviceLimit READ deviceLimit NOTIFY stateChanged)
    Q_PROPERTY(RefreshHandler refreshHandler READ refreshHandler CONSTANT)

public:
    static inline const QString kDeviceIdNotFound = QStringLiteral("Device ID not found");

    explicit DevicesScreenController(QObject *parent = nullptr);
    ~DevicesScreenController() override;

    // The provider given to the screen, else the one of the nearest state scope.
    ApiProvider *apiProvider() const;
    void setApiProvider(ApiProvider *provider);
    Navigator *navigator() const { return m_navigator; }
    void setNavigator(Navigator *navigator);
    bool hasProvider() const { return apiProvider() != nullptr; }

    // A listing or a removal is on its way.
    bool loading() const;
    QString errorMessage() const;
    QString failureText() const;
    QStringList removing() const { return QStringList(m_removing.cbegin(), m_removing.cend()); }
    QString area() const;
    QVariantList cards() const;
    int deviceCount() const;
    int deviceLimit() const;
    QString summaryText() const;
    RefreshHandler refreshHandler();

    // After the first frame: the listing starts, not awaited.
    Q_INVOKABLE void start();
    // The header's refresh and the pull gesture: another listing, also while one runs.
    // Asked for, a failure is told (the list known stays).
    Q_INVOKABLE void reload();
    // The failure state's retry, told like a refresh.
    Q_INVOKABLE void retry();
    // The details dialog's remove action (the view has closed the dialog).
    Q_INVOKABLE void removeDevice(const QVariantMap &card);
    // The full serial on the clipboard, never the masked one.
    Q_INVOKABLE void copySerial(const QString &serial);
    Q_INVOKABLE void goBack();
    Q_INVOKABLE void dispose();

    // The running flows, for the tests.
    QCoro::Task<void> reloadFlow();
    QCoro::Task<void> removeDeviceFlow(QVariantMap card);

Q_SIGNALS:
    void providerChanged();
    void navigatorChanged();
    void stateChanged();

private:
    const AppLocalizations *catalogue() const;
    QString failureTitle() const;

    ProviderWatch m_providerWatch{this, [this]() { stateChanged(); }};
    QPointer<Navigator> m_navigator;
    QSet<QString> m_removing;
    Liveness m_liveness;
};

#pragma once
// The server picker: the automatic choice and one entry per country, with the server
// count and the best latency of that country's servers, measured once per opening.

#include "dashboardcontroller.h"
#include "latencyprogress.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <memory>

class CancelGroup;

namespace ServerPicker {

struct CountryGroup
{
    QString country;
    QString name; // localised
    QList<int> servers; // indices into the list, in list order
};

// Servers without a "country" text belong to no group; groups are sorted by their
// localised names, compared by code units.
QList<CountryGroup> groupByCountry(const QVariantList &servers, const QString &localeTag);

} // namespace ServerPicker

class ServerPickerController : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(DashboardController *dashboard READ dashboard WRITE setDashboard NOTIFY changed)
    Q_PROPERTY(QString localeTag READ localeTag WRITE setLocaleTag NOTIFY changed)
    Q_PROPERTY(bool hasAccount READ hasAccount NOTIFY changed)
    Q_PROPERTY(bool isSmartZone READ isSmartZone NOTIFY changed)
    // One map per country: country, name, flag, count, selected, restricted, latency.
    Q_PROPERTY(QVariantList entries READ entries NOTIFY changed)
    Q_PROPERTY(bool pingsStarted READ pingsStarted NOTIFY changed)

public:
    explicit ServerPickerController(QObject *parent = nullptr);
    ~ServerPickerController() override;

    DashboardController *dashboard() const { return m_dashboard; }
    void setDashboard(DashboardController *d);
    QString localeTag() const { return m_localeTag; }
    void setLocaleTag(const QString &tag);
    bool hasAccount() const { return m_dashboard && m_dashboard->hasAccount(); }
    bool isSmartZone() const;
    QVariantList entries() const;
    bool pingsStarted() const { return m_pingsStarted; }
    const QHash<QString, LatencyProgress> &latency() const { return m_latency; }

    Q_INVOKABLE void selectSmart();
    Q_INVOKABLE void selectCountry(const QString &country);
    // Once per opening; the view calls it after a frame that has servers.
    Q_INVOKABLE void startPings();
    void onPingResult(const QVariantMap &server, std::optional<int> latency);

Q_SIGNALS:
    void changed();
    void closeRequested();
    void usageLimitRequested();

private:
    QPointer<DashboardController> m_dashboard;
    QString m_localeTag = QStringLiteral("en");
    bool m_pingsStarted = false;
    QHash<QString, LatencyProgress> m_latency;
    std::shared_ptr<CancelGroup> m_group;
};

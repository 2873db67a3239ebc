#pragma once
// The server picker: the automatic choice and one entry per country, with the server
// count and the best latency of that country's servers, measured once per opening.

#include "dashboardcontroller.h"
#include "latencyprogress.h"

#include <QAbstractListModel>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <optional>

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

// One country entry as the list shows it.
struct CountryRow
{
    QString country;
    QString name; // localised
    QString flag;
    int count = 0; // servers plus the provider's offset
    bool selected = false;
    bool restricted = false;
    std::optional<LatencyProgress> latency;

    bool operator==(const CountryRow &) const = default;
};

} // namespace ServerPicker

// The country entries. A row keeps its identity for as long as its country is listed:
// an update changes only the roles that differ, so the view keeps the row's delegate
// (and a press on it) through the ping results of the first seconds.
class CountryListModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ANONYMOUS
    Q_PROPERTY(int count READ rowCount NOTIFY countChanged)

public:
    enum Role { CountryRole = Qt::UserRole + 1, NameRole, FlagRole, CountRole, SelectedRole, RestrictedRole, LatencyRole };

    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    const QList<ServerPicker::CountryRow> &rows() const { return m_rows; }
    // Countries gone are removed, new ones inserted where they sort, the others changed
    // in place; only a new order of the countries kept resets the list.
    void setRows(QList<ServerPicker::CountryRow> rows);
    void setLatency(const QString &country, const LatencyProgress &latency);

Q_SIGNALS:
    void countChanged();

private:
    void updateRow(int row, const ServerPicker::CountryRow &next);

    QList<ServerPicker::CountryRow> m_rows;
};

class ServerPickerController : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(DashboardController *dashboard READ dashboard WRITE setDashboard NOTIFY changed)
    Q_PROPERTY(QString localeTag READ localeTag WRITE setLocaleTag NOTIFY changed)
    Q_PROPERTY(bool hasAccount READ hasAccount NOTIFY changed)
    Q_PROPERTY(bool isSmartZone READ isSmartZone NOTIFY changed)
    // One row per country; its roles are CountryRow's fields.
    Q_PROPERTY(CountryListModel *countries READ countries CONSTANT)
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
    CountryListModel *countries() { return &m_countries; }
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
    // The rows from the dashboard's servers and selection and the latency so far.
    void refreshRows();

    QPointer<DashboardController> m_dashboard;
    QString m_localeTag = QStringLiteral("en");
    bool m_pingsStarted = false;
    QHash<QString, LatencyProgress> m_latency;
    CountryListModel m_countries{this};
    std::shared_ptr<CancelGroup> m_group;
};

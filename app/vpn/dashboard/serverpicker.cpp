/*
 * Builds the country list of the server picker, applies the user's choice and feeds ping results
 * into the rows. Any change of dashboard or locale goes through refreshRows, which groups the
 * backend's servers by country and hands a full set of rows to CountryListModel::setRows, where it
 * is merged into the rows on show. Ping results take a shorter path: onPingResult updates
 * m_latency and then one row. The map outlives each rebuild of the rows, so measured latencies are
 * copied back into them.
 */
#include "serverpicker.h"

#include "dashboardcontroller.h"
#include "keyedtaskpool.h"
#include "regionnames.h"

#include <algorithm>

namespace ServerPicker {

QList<CountryGroup> groupByCountry(const QVariantList &servers, const QString &localeTag)
{
    QList<CountryGroup> groups;
    // Maps a country to its position in groups. The positions hold only until the sort below,
    // which moves the groups.
    QHash<QString, qsizetype> at;
    for (int i = 0; i < servers.size(); ++i) {
        const QVariant c = servers[i].toMap().value(QStringLiteral("country"));
        // A missing or non-text country is skipped here, since toString would turn a number into a
        // country of its own.
        if (c.typeId() != QMetaType::QString)
            continue;
        const QString country = c.toString();
        if (country.isEmpty())
            continue;
        auto it = at.find(country);
        if (it == at.end()) {
            // The size before the append is the index the new group is about to get.
            it = at.insert(country, groups.size());
            groups.append({country, regionNameFor(country, localeTag), {}});
        }
        groups[*it].servers.append(i);
    }
    // Stable, so countries with equal names stay in the order in which their first servers appear.
    std::stable_sort(groups.begin(), groups.end(),
                     [](const CountryGroup &a, const CountryGroup &b) { return a.name < b.name; });
    return groups;
}

} // namespace ServerPicker

using ServerPicker::CountryRow;

int CountryListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant CountryListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const CountryRow &r = m_rows[index.row()];
    switch (role) {
    case CountryRole:
        return r.country;
    case NameRole:
        return r.name;
    case FlagRole:
        return r.flag;
    case CountRole:
        return r.count;
    case SelectedRole:
        return r.selected;
    case RestrictedRole:
        return r.restricted;
    case LatencyRole:
        // A country without a measurement yields an invalid QVariant, which QML sees as undefined.
        return r.latency ? QVariant::fromValue(*r.latency) : QVariant();
    default:
        return {};
    }
}

QHash<int, QByteArray> CountryListModel::roleNames() const
{
    return {{CountryRole, "country"}, {NameRole, "name"},         {FlagRole, "flag"},
            {CountRole, "count"},     {SelectedRole, "selected"}, {RestrictedRole, "restricted"},
            {LatencyRole, "latency"}};
}

// Both rows must be for the same country: the country is not compared, so a difference there would
// go unannounced.
void CountryListModel::updateRow(int row, const CountryRow &next)
{
    CountryRow &r = m_rows[row];
    QList<int> roles;
    if (r.name != next.name)
        roles << NameRole;
    if (r.flag != next.flag)
        roles << FlagRole;
    if (r.count != next.count)
        roles << CountRole;
    if (r.selected != next.selected)
        roles << SelectedRole;
    if (r.restricted != next.restricted)
        roles << RestrictedRole;
    if (r.latency != next.latency)
        roles << LatencyRole;
    if (roles.isEmpty())
        return;
    r = next;
    const QModelIndex at = index(row);
    emit dataChanged(at, at, roles);
}

void CountryListModel::setRows(QList<CountryRow> next)
{
    const int before = int(m_rows.size());
    QHash<QString, int> wanted;
    for (int i = 0; i < next.size(); ++i)
        wanted.insert(next[i].country, i);
    // The countries kept must keep their order, or the rows cannot stay where they are.
    int last = -1;
    bool inOrder = true;
    for (const CountryRow &r : std::as_const(m_rows)) {
        const auto it = wanted.constFind(r.country);
        if (it == wanted.constEnd())
            continue;
        // With rows A, B, C and next A, C, D the kept countries map to 0 and 1, which rises, so
        // the rows can be edited in place. With next C, A they map to 1 and 0, and the list is
        // reset.
        inOrder = inOrder && *it > last;
        last = *it;
    }
    if (!inOrder) {
        beginResetModel();
        m_rows = std::move(next);
        endResetModel();
    } else {
        // Runs from the end so that a removal does not shift the rows still to be visited.
        for (int i = int(m_rows.size()) - 1; i >= 0; --i) {
            if (wanted.contains(m_rows[i].country))
                continue;
            beginRemoveRows({}, i, i);
            m_rows.removeAt(i);
            endRemoveRows();
        }
        // What is left is next in its order, with gaps where new countries go.
        for (int i = 0; i < next.size(); ++i) {
            // With A, C left and next A, B, C: A matches at 0, B is inserted at 1 and pushes C to
            // 2, where it matches in turn.
            if (i < m_rows.size() && m_rows[i].country == next[i].country) {
                updateRow(i, next[i]);
                continue;
            }
            beginInsertRows({}, i, i);
            m_rows.insert(i, next[i]);
            endInsertRows();
        }
    }
    // Compared with the count at the start, so replacing one country with another emits nothing.
    if (m_rows.size() != before)
        emit countChanged();
}

void CountryListModel::setLatency(const QString &country, const LatencyProgress &latency)
{
    for (int i = 0; i < m_rows.size(); ++i) {
        if (m_rows[i].country != country)
            continue;
        if (m_rows[i].latency == latency)
            return;
        m_rows[i].latency = latency;
        const QModelIndex at = index(i);
        emit dataChanged(at, at, {LatencyRole});
        return;
    }
}

ServerPickerController::ServerPickerController(QObject *parent) : QObject(parent) {}

ServerPickerController::~ServerPickerController()
{
    // Cancelling the group stops results still under way from being passed on, as the ping
    // callback checks it.
    if (m_group)
        m_group->cancelAll();
}

void ServerPickerController::setDashboard(DashboardController *d)
{
    if (m_dashboard == d)
        return;
    if (m_dashboard)
        m_dashboard->disconnect(this);
    m_dashboard = d;
    if (d) {
        connect(d, &DashboardController::changed, this, [this] {
            refreshRows();
            emit changed();
        });
    }
    // The rows are rebuilt before changed() is emitted, so its handlers already find the new list.
    refreshRows();
    emit changed();
}

void ServerPickerController::setLocaleTag(const QString &tag)
{
    if (tag == m_localeTag)
        return;
    m_localeTag = tag;
    refreshRows();
    emit changed();
}

bool ServerPickerController::isSmartZone() const
{
    return m_dashboard && m_dashboard->isSmartZone();
}

void ServerPickerController::refreshRows()
{
    QList<CountryRow> rows;
    DashboardBackend *b = m_dashboard ? m_dashboard->backend() : nullptr;
    if (b && b->hasAccount()) {
        const bool smart = b->isSmartZone();
        const QString zone = b->selectedZoneName();
        const int offset = b->serverCountPerRegionOffset();
        for (const auto &g : ServerPicker::groupByCountry(b->servers(), m_localeTag)) {
            CountryRow r;
            r.country = g.country;
            r.name = g.name;
            r.flag = flagEmojiFor(g.country);
            // Three servers and an offset of 2 are shown as 5; the offset affects this number
            // only, not the servers pinged.
            r.count = int(g.servers.size()) + offset;
            // In smart mode no country is marked, even if the stored zone name matches one.
            r.selected = !smart && zone == g.country;
            r.restricted = b->isCountryRestricted(g.country);
            // The rows are built anew each time, so without this copy a refresh would clear the
            // latencies already measured.
            if (const auto it = m_latency.constFind(g.country); it != m_latency.constEnd())
                r.latency = *it;
            rows.append(std::move(r));
        }
    }
    m_countries.setRows(std::move(rows));
}

void ServerPickerController::selectSmart()
{
    DashboardBackend *b = m_dashboard ? m_dashboard->backend() : nullptr;
    if (!b)
        return;
    b->selectZone(QStringLiteral("Smart"));
    b->setSelectedZoneName(QStringLiteral("Auto"));
    // Handlers of closeRequested() may destroy the picker or the dashboard. After the emit only
    // this local guarded pointer is used, and no member.
    QPointer<DashboardController> d = m_dashboard;
    emit closeRequested();
    if (d)
        d->applyNodeSelection(std::nullopt, false, false, true);
}

void ServerPickerController::selectCountry(const QString &country)
{
    DashboardBackend *b = m_dashboard ? m_dashboard->backend() : nullptr;
    if (!b)
        return;
    // A restricted country leaves the current selection untouched and the picker open; only the
    // usage limit is signalled.
    if (b->isCountryRestricted(country)) {
        emit usageLimitRequested();
        return;
    }
    b->setSelectedZoneName(country);
    b->selectZone(country);
    QPointer<DashboardController> d = m_dashboard;
    emit closeRequested();
    if (d)
        d->applyNodeSelection(country, false, false, true);
}

void ServerPickerController::startPings()
{
    DashboardBackend *b = m_dashboard ? m_dashboard->backend() : nullptr;
    if (m_pingsStarted || !b || !b->hasAccount())
        return;
    const QVariantList list = b->servers();
    if (list.isEmpty())
        return;
    // Set only once there are servers to ping, so a call made before the account or the list is
    // ready can be repeated.
    m_pingsStarted = true;
    QList<QVariantMap> servers;
    for (const auto &g : ServerPicker::groupByCountry(list, m_localeTag)) {
        // The entry starts with the number of servers to be pinged in that country. It must exist
        // before the first result, because onPingResult drops countries it does not find here.
        m_latency.insert(g.country, LatencyProgress{int(g.servers.size()), 0, std::nullopt});
        for (int i : g.servers)
            servers.append(list[i].toMap());
    }
    refreshRows();
    emit changed();
    m_group = std::make_shared<CancelGroup>();
    auto group = m_group;
    QPointer<ServerPickerController> self(this);
    // The callback owns a reference to the group and only a guarded pointer to the picker, so a
    // late result neither keeps the picker alive nor reaches it after it has gone.
    b->pingServers(servers, group, [self, group](const QVariantMap &server, std::optional<int> latency) {
        if (self && !group->cancelled())
            self->onPingResult(server, latency);
    });
}

void ServerPickerController::onPingResult(const QVariantMap &server, std::optional<int> latency)
{
    const auto it = m_latency.find(server.value(QStringLiteral("country")).toString());
    if (it == m_latency.end())
        return;
    // Changes the entry inside m_latency itself, so the next refreshRows shows the same value as
    // the row updated below.
    it->record(latency);
    // Only that row's latency: a rebuild of the list would drop a press on any row.
    m_countries.setLatency(it.key(), *it);
}

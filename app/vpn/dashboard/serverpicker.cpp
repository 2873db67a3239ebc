#include "serverpicker.h"

#include "dashboardcontroller.h"
#include "keyedtaskpool.h"
#include "regionnames.h"

#include <algorithm>

namespace ServerPicker {

QList<CountryGroup> groupByCountry(const QVariantList &servers, const QString &localeTag)
{
    QList<CountryGroup> groups;
    QHash<QString, qsizetype> at;
    for (int i = 0; i < servers.size(); ++i) {
        const QVariant c = servers[i].toMap().value(QStringLiteral("country"));
        if (c.typeId() != QMetaType::QString)
            continue;
        const QString country = c.toString();
        if (country.isEmpty())
            continue;
        auto it = at.find(country);
        if (it == at.end()) {
            it = at.insert(country, groups.size());
            groups.append({country, regionNameFor(country, localeTag), {}});
        }
        groups[*it].servers.append(i);
    }
    std::stable_sort(groups.begin(), groups.end(),
                     [](const CountryGroup &a, const CountryGroup &b) { return a.name < b.name; });
    return groups;
}

} // namespace ServerPicker

ServerPickerController::ServerPickerController(QObject *parent) : QObject(parent) {}

ServerPickerController::~ServerPickerController()
{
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
    if (d)
        connect(d, &DashboardController::changed, this, &ServerPickerController::changed);
    emit changed();
}

void ServerPickerController::setLocaleTag(const QString &tag)
{
    if (tag == m_localeTag)
        return;
    m_localeTag = tag;
    emit changed();
}

bool ServerPickerController::isSmartZone() const
{
    return m_dashboard && m_dashboard->isSmartZone();
}

QVariantList ServerPickerController::entries() const
{
    QVariantList out;
    DashboardBackend *b = m_dashboard ? m_dashboard->backend() : nullptr;
    if (!b || !b->hasAccount())
        return out;
    const bool smart = b->isSmartZone();
    const QString zone = b->selectedZoneName();
    const int offset = b->serverCountPerRegionOffset();
    for (const auto &g : ServerPicker::groupByCountry(b->servers(), m_localeTag)) {
        QVariantMap e;
        e[QStringLiteral("country")] = g.country;
        e[QStringLiteral("name")] = g.name;
        e[QStringLiteral("flag")] = flagEmojiFor(g.country);
        e[QStringLiteral("count")] = int(g.servers.size()) + offset;
        e[QStringLiteral("selected")] = !smart && zone == g.country;
        e[QStringLiteral("restricted")] = b->isCountryRestricted(g.country);
        const auto it = m_latency.constFind(g.country);
        e[QStringLiteral("latency")] = it == m_latency.constEnd() ? QVariant() : QVariant::fromValue(*it);
        out.append(e);
    }
    return out;
}

void ServerPickerController::selectSmart()
{
    DashboardBackend *b = m_dashboard ? m_dashboard->backend() : nullptr;
    if (!b)
        return;
    b->selectZone(QStringLiteral("Smart"));
    b->setSelectedZoneName(QStringLiteral("Auto"));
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
    m_pingsStarted = true;
    QList<QVariantMap> servers;
    for (const auto &g : ServerPicker::groupByCountry(list, m_localeTag)) {
        m_latency.insert(g.country, LatencyProgress{int(g.servers.size()), 0, std::nullopt});
        for (int i : g.servers)
            servers.append(list[i].toMap());
    }
    emit changed();
    m_group = std::make_shared<CancelGroup>();
    auto group = m_group;
    QPointer<ServerPickerController> self(this);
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
    it->record(latency);
    emit changed();
}

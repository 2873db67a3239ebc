// The server list, the zone choice and the legal documents. None of the calls raises to
// its caller: failures end as empty lists, the cached documents or errorMessage.

#include "apicallrunner.h"
#include "apiprovider.h"
#include "models.h"
#include "providercall.h"

#include <QDebug>

namespace {

// "Smart" is the argument that asks selectZone for the automatic choice, "Auto" is the zone name
// held while that choice is on, and "_Auto" is a suffix cut from a picked zone before it is kept.
const QString kSmartZone = QStringLiteral("Smart");
const QString kAutoName = QStringLiteral("Auto");
const QString kAutoSuffix = QStringLiteral("_Auto");

// The presence checks matter because toLongLong() gives 0 for an absent or null value, so an
// answer without a code would otherwise pass as a success.
bool isCodeZero(const QVariantMap &result)
{
    const QVariant code = result.value(QStringLiteral("code"));
    return code.isValid() && !code.isNull() && code.toLongLong() == 0;
}

// A refusal and a missing or mistyped list both come back as an empty list, which
// fetchAndTakeServers treats as nothing to take.
QVariantList serverMapsOf(const QVariantMap &result)
{
    const QVariant servers = result.value(QStringLiteral("servers"));
    QVariantList out;
    if (!isCodeZero(result) || servers.typeId() != QMetaType::QVariantList)
        return out;
    for (const QVariant &node : servers.toList())
        out.append(ApiProvider::serverMapOf(node.toMap()));
    return out;
}

// Stored and freshly fetched documents both pass through here, so the same completeness rule holds
// for the two.
QVariantList completeDocuments(const QVariant &documents)
{
    QVariantList out;
    for (const Json &doc : completeLegalDocuments(json::fromVariant(documents)))
        out.append(json::toVariant(doc));
    return out;
}

} // namespace

// The zone serves as the id too. The display name is built from two fields: city "Paris" and
// country "France" give "Paris, France".
QVariantMap ApiProvider::serverMapOf(const QVariantMap &node)
{
    auto text = [&node](const char *key) { return node.value(QLatin1String(key)).toString(); };
    const QVariant premium = node.value(QStringLiteral("premium"));
    QVariantMap server;
    server.insert(QStringLiteral("id"), text("zone"));
    server.insert(QStringLiteral("country"), text("country"));
    server.insert(QStringLiteral("city"), text("city"));
    server.insert(QStringLiteral("zone"), text("zone"));
    server.insert(QStringLiteral("addr"), text("addr"));
    // Only a real boolean true counts; a string "true" or a number 1 reads as not premium.
    server.insert(QStringLiteral("premium"), premium.typeId() == QMetaType::Bool && premium.toBool());
    server.insert(QStringLiteral("name"), text("city") + QStringLiteral(", ") + text("country"));
    return server;
}

QCoro::Task<QVariantList> ApiProvider::fetchServers()
{
    auto call = m_apiService.getServers();
    const QVariantMap result = co_await call;
    co_return serverMapsOf(result);
}

// True means that the call ran to its end, not that servers came. loadServers learns that from the
// reads count of m_serversLoad instead.
QCoro::Task<bool> ApiProvider::fetchAndTakeServers(QPointer<ApiProvider> self)
{
    if (!self)
        co_return false;
    auto fetch = self->fetchServers();
    const QVariantList servers = co_await fetch;
    // Nothing from the service leaves the list already shown.
    if (self && !servers.isEmpty()) {
        self->m_servers = servers;
        self->m_serversLoad.learn();
        if (self->m_store)
            self->m_store->setServerList(servers);
    }
    co_return true;
}

QCoro::Task<void> ApiProvider::loadServers()
{
    // The provider can be destroyed while this coroutine is suspended, so members are touched
    // after the wait only once self has been checked.
    QPointer<ApiProvider> self(this);
    if (m_store) {
        // A kept list is shown before the request starts and marked with know(), not learn(), so
        // it does not pass for a fresh read.
        if (const auto cached = m_store->serverList(); cached && !cached->isEmpty()) {
            m_servers = *cached;
            m_serversLoad.know();
            notify();
        }
    }
    m_serversLoad.begin();
    // Taken before the run, so that a higher count afterwards shows that a list arrived meanwhile.
    const int before = m_serversLoad.reads;
    // The listeners hear of the start and the end; the shared loading flag stays as it
    // is, so a server refresh does not show as the screen's busy state. The list is the
    // same for every account, so it outlives a change of session.
    auto run = runProviderCall<bool>(
        self, [self]() { return fetchAndTakeServers(self); },
        {.loading = [](ApiProvider &provider, bool) { provider.notify(); }, .sessionBound = false});
    const std::optional<ApiResult<bool>> result = co_await run;
    if (!self)
        co_return;
    // Failed: no servers came, whether the service refused, gave none or never answered.
    m_serversLoad.end(result ? std::optional<bool>(m_serversLoad.reads > before) : std::nullopt);
    if (!result) {
        notify();
        co_return;
    }
    // The message is set only when the run failed and there is no list to show; with a cached or
    // earlier list in place the failure stays silent.
    if (!result->success && m_servers.isEmpty()) {
        m_errorMessage = QStringLiteral("Failed to load servers");
        notify();
    }
}

// The cached list is taken by value because it must survive the wait and is the result of every
// failure. An exception from onSuccess is caught too, and ends in onError and the cached list; one
// from onError reaches the caller.
QCoro::Task<QVariantList> ApiProvider::fetchLegalDocuments(QVariantList cached,
                                                           std::function<QCoro::Task<QVariantMap>()> fetcher,
                                                           std::function<void(const QString &)> onError,
                                                           std::function<void(const QVariantList &)> onSuccess)
{
    QString failure;
    try {
        auto fetch = fetcher();
        const QVariantMap result = co_await fetch;
        const QVariant data = result.value(QStringLiteral("data"));
        const QVariantList documents = data.typeId() == QMetaType::QVariantMap
            ? completeDocuments(data.toMap().value(QStringLiteral("legals")))
            : QVariantList();
        if (isCodeZero(result) && !documents.isEmpty()) {
            if (onSuccess)
                onSuccess(documents);
            co_return documents;
        }
        // A success without a complete document says nothing about why; a refusal
        // carries the service's own reason.
        const QString message = result.value(QStringLiteral("message")).toString();
        // The condition groups as (code zero or no message). Code 0 with message "ok" gives the
        // fixed text, while code 5 with message "Blocked" gives "Blocked".
        failure = isCodeZero(result) || message.isEmpty() ? QStringLiteral("Invalid legal response") : message;
    } catch (...) {
        failure = ApiCallRunner::errorText(std::current_exception());
    }
    if (onError)
        onError(failure);
    co_return cached;
}

QCoro::Task<QVariantList> ApiProvider::syncLegalDocuments()
{
    QPointer<ApiProvider> self(this);
    // The store has its own guarded pointer, so fresh documents can still be saved when the
    // provider is gone but the store is not.
    QPointer<AppDataStore> store = m_store;
    QVariantList cached;
    if (store) {
        if (const auto stored = store->loadLegalDocuments())
            cached = completeDocuments(*stored);
    }
    // The stored copy is published before the request, replacing what was held, even when it is
    // empty.
    m_legalDocuments = cached;
    notify();

    ApiService *service = &m_apiService;
    std::exception_ptr failure;
    QVariantList documents;
    try {
        auto fetch = fetchLegalDocuments(
            cached, [service]() { return service->getLegalDocuments(); },
            [](const QString &error) {
                qDebug().noquote() << QStringLiteral("[ApiProvider] Failed to sync legal documents: ") + error;
            },
            [store](const QVariantList &fresh) {
                if (store)
                    store->saveLegalDocuments(fresh);
            });
        documents = co_await fetch;
    } catch (...) {
        // Held back rather than thrown at once, so that listeners are notified before the caller
        // sees it.
        failure = std::current_exception();
    }
    // Without the provider no member may be touched, but the caller still gets the documents or
    // the error.
    if (!self) {
        if (failure)
            std::rethrow_exception(failure);
        co_return documents;
    }
    if (!failure)
        m_legalDocuments = documents;
    notify();
    if (failure)
        std::rethrow_exception(failure);
    co_return QVariantList(m_legalDocuments);
}

QCoro::Task<QVariantList> ApiProvider::ensureLegalDocuments()
{
    QPointer<ApiProvider> self(this);
    // Callers that arrive during a run share it; once it has finished, the next call starts a new
    // one.
    if (!m_legalSyncInFlight.isValid() || m_legalSyncInFlight.isDone())
        m_legalSyncInFlight = SharedTask<QVariantList>(syncLegalDocuments());
    // A local copy keeps hold of this run even if the member is cleared or replaced during the
    // wait.
    const SharedTask<QVariantList> flight = m_legalSyncInFlight;
    std::optional<QVariantList> documents;
    std::exception_ptr failure;
    try {
        documents = co_await flight;
    } catch (...) {
        failure = std::current_exception();
    }
    // Only a finished handle is dropped: a caller woken late must not forget a newer run.
    if (self && m_legalSyncInFlight.isDone())
        m_legalSyncInFlight = SharedTask<QVariantList>();
    if (failure)
        std::rethrow_exception(failure);
    co_return std::move(*documents);
}

// A missing or empty saved name means the automatic choice, matching the nullopt that selectZone
// stores for it.
void ApiProvider::applySavedZone()
{
    if (!m_store)
        return;
    if (const auto saved = m_store->selectedZone(); saved && !saved->isEmpty()) {
        m_selectedZoneName = *saved;
        m_isSmartZone = false;
    } else {
        m_isSmartZone = true;
        m_selectedZoneName = kAutoName;
    }
    notify();
}

void ApiProvider::selectZone(const QString &zone)
{
    if (zone == kSmartZone) {
        m_isSmartZone = true;
        m_selectedZoneName = kAutoName;
        if (m_store)
            m_store->setSelectedZone(std::nullopt);
        notify();
        return;
    }
    m_isSmartZone = false;
    // "Germany_Auto" becomes "Germany", and that shorter name is what gets checked, held and
    // stored.
    const QString name = zone.endsWith(kAutoSuffix) ? QString(zone).remove(kAutoSuffix) : zone;
    if (isCountryRestricted(name)) {
        // The second call takes the branch at the top, so it goes no deeper. It turns the smart
        // flag back on and clears the stored zone.
        selectZone(kSmartZone);
        return;
    }
    m_selectedZoneName = name;
    if (m_store)
        m_store->setSelectedZone(name);
    notify();
}

// Changes the shown name alone: the smart flag and the stored zone stay as they are.
void ApiProvider::setSelectedZoneName(const QString &name)
{
    m_selectedZoneName = name;
    notify();
}

// Limits apply only over quota and with a non-empty allowed list. With only "France" allowed,
// "Germany" is restricted; with an empty list nothing is.
bool ApiProvider::isCountryRestricted(const QString &country) const
{
    return m_overQuota && !country.isEmpty() && !m_allowedCountries.isEmpty() && !m_allowedCountries.contains(country);
}

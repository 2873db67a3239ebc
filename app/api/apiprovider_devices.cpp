// The account's devices as the screens see them: the list and limit of the last
// listing, the current-device mark, and the removal of other devices.

#include "apiprovider.h"
#include "providercall.h"
#include "resultmap.h"

#include <QDebug>

#include <algorithm>

namespace {

// A number, or a text that holds an integer; none otherwise.
std::optional<qint64> limitOf(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        return value.toLongLong();
    case QMetaType::Double:
        return qint64(value.toDouble());
    case QMetaType::QString: {
        bool ok = false;
        const qint64 parsed = value.toString().trimmed().toLongLong(&ok);
        return ok ? std::optional<qint64>(parsed) : std::nullopt;
    }
    default:
        return std::nullopt;
    }
}

QVariantList deviceListOf(const QVariant &data)
{
    if (data.typeId() == QMetaType::QVariantList)
        return data.toList();
    if (data.typeId() == QMetaType::QVariantMap)
        return data.toMap().value(QStringLiteral("devices")).toList();
    return {};
}

QCoro::Task<bool> currentDeviceCall(ApiService *service)
{
    auto looking = service->getCurrentDevice();
    const QVariantMap result = co_await looking;
    co_return resultmap::code(result) == 0;
}

// Whether a device of that serial (or id) is in the list.
bool listed(const QVariantList &devices, const QString &id)
{
    return std::any_of(devices.cbegin(), devices.cend(), [&id](const QVariant &entry) {
        const QVariantMap device = entry.toMap();
        return device.value(QStringLiteral("serial")).toString() == id || device.value(QStringLiteral("id")).toString() == id;
    });
}

} // namespace

QCoro::Task<bool> ApiProvider::listDevicesCall(QPointer<ApiProvider> self, ApiService *service)
{
    const SessionGuard session(*service);
    auto listing = service->getDevices();
    const QVariantMap result = co_await listing;
    // An answer for another sign-in, or for a provider that is gone, keeps nothing.
    if (!self || !session.stillCurrent())
        co_return false;
    if (resultmap::code(result) != 0) {
        self->m_devicesLoad.refuse(resultmap::refusal(result));
        throw UserFacingError(resultmap::messageOr(result, QStringLiteral("Failed to load devices")));
    }
    const QVariant data = resultmap::data(result);
    self->m_devices = deviceListOf(data);
    // Known also when the runner has given up on this answer: a late list still lands.
    self->m_devicesLoad.learn();
    if (data.typeId() == QMetaType::QVariantMap) {
        const std::optional<qint64> limit = limitOf(data.toMap().value(QStringLiteral("device_limit")));
        if (limit && *limit > 0)
            self->m_deviceLimit = int(std::min<qint64>(*limit, std::numeric_limits<int>::max()));
    }
    auto marking = self->loadCurrentDevice();
    co_await marking;
    // Also news when the runner has given up on it by now.
    if (self)
        self->notify();
    co_return true;
}

QCoro::Task<void> ApiProvider::loadDevices()
{
    QPointer<ApiProvider> self(this);
    ApiService *service = &m_apiService;
    m_devicesLoad.begin();
    auto run = runProviderCall<bool>(self, [self, service]() { return listDevicesCall(self, service); });
    const std::optional<ApiResult<bool>> ran = co_await run;
    if (!self)
        co_return;
    // The list stays whatever the outcome; the mark tells the screen whether it is known.
    m_devicesLoad.end(ran ? std::optional<bool>(ran->success && ran->data.value_or(false)) : std::nullopt);
    if (ran && !ran->success)
        m_errorMessage = ran->error;
    notify();
}

QCoro::Task<void> ApiProvider::loadCurrentDevice()
{
    QPointer<ApiProvider> self(this);
    ApiService *service = &m_apiService;
    auto run = runProviderCall<bool>(self, [service]() { return currentDeviceCall(service); }, {.loading = nullptr});
    const std::optional<ApiResult<bool>> ran = co_await run;
    if (!ran)
        co_return;
    if (!ran->success) {
        qDebug().noquote() << "Error loading current device: " + ran->error.value_or(QString());
        co_return;
    }
    if (ran->data.value_or(false))
        notify();
}

// The removal is the user's request, not a load: it is not given up after the runner's
// 30 s, since the service may carry it out later all the same. It ends with the request
// (whose own attempts and retries bound it), told as the service's answer says. An end
// without an answer, or a refusal of a retry that came after the first attempt was
// taken, is settled by a listing: a device no longer listed was removed.
QCoro::Task<bool> ApiProvider::removeDevice(QString id)
{
    QPointer<ApiProvider> self(this);
    const SessionGuard session(m_apiService);
    QVariantMap result;
    try {
        auto removing = m_apiService.removeDevice(id);
        result = co_await removing;
    } catch (...) {
        result = ApiService::resultMap(500, QStringLiteral("Failed to remove device"));
    }
    if (!self || !session.stillCurrent())
        co_return false;
    const qint64 code = resultmap::code(result);
    // Refused here before anything was sent: the current device, no session.
    const bool sent = code != 400 && code != 401;
    // No answer, or a retry told the device is not found (an attempt before it may have
    // removed it): the list says whether it is gone.
    const bool unsettled = !resultmap::answered(result) || code == 404;
    if (code != 0 && sent && unsettled) {
        const int before = m_devicesLoad.reads;
        auto listing = loadDevices();
        co_await listing;
        if (!self || !session.stillCurrent())
            co_return false;
        if (m_devicesLoad.reads > before && !listed(m_devices, id))
            co_return true;
    }
    if (code == 0) {
        auto listing = loadDevices();
        co_await listing;
        co_return self && session.stillCurrent();
    }
    // What the service said, in its own words; without an answer none (the screen says
    // what it says for a failure).
    if (resultmap::answered(result) || !sent)
        m_errorMessage = resultmap::messageOr(result, QStringLiteral("Failed to remove device"));
    else
        m_errorMessage.reset();
    notify();
    co_return false;
}

QCoro::Task<bool> ApiProvider::runReportedFlag(std::function<QCoro::Task<bool>()> call)
{
    QPointer<ApiProvider> self(this);
    auto run = runProviderCall<bool>(self, std::move(call), {.loading = nullptr});
    const std::optional<ApiResult<bool>> ran = co_await run;
    if (!ran)
        co_return false;
    if (!ran->success) {
        m_errorMessage = ran->error;
        notify();
        co_return false;
    }
    co_return ran->data.value_or(false);
}

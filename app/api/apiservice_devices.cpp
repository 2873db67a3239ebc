// The account's devices in the session holder: the kept list (in memory and under
// "user_devices"), the held device limit and the device stream. A failed listing never
// empties the list; an answer that comes back under another sign-in keeps nothing.

#include "apicallrunner.h"
#include "apiservice.h"
#include "clock.h"
#include "endpoints.h"

#include <algorithm>
#include <limits>

using namespace std::chrono_literals;

namespace {

const QString kUserDevices = QStringLiteral("user_devices");
const QString kListFailed = QStringLiteral("Failed to load devices");
const QString kRemoveFailed = QStringLiteral("Failed to remove device");

QString orFallback(const QString &message, const QString &fallback)
{
    return message.isEmpty() ? fallback : message;
}

// Entries are kept in the form toJson() gives them, so the list can be written to the store
// without another conversion of its entries.
QVariantList deviceMapsOf(const DeviceList &list)
{
    QVariantList maps;
    for (const DeviceEntry &entry : list.devices)
        maps.append(json::toVariant(entry.toJson()));
    return maps;
}

} // namespace

// Describes the held list as a single page: offset 0, and total is the number of entries held. The
// fromCache key is absent, not false, for fresh data, and an unknown limit is an invalid QVariant.
QVariantMap ApiService::devicesData(bool fromCache) const
{
    QVariantMap data{{QStringLiteral("devices"), m_devices},
                     {QStringLiteral("total"), m_devices.size()},
                     {QStringLiteral("offset"), 0},
                     {QStringLiteral("limit"), kDevicePageLimit},
                     {QStringLiteral("device_limit"), m_deviceLimit ? QVariant(*m_deviceLimit) : QVariant()}};
    if (fromCache)
        data.insert(QStringLiteral("fromCache"), true);
    return data;
}

// Prefers a fresh listing, then the held list. The stored list is tried only when the listing
// raised and nothing is held.
QCoro::Task<QVariantMap> ApiService::getDevices()
{
    // Must finish before m_authToken is read; otherwise a call made before the session was loaded
    // would be taken for a signed-out one.
    auto loading = loadStoredSession();
    co_await loading;
    syncClientToken();
    std::optional<QVariantMap> failure;
    if (m_authToken) {
        const SessionGuard session(*this);
        try {
            auto listing = DeviceApi(m_client).listDevices();
            ApiResponse<DeviceList> answer = co_await listing;
            if (!session.stillCurrent())
                co_return sessionChangedResult();
            // A success without its list is no listing.
            if (answer.code == 0 && !answer.data)
                answer = ApiResponse<DeviceList>::failure(500, ApiTexts::invalidFormat);
            // Has to come before the general failure branch, which would pass on the server's
            // message instead of the fixed one. With nothing held, a rate-limited answer becomes
            // an ordinary failure.
            if (isRateLimited(answer) && !m_devices.isEmpty()) {
                QVariantMap limited = resultMap(429, kRateLimitedMessage, devicesData(true));
                withRefusal(limited, answer);
                co_return limited;
            }
            if (answer.code == 0) {
                m_devices = deviceMapsOf(*answer.data);
                // An answer without a limit leaves the held one alone. Clamping comes before the
                // narrowing to int: 0 becomes 1, and 3000000000 becomes 2147483647.
                if (answer.data->deviceLimit)
                    m_deviceLimit = int(std::clamp<qint64>(*answer.data->deviceLimit, 1, std::numeric_limits<int>::max()));
                // The list has just been replaced, so the current device is marked again before
                // the list is stored and published.
                markCurrentDevice();
                if (m_sessionStore && !m_devices.isEmpty()) {
                    auto storing = m_sessionStore->setString(
                        kUserDevices, QString::fromStdString(json::fromVariant(m_devices).dump()));
                    co_await storing;
                }
                publishDevices();
                co_return resultMap(0, QStringLiteral("Devices retrieved successfully"), devicesData(false));
            }
            // The refusal keeps its code and message but carries the held list along, so the
            // caller can show both.
            if (!m_devices.isEmpty()) {
                QVariantMap kept = resultMap(answer.code, answer.message, devicesData(true));
                withRefusal(kept, answer);
                co_return kept;
            }
            failure = answerFailure(answer, kListFailed);
        } catch (...) {
            // A request that raised after the sign-in changed must not be answered with the list
            // of the new session.
            if (!session.stillCurrent())
                co_return sessionChangedResult();
            // The store is tried only when memory holds nothing. Either way the caller gets code
            // 0, with fromCache set.
            if (!m_devices.isEmpty() || restoreStoredDevices())
                co_return resultMap(0, QStringLiteral("Devices retrieved from cache"), devicesData(true));
            failure = resultMap(500, kListFailed + QStringLiteral(": ") + ApiCallRunner::errorText(std::current_exception()));
        }
    }
    // With a token, this point is reached only after a failure with nothing held, so a list found
    // here belongs to a call made without one.
    if (!m_devices.isEmpty())
        co_return resultMap(0, QStringLiteral("Using cached devices"), devicesData(true));
    // Signed out there is nothing to list; a listing that failed says so.
    if (failure)
        co_return *failure;
    // Neither a token nor a list is left at this point. The limit is taken out because one may
    // still be held from an earlier listing.
    QVariantMap none = devicesData(false);
    none.remove(QStringLiteral("device_limit"));
    co_return resultMap(0, QStringLiteral("No devices found"), none);
}

QCoro::Task<QVariantMap> ApiService::getCurrentDevice()
{
    // Taken before the pause, so a change of sign-in during those 200 ms is noticed and no device
    // of another session is returned.
    const SessionGuard session(*this);
    auto pause = sleepFor(200ms);
    co_await pause;
    if (!session.stillCurrent())
        co_return sessionChangedResult();
    // The list or the current device id may have changed during the pause, so the marks are
    // renewed before they are read.
    markCurrentDevice();
    for (const QVariant &device : std::as_const(m_devices)) {
        const QVariantMap map = device.toMap();
        if (map.value(QStringLiteral("is_current")).toBool())
            co_return resultMap(0, QStringLiteral("Current device retrieved"), map);
    }
    co_return resultMap(404, QStringLiteral("No current device"));
}

QCoro::Task<QVariantMap> ApiService::removeDevice(QString id)
{
    auto loading = loadStoredSession();
    co_await loading;
    syncClientToken();
    if (!m_authToken)
        co_return resultMap(401, ApiTexts::authenticationRequired);
    // Refuses the current device before any request is sent, whether the caller names it by id or
    // by serial. A device that is not in the held list still goes to the server.
    for (const QVariant &device : std::as_const(m_devices)) {
        const QVariantMap map = device.toMap();
        const bool named = map.value(QStringLiteral("id")).toString() == id || map.value(QStringLiteral("serial")).toString() == id;
        if (named && map.value(QStringLiteral("is_current")).toBool())
            co_return resultMap(400, QStringLiteral("The current device cannot be removed"));
    }
    const SessionGuard session(*this);
    try {
        auto removing = DeviceApi(m_client).removeDevice(id);
        const ApiResponse<NoData> answer = co_await removing;
        if (!session.stillCurrent())
            co_return sessionChangedResult();
        // The held list changes only after the server has confirmed the removal; a refusal leaves
        // it as it was.
        if (answer.code != 0)
            co_return answerFailure(answer, kRemoveFailed);
        QVariantList kept;
        for (const QVariant &device : std::as_const(m_devices)) {
            if (device.toMap().value(QStringLiteral("serial")).toString() != id)
                kept.append(device);
        }
        m_devices = kept;
        publishDevices();
        co_return resultMap(0, QStringLiteral("Device removed successfully"));
    } catch (...) {
        // Checked on the error path too, so a failure from the earlier session is not reported to
        // the new one.
        if (!session.stillCurrent())
            co_return sessionChangedResult();
        co_return resultMap(500, kRemoveFailed + QStringLiteral(": ") + ApiCallRunner::errorText(std::current_exception()));
    }
}

/*
 * Turns a membership's expiry text into a UTC instant and compares it with the app clock. A text
 * is chosen by textOf through firstNonBlank, and isPast relies on parse to read whichever text it
 * is given.
 */
#include "membershipexpiry.h"

#include "clock.h"
#include "dashboardbackend.h"

namespace MembershipExpiry {

std::optional<QDateTime> parse(const std::optional<QString> &text)
{
    if (!text)
        return std::nullopt;
    const QString t = text->trimmed();
    if (t.isEmpty())
        return std::nullopt;
    QDateTime dt = QDateTime::fromString(t, Qt::ISODateWithMs);
    if (!dt.isValid())
        dt = QDateTime::fromString(t, Qt::ISODate);
    if (!dt.isValid())
        return std::nullopt;
    // "2030-01-01T10:00:00" becomes 10:00 UTC whatever the device's zone, while the same text
    // ending in "+02:00" skips this step and becomes 08:00 UTC below.
    if (dt.timeSpec() == Qt::LocalTime)
        dt = QDateTime(dt.date(), dt.time(), Qt::UTC); // no zone given: those fields in UTC
    return dt.toUTC();
}

bool isPast(const std::optional<QString> &text)
{
    const auto at = parse(text);
    if (!at)
        return false;
    return appClock().wallMillis() > at->toMSecsSinceEpoch();
}

std::optional<QString> firstNonBlank(const std::optional<QString> &a, const std::optional<QString> &b)
{
    if (a && !a->trimmed().isEmpty())
        return a;
    if (b && !b->trimmed().isEmpty())
        return b;
    return std::nullopt;
}

std::optional<QString> textOf(const DashboardBackend *backend)
{
    std::optional<QString> provider, stored;
    if (backend) {
        try {
            if (backend->hasAccount())
                provider = backend->membershipExpiresAt();
        } catch (...) {
        }
        // Read in its own try block, so a provider that raises still leaves the stored text to
        // fall back on.
        try {
            if (backend->hasStore())
                stored = backend->storedMembershipExpiry();
        } catch (...) {
        }
    }
    return firstNonBlank(provider, stored);
}

} // namespace MembershipExpiry

/*
 * Reads and writes the member record, works out how much of its time is left and picks the card's
 * colours, icon and date text. Time texts are read through parseMembershipTime, which turns an
 * unreadable one into none; isExpiredAt counts that as expired, and the day, hour and minute
 * counts test it first, so they need no error handling of their own. Colours and icon follow the
 * status text alone and do not look at the expiry.
 */
#include "membership.h"

#include <algorithm>
#include <cmath>
#include <limits>

using namespace json;

namespace {

constexpr qint64 kMicrosPerMinute = 60'000'000;
constexpr qint64 kMicrosPerHour = 3'600'000'000;
constexpr qint64 kMicrosPerDay = 86'400'000'000;

// The integer part of a byte count; anything but a number counts as none.
qint64 wholeNumber(const Json *value)
{
    return value ? integerPart(*value) : 0;
}

// Zero once expired; that test also keeps out the epoch that expiryTime gives for an unreadable
// text, which would count as decades below zero. The clock is read again after it, so an expiry
// falling between the two reads gives a tiny negative, which the callers' whole divisions cut to
// 0.
qint64 microsLeft(const MembershipInfo &m)
{
    if (m.isExpired())
        return 0;
    return m.expiryTime().microsSinceEpoch() - nowUtc().microsSinceEpoch();
}

QVariantMap style(const char *primary, const char *secondary, const char *cardFrom, const char *cardTo,
                  const char *border, const char *shadow)
{
    const QString p = QString::fromLatin1(primary);
    const QString s = QString::fromLatin1(secondary);
    return {{QStringLiteral("primary"), p},
            {QStringLiteral("secondary"), s},
            {QStringLiteral("gradient"), QVariantList{p, s}},
            {QStringLiteral("card_gradient"), QVariantList{QString::fromLatin1(cardFrom), QString::fromLatin1(cardTo)}},
            {QStringLiteral("border_color"), QString::fromLatin1(border)},
            {QStringLiteral("shadow_color"), QString::fromLatin1(shadow)}};
}

} // namespace

TrafficQuota TrafficQuota::fromJson(const Json &usage, bool strictFlags)
{
    // A present value that is not a bool reaches asFlag only under strictFlags: an "over_quota" of
    // 1 raises there but reads as false otherwise.
    auto flag = [&](const char *key) {
        const Json *v = find(usage, key);
        if (v && !v->is_boolean() && !strictFlags)
            return false;
        return asFlag(usage, key);
    };
    TrafficQuota q;
    q.monthBytes = wholeNumber(find(usage, "month_bytes"));
    q.capBytes = wholeNumber(find(usage, "cap_bytes"));
    q.showWarning = flag("show_warning");
    q.overQuota = flag("over_quota");
    if (const Json *countries = find(usage, "allowed_countries"); countries && countries->is_array()) {
        for (const Json &item : *countries)
            q.allowedCountries.append(textForm(item));
    }
    q.resetsAt = textFormOr(usage, "resets_at");
    return q;
}

Json TrafficQuota::toJson() const
{
    // Made a list from the start, so that no countries are written as [] and not as null.
    Json countries = Json::array();
    for (const QString &c : allowedCountries)
        countries.push_back(toStd(c));
    Json out = Json::object();
    out["month_bytes"] = monthBytes;
    out["cap_bytes"] = capBytes;
    out["show_warning"] = showWarning;
    out["over_quota"] = overQuota;
    out["allowed_countries"] = std::move(countries);
    out["resets_at"] = toStd(resetsAt);
    return out;
}

MembershipInfo MembershipInfo::fromJson(const Json &data)
{
    if (!data.is_object())
        throw FormatError(std::string("Membership is not an object"));
    MembershipInfo m;
    m.id = textFormOr(data, "id");
    m.status = asText(data, "status", m.status);
    m.expiredAt = textFormOr(data, "expired_at");
    m.updatedAt = textFormOr(data, "updated_at");
    m.paid = asFlag(data, "paid");

    static const Json noUsage = Json::object();
    const Json *found = find(data, "usage");
    // Both arms name an existing value, so neither is copied, and a missing usage reads as an
    // empty object that takes the fallbacks. Assigning through the base reference replaces only
    // the quota fields and leaves those set above.
    static_cast<TrafficQuota &>(m) = TrafficQuota::fromJson(found && found->is_object() ? *found : noUsage, true);
    return m;
}

MembershipInfo MembershipInfo::fromMap(const QVariantMap &map)
{
    return fromJson(fromVariant(map));
}

Json MembershipInfo::toJson() const
{
    Json out = Json::object();
    out["id"] = toStd(id);
    out["status"] = toStd(status);
    out["expired_at"] = toStd(expiredAt);
    out["updated_at"] = toStd(updatedAt);
    out["paid"] = paid;
    // The qualified name calls the quota's writer; a bare toJson() would call this method again
    // without end.
    out["usage"] = TrafficQuota::toJson();
    return out;
}

bool MembershipInfo::isExpired() const
{
    return isExpiredAt(expiredAt);
}

bool MembershipInfo::isActiveTrial() const
{
    return status == QLatin1String("trial") && !isExpired();
}

DateTime MembershipInfo::expiryTime() const
{
    return parseMembershipTime(expiredAt).value_or(DateTime::fromMicros(0));
}

// Each of the three counts is the whole time left in its own unit, cut down, not one part of a
// clock reading: 36 hours left gives 1 day, 36 hours and 2160 minutes.
qint64 MembershipInfo::daysLeft() const
{
    return microsLeft(*this) / kMicrosPerDay;
}

qint64 MembershipInfo::hoursLeft() const
{
    return microsLeft(*this) / kMicrosPerHour;
}

qint64 MembershipInfo::minutesLeft() const
{
    return microsLeft(*this) / kMicrosPerMinute;
}

std::optional<DateTime> parseMembershipTime(const QString &text)
{
    if (text.isEmpty())
        return std::nullopt;
    try {
        return parseServerTime(text);
    } catch (const FormatError &) {
        return std::nullopt;
    }
}

// The exact instant of expiry is not yet expired, as only a later now passes the test.
bool isExpiredAt(const QString &time)
{
    const auto expiry = parseMembershipTime(time);
    // An unreadable expiry grants nothing.
    return !expiry || nowUtc() > *expiry;
}

// Of a 10-day period with 3 days gone, total is 864,000,000 ms and used 259,200,000, which leaves
// 0.7.
double membershipRemainingFraction(const QString &start, const QString &end)
{
    const auto from = parseMembershipTime(start);
    const auto to = parseMembershipTime(end);
    if (!from || !to)
        return 0.0;
    const DateTime now = nowUtc();
    if (now >= *to)
        return 0.0;
    if (now <= *from)
        return 1.0;
    const double total = double(to->millisSinceEpoch() - from->millisSinceEpoch());
    const double used = double(now.millisSinceEpoch() - from->millisSinceEpoch());
    // The tests above leave now between the two times, yet a period shorter than a millisecond can
    // give the same count for both, and 0 must not divide.
    if (total <= 0)
        return 0.0;
    return std::clamp(1.0 - used / total, 0.0, 1.0);
}

std::optional<QVariantMap> membershipStatusStyle(const QString &status)
{
    const QString s = status.toLower();
    if (s == QLatin1String("active"))
        return style("#FFFFD700", "#FFFFA500", "#26FFD700", "#1AFFA500", "#4DFFD700", "#4DFFD700");
    if (s == QLatin1String("trial"))
        return style("#FF2196F3", "#FF03A9F4", "#1A2196F3", "#0D03A9F4", "#4D2196F3", "#262196F3");
    if (s == QLatin1String("expired"))
        return style("#FF9E9E9E", "#FF757575", "#1A9E9E9E", "#0D757575", "#339E9E9E", "#1A000000");
    return std::nullopt;
}

QString membershipStatusIcon(const QString &status)
{
    const QString s = status.toLower();
    if (s == QLatin1String("active"))
        return QStringLiteral("check-circle-outline");
    if (s == QLatin1String("trial"))
        return QStringLiteral("history");
    if (s == QLatin1String("expired"))
        return QStringLiteral("cancel-outline");
    // Any other status ends here, among them "inactive", the record's default, which has no
    // colours either.
    return QStringLiteral("card-account-details-outline");
}

QString formatMembershipDate(const DateTime &time)
{
    // The 5th of March gives 5/3/ and the year.
    const DateTime::Fields f = time.fields();
    return QStringLiteral("%1/%2/%3").arg(f.day).arg(f.month).arg(f.year);
}

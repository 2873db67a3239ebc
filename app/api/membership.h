#pragma once
// The member record of GET "/member" with its time maths, and the language-free helpers
// of the membership card (style, icon, date, share of the period left). The service
// writes times as text; a time without a zone is UTC, and "now" is the app clock's.

#include "json.h"

#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <optional>

// The monthly traffic meter of a member record ("usage"), as the record and the
// provider's quota fields both read and write it.
struct TrafficQuota
{
    qint64 monthBytes = 0;
    qint64 capBytes = 0;
    bool showWarning = false;
    bool overQuota = false;
    QStringList allowedCountries;
    QString resetsAt;

    // Missing and null values take their fallbacks, as does a byte count that is not a
    // number and "allowed_countries" that is not a list. A flag that is not a bool
    // raises FormatError when strictFlags is set, else it counts as false.
    static TrafficQuota fromJson(const Json &usage, bool strictFlags);
    Json toJson() const;
};

// The usage meter is part of the record: its fields are the record's own.
struct MembershipInfo : TrafficQuota
{
    QString id;
    QString status = QStringLiteral("inactive");
    QString expiredAt;
    QString updatedAt;
    bool paid = false;

    // Raises FormatError for a data value that is not an object, a "status" that is not
    // text or a "paid", "show_warning" or "over_quota" that is not a bool.
    static MembershipInfo fromJson(const Json &data);
    // The same reading of a map the provider keeps.
    static MembershipInfo fromMap(const QVariantMap &map);
    Json toJson() const;

    bool isExpired() const;
    bool isActiveTrial() const;
    // The epoch when there is no expiry, or one that cannot be read.
    DateTime expiryTime() const;
    qint64 daysLeft() const;
    qint64 hoursLeft() const;
    qint64 minutesLeft() const;
};

// A service time text: "Z" is assumed when the text has no zone. None for an empty or
// unreadable text.
std::optional<DateTime> parseMembershipTime(const QString &text);

// True for an empty text, one that cannot be read, or a time now is past.
bool isExpiredAt(const QString &time);

// The share of the period from start to end still ahead, 0.0 to 1.0; 0.0 when either
// text is empty or unreadable.
double membershipRemainingFraction(const QString &start, const QString &end);

// The colours of a status ("active", "trial", "expired", any letter case) as #AARRGGBB
// texts under "primary", "secondary", "gradient", "card_gradient", "border_color" and
// "shadow_color"; none for another status.
std::optional<QVariantMap> membershipStatusStyle(const QString &status);

// The name of the status icon, in the kebab-case of the files under assets/icons.
QString membershipStatusIcon(const QString &status);

// day/month/year without leading zeros, in the time's own zone.
QString formatMembershipDate(const DateTime &time);

#pragma once
// The app's one time value and the readers of the service's time texts. QDateTime holds
// only milliseconds while the service's times and our comparisons need microseconds, so
// times are kept as UTC microseconds since the epoch plus a flag saying whether the
// value is meant as UTC or as local time (which only matters when it is shown or
// written out). Local offsets come from the system time zone.

#include "formaterror.h"

#include <QDateTime>
#include <QMetaType>
#include <QString>

#include <chrono>
#include <optional>

class DateTime
{
public:
    struct Fields
    {
        int year = 1970;
        int month = 1;
        int day = 1;
        int hour = 0;
        int minute = 0;
        int second = 0;
        int microsecond = 0;
    };

    DateTime() = default;
    static DateTime fromMicros(qint64 microsSinceEpoch, bool utc = true) { return DateTime(microsSinceEpoch, utc); }
    static DateTime fromMillis(qint64 millisSinceEpoch, bool utc = true) { return DateTime(millisSinceEpoch * 1000, utc); }
    // Wall-clock fields read in UTC or in the system time zone. nullopt when they name no
    // valid time (bad day, out of range).
    static std::optional<DateTime> fromFields(const Fields &f, bool utc);

    qint64 microsSinceEpoch() const { return m_micros; }
    // Whole milliseconds, rounded down (also before the epoch).
    qint64 millisSinceEpoch() const;
    bool isUtc() const { return m_utc; }
    DateTime toUtc() const { return DateTime(m_micros, true); }
    DateTime toLocal() const { return DateTime(m_micros, false); }
    // The wall-clock fields in this value's own zone.
    Fields fields() const;

    // 2024-05-01T10:00:00.000Z: milliseconds always, three more digits when the
    // microseconds are not zero, the Z only for UTC values.
    QString toIso8601() const;

    // Instants compare; the UTC flag does not take part.
    friend bool operator==(const DateTime &a, const DateTime &b) { return a.m_micros == b.m_micros; }
    friend auto operator<=>(const DateTime &a, const DateTime &b) { return a.m_micros <=> b.m_micros; }

private:
    DateTime(qint64 micros, bool utc) : m_micros(micros), m_utc(utc) {}
    qint64 m_micros = 0;
    bool m_utc = true;
};
Q_DECLARE_METATYPE(DateTime)

// The accepted grammar: year (4-6 digits, optional sign), month, day with optional "-";
// optionally "T" or a blank and hh[[:]mm[[:]ss[(.|,)fraction]]]; after a time optionally
// a zone: Z, z or +hh[[:]mm] / -hh[[:]mm], each optionally after a blank. Digits of the
// fraction past six are ignored. With a zone the result is UTC, without one it is local.
// Raises FormatError ("FormatException: Invalid date format: " + text) on any other text.
DateTime parseDateTime(const QString &text);

// The current time: nowUtc() in UTC, currentTime() flagged local. Both on appClock().
DateTime nowUtc();
DateTime currentTime();

// Service times are UTC. A text without a zone is read as UTC; a text with its own zone
// (Z or an offset) is taken as given. None or an empty text gives nowUtc(). Raises
// FormatError on a bad text, a date without a time included.
DateTime parseServerTime(const std::optional<QString> &text);

// "Z" is appended unless the text ends with "Z", then the text is parsed: so a zone-less
// text is UTC and a text with an offset or a lower-case z gives none. Never raises.
std::optional<DateTime> parseUtcTimestamp(const std::optional<QString> &text);

// The text as it stands (a zone-less text is local); none on a format error.
std::optional<DateTime> tryParseDate(const QString &text);

// Ticket times: fractions cut (not rounded) to microseconds; none, empty or unreadable
// gives currentTime(). Never raises.
DateTime parseTicketTime(const std::optional<QString> &text);

// now - time, negative for a time in the future.
std::chrono::microseconds timeSince(const DateTime &time);
// time + d, keeping the time's UTC flag.
DateTime addDuration(const DateTime &time, std::chrono::microseconds d);

/*
 * Reads ISO 8601 style texts into instants, counted in microseconds since 1970, and breaks
 * instants back into calendar fields. Matcher only splits a text into numbers; fieldsToUtcMicros()
 * checks their ranges and counts the days, and fromFields() or parseTo() then applies the zone. A
 * DateTime pairs its instant with a flag that selects UTC or local fields. The parsers at the end
 * share parseTo() and differ in how they treat a missing zone and unreadable input: an exception,
 * none or the current time.
 */
#include "timeutil.h"

#include "clock.h"

#include <QRegularExpression>

namespace {

constexpr qint64 kMicrosPerSecond = 1000000;
constexpr qint64 kMicrosPerDay = 86400 * kMicrosPerSecond;
// The range a time value may span: 100,000,000 days either side of the epoch.
constexpr qint64 kMaxDays = 100000000;

// Rounds down where C++ division rounds towards zero, so times before 1970 fall into the right
// unit: floorDiv(-1, 1000) is -1, not 0.
qint64 floorDiv(qint64 a, qint64 b)
{
    qint64 q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0)))
        --q;
    return q;
}

// Days since 1970-01-01 of a proleptic Gregorian date (H. Hinnant's algorithm).
qint64 daysFromCivil(qint64 y, int m, int d)
{
    // Years are counted from March, which puts the leap day last; January and February belong to
    // the year before.
    y -= m <= 2;
    const qint64 era = floorDiv(y, 400);
    const qint64 yoe = y - era * 400;
    const qint64 doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const qint64 doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // For 1970-01-01 the era is 4, yoe 369, doy 306 and doe 135080; 4 * 146097 + 135080 - 719468
    // is 0.
    return era * 146097 + doe - 719468;
}

// The inverse of daysFromCivil(). Day 0 gives era 4, doe 135080, yoe 369, doy 306 and mp 10, hence
// day 1 of month 1, and the January carry turns 1969 into 1970.
void civilFromDays(qint64 z, int &y, int &m, int &d)
{
    z += 719468;
    const qint64 era = floorDiv(z, 146097);
    const qint64 doe = z - era * 146097;
    const qint64 yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const qint64 doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const qint64 mp = (5 * doy + 2) / 153;
    d = int(doy - (153 * mp + 2) / 5 + 1);
    m = int(mp < 10 ? mp + 3 : mp - 9);
    y = int(yoe + era * 400 + (m <= 2));
}

bool isLeap(qint64 y)
{
    return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

int daysInMonth(qint64 y, int m)
{
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && isLeap(y) ? 29 : days[m - 1];
}

// Offset of the system time zone, in seconds, at a UTC instant.
qint64 localOffsetSeconds(qint64 utcMicros)
{
    const qint64 ms = floorDiv(utcMicros, 1000);
    return QDateTime::fromMSecsSinceEpoch(ms, Qt::LocalTime).offsetFromUtc();
}

std::optional<qint64> fieldsToUtcMicros(const DateTime::Fields &f)
{
    // The month is tested first because daysInMonth() uses it as an index into its table.
    if (f.month < 1 || f.month > 12 || f.day < 1 || f.day > daysInMonth(f.year, f.month))
        return std::nullopt;
    // Hour 24 and a leap second written as 60 are refused.
    if (f.hour < 0 || f.hour > 23 || f.minute < 0 || f.minute > 59 || f.second < 0 || f.second > 59)
        return std::nullopt;
    if (f.microsecond < 0 || f.microsecond >= kMicrosPerSecond)
        return std::nullopt;
    const qint64 days = daysFromCivil(f.year, f.month, f.day);
    // One day of slack, because an offset can still bring a wall time back into range; callers
    // finish with inRange(). The bound also keeps the product below within qint64: about 8.64e18
    // against a limit of 9.22e18.
    if (days > kMaxDays + 1 || days < -kMaxDays - 1)
        return std::nullopt;
    return days * kMicrosPerDay + (qint64(f.hour) * 3600 + f.minute * 60 + f.second) * kMicrosPerSecond
        + f.microsecond;
}

bool inRange(qint64 micros)
{
    return micros <= kMaxDays * kMicrosPerDay && micros >= -kMaxDays * kMicrosPerDay;
}

DateTime::Fields fieldsOf(qint64 wallMicros)
{
    DateTime::Fields f;
    // Rounding down leaves a rest of zero or more: -1 microsecond is day -1 at 23:59:59.999999.
    const qint64 days = floorDiv(wallMicros, kMicrosPerDay);
    qint64 rest = wallMicros - days * kMicrosPerDay;
    civilFromDays(days, f.year, f.month, f.day);
    f.microsecond = int(rest % kMicrosPerSecond);
    rest /= kMicrosPerSecond;
    f.second = int(rest % 60);
    f.minute = int(rest / 60 % 60);
    f.hour = int(rest / 3600);
    return f;
}

// The numbers as written, before any range check. offsetSeconds counts only when hasZone is set.
struct Parsed
{
    DateTime::Fields fields;
    bool hasZone = false;
    int offsetSeconds = 0; // east of UTC
};

// Accepts ASCII digits only, since number() subtracts the code of '0'; QChar::isDigit() would let
// other scripts through.
bool isDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

// Matches the grammar from position i on, with the year already read.
class Matcher
{
public:
    explicit Matcher(QStringView s) : m_s(s) {}

    std::optional<Parsed> parse()
    {
        qsizetype signLen = 0;
        if (!m_s.isEmpty() && (m_s[0] == u'+' || m_s[0] == u'-'))
            signLen = 1;
        qsizetype digits = 0;
        while (signLen + digits < m_s.size() && isDigit(m_s[signLen + digits]) && digits < 6)
            ++digits;
        // The year takes up to six digits but gives some back when the rest needs them.
        for (qsizetype len = digits; len >= 4; --len) {
            // For 20240115, six digits leave 15 as the month and no day, and five leave a day of
            // one digit; four give 2024, 01 and 15.
            if (auto p = parseAfterYear(signLen, len))
                return p;
        }
        return std::nullopt;
    }

private:
    // Callers have checked that these are digits, and at most six of them, so the int cannot
    // overflow.
    int number(qsizetype from, qsizetype len) const
    {
        int v = 0;
        for (qsizetype k = 0; k < len; ++k)
            v = v * 10 + (m_s[from + k].unicode() - u'0');
        return v;
    }
    bool twoDigits(qsizetype i) const { return i + 1 < m_s.size() && isDigit(m_s[i]) && isDigit(m_s[i + 1]); }
    bool at(qsizetype i, QChar c) const { return i < m_s.size() && m_s[i] == c; }

    std::optional<Parsed> parseAfterYear(qsizetype signLen, qsizetype yearLen) const
    {
        Parsed p;
        qint64 year = number(signLen, yearLen);
        if (signLen && m_s[0] == u'-')
            year = -year;
        p.fields.year = int(year);
        qsizetype i = signLen + yearLen;
        if (at(i, u'-'))
            ++i;
        if (!twoDigits(i))
            return std::nullopt;
        p.fields.month = number(i, 2);
        i += 2;
        if (at(i, u'-'))
            ++i;
        if (!twoDigits(i))
            return std::nullopt;
        p.fields.day = number(i, 2);
        i += 2;
        if (i == m_s.size())
            return p;
        if (!at(i, u'T') && !at(i, u' '))
            return std::nullopt;
        ++i;
        if (!twoDigits(i))
            return std::nullopt;
        p.fields.hour = number(i, 2);
        i += 2;
        // Optional minutes, seconds and fraction, each only after the one before.
        const qsizetype m = at(i, u':') ? i + 1 : i;
        // Without two digits here i stays before the colon, so a text ending in "12:" is refused
        // further down.
        if (twoDigits(m)) {
            p.fields.minute = number(m, 2);
            i = m + 2;
            const qsizetype s = at(i, u':') ? i + 1 : i;
            if (twoDigits(s)) {
                p.fields.second = number(s, 2);
                i = s + 2;
                if ((at(i, u'.') || at(i, u',')) && i + 1 < m_s.size() && isDigit(m_s[i + 1])) {
                    ++i;
                    int micros = 0;
                    int taken = 0;
                    while (i < m_s.size() && isDigit(m_s[i])) {
                        // Digits after the sixth are skipped without rounding, and a short
                        // fraction is padded below: .5 becomes 500000.
                        if (taken < 6) {
                            micros = micros * 10 + (m_s[i].unicode() - u'0');
                            ++taken;
                        }
                        ++i;
                    }
                    for (; taken < 6; ++taken)
                        micros *= 10;
                    p.fields.microsecond = micros;
                }
            }
        }
        if (i == m_s.size())
            return p;
        // Zone, optionally after one blank.
        if (at(i, u' '))
            ++i;
        if (at(i, u'Z') || at(i, u'z')) {
            p.hasZone = true;
            return i + 1 == m_s.size() ? std::optional<Parsed>(p) : std::nullopt;
        }
        if (!at(i, u'+') && !at(i, u'-'))
            return std::nullopt;
        const int sign = m_s[i] == u'-' ? -1 : 1;
        ++i;
        if (!twoDigits(i))
            return std::nullopt;
        const int oh = number(i, 2);
        i += 2;
        int om = 0;
        // The minutes of an offset may be missing: +02 alone means 7200 seconds.
        if (i < m_s.size()) {
            const qsizetype j = at(i, u':') ? i + 1 : i;
            if (!twoDigits(j))
                return std::nullopt;
            om = number(j, 2);
            i = j + 2;
        }
        if (i != m_s.size() || oh > 23 || om > 59)
            return std::nullopt;
        p.hasZone = true;
        // The sign covers the minutes too: -03:30 is -12600.
        p.offsetSeconds = sign * (oh * 3600 + om * 60);
        return p;
    }

    // A view and not a copy, so the text must outlive the Matcher.
    QStringView m_s;
};

std::optional<DateTime> parseTo(const QString &text, bool *hadZone = nullptr)
{
    const auto parsed = Matcher(text).parse();
    if (!parsed)
        return std::nullopt;
    if (hadZone)
        *hadZone = parsed->hasZone;
    // A text without a zone is read as local time.
    if (!parsed->hasZone)
        return DateTime::fromFields(parsed->fields, false);
    const auto wall = fieldsToUtcMicros(parsed->fields);
    if (!wall)
        return std::nullopt;
    // Offsets count east of UTC and are therefore subtracted: 12:00+02:00 is 10:00 UTC. The
    // written offset is not kept.
    const qint64 utc = *wall - qint64(parsed->offsetSeconds) * kMicrosPerSecond;
    if (!inRange(utc))
        return std::nullopt;
    return DateTime::fromMicros(utc, true);
}

} // namespace

std::optional<DateTime> DateTime::fromFields(const Fields &f, bool utc)
{
    const auto wall = fieldsToUtcMicros(f);
    if (!wall)
        return std::nullopt;
    qint64 micros = *wall;
    if (!utc) {
        // Two rounds find the offset in force at the resulting instant, also next to a
        // change of offset; a wall time inside a gap lands just past it.
        const qint64 first = *wall - localOffsetSeconds(*wall) * kMicrosPerSecond;
        // The first round looks up the offset as if the wall time were UTC, which may fall on the
        // wrong side of a change; this one asks again at the corrected instant.
        micros = *wall - localOffsetSeconds(first) * kMicrosPerSecond;
    }
    if (!inRange(micros))
        return std::nullopt;
    return DateTime(micros, utc);
}

qint64 DateTime::millisSinceEpoch() const
{
    return floorDiv(m_micros, 1000);
}

DateTime::Fields DateTime::fields() const
{
    // Uses the offset in force at that instant, not the one of today.
    const qint64 wall = m_utc ? m_micros : m_micros + localOffsetSeconds(m_micros) * kMicrosPerSecond;
    return fieldsOf(wall);
}

QString DateTime::toIso8601() const
{
    const Fields f = fields();
    QString year;
    // Years outside four digits get a sign and six digits, as in +012345, a form Matcher reads
    // back.
    if (f.year >= 0 && f.year <= 9999)
        year = QStringLiteral("%1").arg(f.year, 4, 10, QLatin1Char('0'));
    else
        year = (f.year < 0 ? QStringLiteral("-") : QStringLiteral("+")) + QStringLiteral("%1").arg(qAbs(f.year), 6, 10, QLatin1Char('0'));
    QString out = QStringLiteral("%1-%2-%3T%4:%5:%6.%7")
                      .arg(year)
                      .arg(f.month, 2, 10, QLatin1Char('0'))
                      .arg(f.day, 2, 10, QLatin1Char('0'))
                      .arg(f.hour, 2, 10, QLatin1Char('0'))
                      .arg(f.minute, 2, 10, QLatin1Char('0'))
                      .arg(f.second, 2, 10, QLatin1Char('0'))
                      .arg(f.microsecond / 1000, 3, 10, QLatin1Char('0'));
    // The last three digits appear only when needed: 120000 microseconds print as .120 and 120005
    // as .120005.
    if (f.microsecond % 1000 != 0)
        out += QStringLiteral("%1").arg(f.microsecond % 1000, 3, 10, QLatin1Char('0'));
    // A local time gets no suffix, so reading the text back depends on the system time zone.
    if (m_utc)
        out += QLatin1Char('Z');
    return out;
}

namespace {
[[noreturn]] void throwDateFormat(const QString &text)
{
    throw FormatError(QStringLiteral("FormatException: Invalid date format: ") + text);
}
} // namespace

DateTime parseDateTime(const QString &text)
{
    if (auto t = parseTo(text))
        return *t;
    throwDateFormat(text);
}

DateTime nowUtc()
{
    return DateTime::fromMicros(appClock().wallMicros(), true);
}

// The same instant as nowUtc(); only the flag differs, and with it the fields shown.
DateTime currentTime()
{
    return DateTime::fromMicros(appClock().wallMicros(), false);
}

DateTime parseServerTime(const std::optional<QString> &text)
{
    if (!text || text->isEmpty())
        return nowUtc();
    // A text with its own zone is read as it stands; appending "Z" to it would turn a
    // valid server time into a format error that fails the whole answer.
    bool hadZone = false;
    // A match without a zone was read as local time and is discarded here; the text is then read
    // again with "Z" added, as UTC.
    if (auto t = parseTo(*text, &hadZone); t && hadZone)
        return *t;
    const QString withZone = text->endsWith(QLatin1Char('Z')) ? *text : *text + QLatin1Char('Z');
    if (auto t = parseTo(withZone))
        return *t;
    throwDateFormat(*text);
}

// Reads a time without a zone as UTC and gives none instead of throwing. A numeric offset does not
// match here, because "Z" is added behind it.
std::optional<DateTime> parseUtcTimestamp(const std::optional<QString> &text)
{
    if (!text || text->isEmpty())
        return std::nullopt;
    return parseTo(text->endsWith(QLatin1Char('Z')) ? *text : *text + QLatin1Char('Z'));
}

std::optional<DateTime> tryParseDate(const QString &text)
{
    return parseTo(text);
}

// Does not throw: an absent, empty or unreadable text becomes the current local time.
DateTime parseTicketTime(const std::optional<QString> &text)
{
    if (!text || text->isEmpty())
        return currentTime();
    static const QRegularExpression longFraction(QStringLiteral("\\.(\\d{6})\\d+"));
    QString cut = *text;
    cut.replace(longFraction, QStringLiteral(".\\1"));
    if (auto t = parseTo(cut))
        return *t;
    return currentTime();
}

// Negative when the time lies ahead. Instants are compared, so UTC and local values mix freely,
// but a change of the wall clock shifts the result.
std::chrono::microseconds timeSince(const DateTime &time)
{
    return std::chrono::microseconds(appClock().wallMicros() - time.microsSinceEpoch());
}

// Adds elapsed time, not calendar days: 24 hours across a daylight saving change move the local
// hour.
DateTime addDuration(const DateTime &time, std::chrono::microseconds d)
{
    return DateTime::fromMicros(time.microsSinceEpoch() + d.count(), time.isUtc());
}

/*
 * Turns a moment into local date and time text for a locale tag, an empty tag reading as English.
 * Both parts go through asciiDigits last, after the locale has written its own digits.
 */
#include "noticeformat.h"

#include <QDate>
#include <QLocale>
#include <QTime>

namespace {

QString asciiDigits(QString text)
{
    for (QChar &c : text) {
        const int digit = c.digitValue();
        // Arabic-Indic three (U+0663) becomes '3'; isDigit leaves out signs such as superscript
        // two, which are not decimal digits.
        if (digit >= 0 && c.isDigit())
            c = QChar(u'0' + digit);
    }
    return text;
}

QLocale localeOf(const QString &tag)
{
    return tag.isEmpty() ? QLocale(QLocale::English) : QLocale(tag);
}

} // namespace

bool systemUses24HourTime()
{
    const QString format = QLocale::system().timeFormat(QLocale::ShortFormat);
    // Qt marks AM/PM in a format with the letters AP in either case, so "h:mm AP" gives false and
    // "HH:mm" true.
    return !format.contains(QLatin1Char('a'), Qt::CaseInsensitive);
}

QString formatNoticeDate(const DateTime &time, const QString &localeTag)
{
    const DateTime::Fields f = time.toLocal().fields();
    return asciiDigits(localeOf(localeTag).toString(QDate(f.year, f.month, f.day), QLocale::ShortFormat));
}

QString formatNoticeTime(const DateTime &time, const QString &localeTag, bool use24Hour)
{
    const DateTime::Fields f = time.toLocal().fields();
    const QTime clock(f.hour, f.minute);
    return asciiDigits(localeOf(localeTag).toString(clock, use24Hour ? QStringLiteral("HH:mm") : QStringLiteral("h:mm AP")));
}

QString formatNoticeMoment(const DateTime &time, const QString &localeTag)
{
    return formatNoticeDate(time, localeTag) + QStringLiteral(" \u00B7 ")
        + formatNoticeTime(time, localeTag, systemUses24HourTime());
}

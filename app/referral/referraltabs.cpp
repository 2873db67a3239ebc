/*
 * Turns loosely typed maps and lists into rows and texts ready for display, keeping no state
 * between calls. Nested entries of the wrong type are skipped or read as zero, so one bad element
 * does not cost the rest of the list. commissionLevels gets its rule row from currentRuleRow in
 * the tier code and its row names from levelName, while networkRanking flattens and sorts. The
 * functions that take a catalogue accept null and then give English words, a plain "D" label or
 * the raw key.
 */
#include "referraltabs.h"

#include "applocalizations.h"
#include "referrallinks.h"
#include "referraltiers.h"

#include <algorithm>

namespace {

// Accepts numeric types only: a numeric string such as "12" gives the fallback, not 12. Fractions
// are cut towards zero, so 12.9 becomes 12.
qint64 integerOr(const QVariant &value, qint64 fallback)
{
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        return value.toLongLong();
    case QMetaType::Double:
    case QMetaType::Float:
        return qint64(value.toDouble());
    default:
        return fallback;
    }
}

// k counts from 0, so level 1 is k = 0, and it must not be negative because it indexes the table
// directly.
QString levelName(const AppLocalizations *catalogue, int k)
{
    static const char *const english[] = {"Direct Referral", "Secondary Referral", "Tertiary Referral",
                                          "Quaternary Referral", "Quinary Referral"};
    if (k < 5) {
        if (!catalogue)
            return QString::fromLatin1(english[k]);
        switch (k) {
        case 0: return catalogue->directReferral();
        case 1: return catalogue->secondaryReferral();
        case 2: return catalogue->tertiaryReferral();
        case 3: return catalogue->quaternaryReferral();
        default: return catalogue->quinaryReferral();
        }
    }
    // Past the five named levels the first name is reused with the level number: k = 5 gives
    // "Direct Referral L6" in English. The inner call passes 0, so the recursion ends after one
    // step.
    return levelName(catalogue, 0) + QStringLiteral(" L") + QString::number(k + 1);
}

} // namespace

QString periodLabel(const AppLocalizations *catalogue, const QString &key)
{
    if (!catalogue)
        return key;
    if (key == QLatin1String("day"))
        return catalogue->day();
    if (key == QLatin1String("week"))
        return catalogue->week();
    if (key == QLatin1String("month"))
        return catalogue->month();
    if (key == QLatin1String("year"))
        return catalogue->year();
    return key;
}

QString formatCommissionDate(const AppLocalizations *catalogue, const DateTime::Fields &fields)
{
    static const char *const english[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    // Stays empty for a month outside 1 to 12; day and year are still written.
    QString month;
    if (fields.month >= 1 && fields.month <= 12) {
        if (!catalogue) {
            month = QString::fromLatin1(english[fields.month - 1]);
        } else {
            using Getter = QString (AppLocalizations::*)() const;
            // Getter pointers in calendar order, so month 3 picks index 2, monthMar. The order
            // must match the English table above, as both are indexed by month - 1.
            static const Getter names[] = {&AppLocalizations::monthJan, &AppLocalizations::monthFeb,
                                           &AppLocalizations::monthMar, &AppLocalizations::monthApr,
                                           &AppLocalizations::monthMay, &AppLocalizations::monthJun,
                                           &AppLocalizations::monthJul, &AppLocalizations::monthAug,
                                           &AppLocalizations::monthSep, &AppLocalizations::monthOct,
                                           &AppLocalizations::monthNov, &AppLocalizations::monthDec};
            month = (catalogue->*names[fields.month - 1])();
        }
    }
    return QString::number(fields.day) + QLatin1Char(' ') + month + QLatin1Char(' ') + QString::number(fields.year);
}

QString downlineLevelLabel(const AppLocalizations *catalogue, qint64 distance)
{
    if (catalogue) {
        if (distance == 1)
            return catalogue->downlineLevelD1();
        if (distance == 2)
            return catalogue->downlineLevelD2();
        if (distance == 3)
            return catalogue->downlineLevelD3();
    }
    // Reached for distances other than 1 to 3, and for every distance without a catalogue, so 1
    // then reads "D1".
    return QStringLiteral("D") + QString::number(distance);
}

QVariantList networkRanking(const QVariantMap &downlineData, int limit)
{
    QVariantList members;
    const QVariant levels = downlineData.value(QStringLiteral("downline"));
    if (levels.typeId() == QMetaType::QVariantList) {
        qint64 distance = 0;
        for (const QVariant &level : levels.toList()) {
            // Counted before the type check, so a malformed level still uses up its number: with a
            // bad second entry, members of the third keep distance 3.
            ++distance;
            if (level.typeId() != QMetaType::QVariantList)
                continue;
            for (const QVariant &member : level.toList()) {
                if (member.typeId() != QMetaType::QVariantMap)
                    continue;
                // The level a member sits in is its distance, whatever it says itself.
                QVariantMap copy = member.toMap();
                copy.insert(QStringLiteral("distance"), distance);
                members << copy;
            }
        }
    }
    // The stable sort keeps members with equal commission in the order they were gathered, nearer
    // levels first. A commission that is missing or not a number ranks as 0, below the positive
    // ones. Sorting has to come before the cut, otherwise high earners in deep levels would be
    // dropped.
    std::stable_sort(members.begin(), members.end(), [](const QVariant &a, const QVariant &b) {
        return integerOr(a.toMap().value(QStringLiteral("commission")), 0)
               > integerOr(b.toMap().value(QStringLiteral("commission")), 0);
    });
    if (members.size() > limit)
        members.resize(limit);
    return members;
}

// Joins three numberings: the lists and rates count from 0, the "by_distance" keys from 1, and
// affiliateTier limits how many levels are open. With a direct rate of 10, indirect rates 5 and 3
// and tier 2, the rates are 10, 5, 3 but only k = 0 and k = 1 give rows. Without rule rows the
// result is empty.
QVariantList commissionLevels(const AppLocalizations *catalogue, const QVariantList &rules, int affiliateTier,
                              const QList<qint64> &membersByLevel, const QList<qint64> &newByLevel,
                              const QVariantMap &commissionStats)
{
    QVariantList out;
    const auto row = currentRuleRow(rules, affiliateTier);
    if (!row)
        return out;
    // Index 0 is the direct rate and the indirect ones follow, so rates[k] belongs to level k + 1.
    // An unreadable rate becomes 0 rather than being left out, which would shift the later rates
    // one level up.
    QList<qint64> rates{integerOr(row->value(QStringLiteral("direct_commission")), 0)};
    const QVariant indirect = row->value(QStringLiteral("indirect_commission"));
    if (indirect.typeId() == QMetaType::QVariantList)
        for (const QVariant &rate : indirect.toList())
            rates << integerOr(rate, 0);

    // The map's keys are strings, so they are parsed to numbers once here and looked up by level
    // below.
    QMap<qint64, double> byDistance;
    const QVariant distances = commissionStats.value(QStringLiteral("by_distance"));
    if (distances.typeId() == QMetaType::QVariantMap) {
        const QVariantMap map = distances.toMap();
        for (auto it = map.cbegin(); it != map.cend(); ++it) {
            bool ok = false;
            const qint64 level = it.key().toLongLong(&ok, 10);
            // A key that is no level number names no level.
            if (ok)
                byDistance.insert(level, double(integerOr(it.value(), 0)));
        }
    }

    // The tier is used unclamped here, although currentRuleRow clamps it: tier 0 still finds a
    // rule row but opens no level.
    for (int k = 0; k < rates.size() && k < affiliateTier; ++k) {
        out << QVariantMap{{QStringLiteral("name"), levelName(catalogue, k)},
                           {QStringLiteral("members"), k < membersByLevel.size() ? membersByLevel[k] : 0},
                           {QStringLiteral("newThisMonth"), k < newByLevel.size() ? newByLevel[k] : 0},
                           {QStringLiteral("commissionCents"), byDistance.value(k + 1, 0.0)},
                           {QStringLiteral("commissionRate"), rates[k]},
                           {QStringLiteral("level"), k + 1}};
    }
    return out;
}

// The first map with the matching name decides and later ones are not looked at, even when its
// "days" cannot be read.
double referBonusDays(const QVariantList &bonuses)
{
    for (const QVariant &bonus : bonuses) {
        if (bonus.typeId() != QMetaType::QVariantMap)
            continue;
        const QVariantMap map = bonus.toMap();
        if (map.value(QStringLiteral("name")).toString() != QLatin1String("refer_bonus"))
            continue;
        const QVariant days = map.value(QStringLiteral("days"));
        bool ok = false;
        const double value = days.toDouble(&ok);
        return days.isValid() && !days.isNull() && ok ? value : 1;
    }
    return 1;
}

QString posterLink(const QString &code, const QStringList &shortDomains)
{
    if (isUsableReferralCode(code)) {
        if (const auto domain = firstReferralShortDomain(shortDomains)) {
            const QString link = buildShortReferralLink(code, *domain);
            if (!link.isEmpty())
                return link;
        }
    }
    // Also reached when a domain was found but the short link came back empty, and with a code
    // that did not pass the check above.
    return buildWebsiteReferralLink(code);
}

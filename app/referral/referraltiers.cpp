/*
 * Holds the fixed tier and level tables and turns an affiliate tier into a table row, a rule row
 * and the progress towards the next tier. tierIndex does the clamping that the row lookups share,
 * so they accept any tier number. The tier table has five rows, but the rule list comes from the
 * caller and may have another length, so its lookups check the bounds again. nextTierProgress is
 * meant to be fed the result of nextRuleRow, including an empty one.
 */
#include "referraltiers.h"

#include "applocalizations.h"
#include "variantnumbers.h"

#include <algorithm>
#include <cmath>

namespace {

// Row order is the tier order, lowest first, since tierIndex addresses it by position. The names
// are compared in tierDisplayName and the icon keys in tierIcon, so a renamed tier needs its
// branch there changed too.
constexpr std::array<ReferralTier, 5> kTiers{{
    {"Bronze", "workspace_premium", 0xFF8B6914, 0xFF8B6914, 0xFFCD7F32},
    {"Silver", "military_tech", 0xFF607D8B, 0xFF607D8B, 0xFF90A4AE},
    {"Gold", "emoji_events", 0xFFD4AF37, 0xFFD4AF37, 0xFFF4E19B},
    {"Platinum", "stars", 0xFF9C27B0, 0xFF9C27B0, 0xFFE1BEE7},
    {"Diamond", "diamond", 0xFF00BCD4, 0xFF00BCD4, 0xFF80DEEA},
}};

// Indexed by level - 1. The lookups below test for 1 to 5 with literal numbers, so a change in
// length here or in the icon table needs those tests changed as well.
constexpr quint32 kLevelColors[] = {0xFF075A4C, 0xFF13795B, 0xFF159E9A, 0xFF3BBFB2, 0xFF79D7CC};
const char *const kLevelIcons[] = {"user", "user-group", "people-line", "handshake", "globe"};

QString iconUrl(const char *name)
{
    return QStringLiteral("qrc:/assets/icons/%1.svg").arg(QLatin1String(name));
}

using json::isNumber;

using json::numberOr;

// Share of the threshold reached, held within 0 to 1: 30 of 50 gives 0.6, 80 of 50 gives 1.
double progressOf(double value, double threshold)
{
    const double q = value / threshold;
    // Dividing by zero gives infinity, or NaN for 0 / 0, and clamp would pass NaN through, so this
    // test comes first.
    if (!std::isfinite(q))
        return 1;
    return std::clamp(q, 0.0, 1.0);
}

} // namespace

const std::array<ReferralTier, 5> &referralTiers()
{
    return kTiers;
}

quint32 referralLevelColor(qint64 level)
{
    return level >= 1 && level <= 5 ? kLevelColors[level - 1] : kReferralGrey;
}

QString referralLevelIcon(qint64 level)
{
    return iconUrl(level >= 1 && level <= 5 ? kLevelIcons[level - 1] : "globe");
}

QString argbText(quint32 argb)
{
    // Padded to eight digits so that a small alpha keeps its place: 0x0012AB34 becomes
    // "#0012AB34".
    return QStringLiteral("#%1").arg(argb, 8, 16, QLatin1Char('0')).toUpper();
}

QString tierDisplayName(const AppLocalizations *catalogue, const QString &name)
{
    if (!catalogue)
        return name;
    if (name == QLatin1String("Bronze"))
        return catalogue->bronze();
    if (name == QLatin1String("Silver"))
        return catalogue->silver();
    if (name == QLatin1String("Gold"))
        return catalogue->gold();
    if (name == QLatin1String("Platinum"))
        return catalogue->platinum();
    if (name == QLatin1String("Diamond"))
        return catalogue->diamond();
    return name;
}

QString tierIcon(const QString &key)
{
    for (const ReferralTier &tier : kTiers)
        if (key == QLatin1String(tier.icon))
            return iconUrl(tier.icon);
    return iconUrl("medal");
}

int tierIndex(int affiliateTier)
{
    // Tier 3 gives index 2, tier 0 or below gives 0, and tier 9 gives 4.
    return std::clamp(affiliateTier - 1, 0, int(kTiers.size()) - 1);
}

const ReferralTier &currentTierRow(int affiliateTier)
{
    return kTiers[size_t(tierIndex(affiliateTier))];
}

const ReferralTier &nextTierRow(int affiliateTier)
{
    return kTiers[size_t(std::min(tierIndex(affiliateTier) + 1, int(kTiers.size()) - 1))];
}

// Tier 4 with only three rule rows has index 3, past the end, and gets the third row. A row that
// is not a map comes back as an empty map, not as nullopt.
std::optional<QVariantMap> currentRuleRow(const QVariantList &rules, int affiliateTier)
{
    if (rules.isEmpty())
        return std::nullopt;
    const int i = tierIndex(affiliateTier);
    return (i < rules.size() ? rules[i] : rules.last()).toMap();
}

std::optional<QVariantMap> nextRuleRow(const QVariantList &rules, int affiliateTier)
{
    // Unlike the current row there is no fallback to the last one: with three rows, tier 2 gets
    // rules[2] and tier 3 gets nothing.
    const int next = tierIndex(affiliateTier) + 1;
    if (next >= rules.size())
        return std::nullopt;
    return rules[next].toMap();
}

bool showsNextTierCard(int affiliateTier, const QVariantList &rules)
{
    return affiliateTier > 1 && affiliateTier < rules.size() && nextRuleRow(rules, affiliateTier).has_value();
}

NextTierProgress nextTierProgress(const std::optional<QVariantMap> &nextRule, const QList<qint64> &membersByLevel,
                                  const QVariantMap &commissionStats)
{
    // Without a next rule the struct's own defaults, 50 and 50000, stay as the thresholds.
    NextTierProgress p;
    if (nextRule) {
        const QVariant threshold = nextRule->value(QStringLiteral("threshold"));
        if (threshold.typeId() == QMetaType::QVariantMap) {
            const QVariantMap map = threshold.toMap();
            p.memberThreshold = numberOr(map.value(QStringLiteral("member")), 50);
            p.commissionThreshold = numberOr(map.value(QStringLiteral("commission")), 50000);
        } else {
            // A bare number is a member threshold.
            p.memberThreshold = numberOr(threshold, 50);
            p.commissionThreshold = 50000;
        }
    }
    // The sum must be complete before the comparisons below: levels of 10, 15 and 5 members make
    // 30, which against a threshold of 50 is not met and fills 0.6 of the bar.
    for (const qint64 count : membersByLevel)
        p.members += double(count);
    p.earned = numberOr(commissionStats.value(QStringLiteral("total_earned")), 0);
    p.memberMet = p.members >= p.memberThreshold;
    p.commissionMet = p.earned >= p.commissionThreshold;
    p.memberProgress = progressOf(p.members, p.memberThreshold);
    p.commissionProgress = progressOf(p.earned, p.commissionThreshold);
    return p;
}

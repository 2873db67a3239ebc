#pragma once
// The referral tiers and the downline levels as the screens show them: the five tier
// rows with their colours and icons, the level colours and icons, the choice of the
// current and next tier, and the next tier's two requirements with the affiliate's
// progress towards them.

#include <QList>
#include <QString>
#include <QVariantList>
#include <QVariantMap>

#include <array>
#include <optional>

class AppLocalizations;

struct ReferralTier
{
    const char *name; // also the catalogue key of its localised name, in lower case
    const char *icon; // icon key
    quint32 color;    // ARGB
    quint32 gradientStart;
    quint32 gradientEnd;
};

const std::array<ReferralTier, 5> &referralTiers();

// Levels (distances) 1 to 5 have their own colour and icon; deeper ones, and the
// impossible levels below 1, share the grey and the globe.
quint32 referralLevelColor(qint64 level);
QString referralLevelIcon(qint64 level);
inline constexpr quint32 kReferralGreen = 0xFF4CAF50;
inline constexpr quint32 kReferralGreen700 = 0xFF388E3C;
inline constexpr quint32 kReferralGrey = 0xFF9E9E9E;

// "#AARRGGBB", the form QML reads.
QString argbText(quint32 argb);

// The localised name of one of the five tiers (exact, case-sensitive match); any other
// name unchanged.
QString tierDisplayName(const AppLocalizations *catalogue, const QString &name);
// The icon of a tier's icon key; the medal for any other key.
QString tierIcon(const QString &key);

// The affiliate tier (counted from 1) as an index into referralTiers, clamped to 0..4.
int tierIndex(int affiliateTier);
const ReferralTier &currentTierRow(int affiliateTier);
// The row after the current one; Diamond stays Diamond.
const ReferralTier &nextTierRow(int affiliateTier);
// Rule rows (ApiProvider::rewards): the current one, or the last when the tier is past
// them; none without rows.
std::optional<QVariantMap> currentRuleRow(const QVariantList &rules, int affiliateTier);
std::optional<QVariantMap> nextRuleRow(const QVariantList &rules, int affiliateTier);
// Middle tiers only: above the first and below the number of rule rows, with a next row.
bool showsNextTierCard(int affiliateTier, const QVariantList &rules);

struct NextTierProgress
{
    double memberThreshold = 50;
    double commissionThreshold = 50000;
    double members = 0;
    double earned = 0;
    bool memberMet = false;
    bool commissionMet = false;
    // 0..1; a zero threshold makes a full bar.
    double memberProgress = 0;
    double commissionProgress = 0;
};

// Either requirement alone reaches the next tier. Members count every level.
NextTierProgress nextTierProgress(const std::optional<QVariantMap> &nextRule, const QList<qint64> &membersByLevel,
                                  const QVariantMap &commissionStats);

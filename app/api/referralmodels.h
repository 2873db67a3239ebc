/*
 * Carries referral, commission and wallet data between JSON and plain value structs. The two
 * request structs only write JSON, while each answer struct is built by its static fromJson; the
 * referral and commission answers can also write themselves back, the two wallet answers cannot.
 * Downline and CommissionList nest the records they list. The integer fields of the answers start
 * at 0, so a default-built record holds no indeterminate number.
 */
#pragma once
// Bodies and answers of the affiliate, commission and wallet routes, and the referral
// link domains of the rule answer.

#include "json.h"

#include <QString>
#include <QStringList>

#include <map>
#include <optional>
#include <utility>
#include <vector>

struct DownlineRequest
{
    // Unset is a state of its own, distinct from a depth of 0.
    std::optional<qint64> depth;
    Json toJson() const;
};

struct Referral
{
    qint64 id = 0;
    QString code;
    QString userId;
    // None is kept apart from an empty text, so test the optional before following the referrer.
    std::optional<QString> referrerId;
    qint64 count = 0;
    qint64 commission = 0;
    QString status;
    DateTime createdAt;
    DateTime updatedAt;
    static Referral fromJson(const Json &data);
    Json toJson() const;
};

struct Downline
{
    qint64 levels = 0;
    std::vector<std::vector<Referral>> downline;
    static Downline fromJson(const Json &data);
    Json toJson() const;
};

struct AffiliateInfo
{
    qint64 id = 0;
    QString code;
    qint64 tier = 0;
    qint64 totalCount = 0;
    qint64 totalCommission = 0;
    QString status;
    DateTime createdAt;
    static AffiliateInfo fromJson(const Json &data);
    Json toJson() const;
};

struct Commission
{
    qint64 id = 0;
    qint64 affId = 0;
    qint64 srcId = 0;
    qint64 amount = 0;
    qint64 distance = 0;
    DateTime createdAt;
    static Commission fromJson(const Json &data);
    Json toJson() const;
};

struct CommissionList
{
    qint64 total = 0;
    std::vector<Commission> commissions;
    static CommissionList fromJson(const Json &data);
    Json toJson() const;
};

struct CommissionSummary
{
    qint64 totalEarned = 0;
    qint64 thisMonth = 0;
    qint64 totalCount = 0;
    qint64 totalCommission = 0;
    // Level -> cents, ascending by level, each level once.
    std::vector<std::pair<qint64, qint64>> byDistance;
    static CommissionSummary fromJson(const Json &data);
    Json toJson() const;
};

struct WalletTransactions
{
    QString walletId;
    qint64 balance = 0;
    QString currency;
    // Kept as raw Json, so whoever reads an item must check its kind and keys itself.
    std::vector<Json> transactions;
    static WalletTransactions fromJson(const Json &data);
};

struct WalletInfo
{
    QString id;
    qint64 balance = 0;
    qint64 clearingBalance = 0;
    qint64 availableBalance = 0;
    std::optional<DateTime> nextAvailableAt;
    QString currency;
    QString status;
    static WalletInfo fromJson(const Json &data);
};

struct WithdrawRequest
{
    QString name;
    QString account;
    QString address;
    QString city;
    QString post;
    QString targetCurrency;
    Json toJson() const;
};

// The referral link domains: texts, or maps' "domain" texts, trimmed, blanks dropped.
QStringList parseDomainList(const Json &value);

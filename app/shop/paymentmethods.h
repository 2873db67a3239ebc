#pragma once
// The payment methods an order may offer, their wire ids and marks, the balance rule,
// and the tiles of the method list as the dialog shows them.

#include <QColor>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <optional>

class AppLocalizations;

enum class PaymentMethod { balance, card, alipay, wechat, klarna, afterpay, auBecsDebit, link, zip, apple };

// "balance", "card", "alipay", "wechat_pay", "klarna", "afterpay_clearpay",
// "au_becs_debit", "link", "zip", "apple".
std::optional<PaymentMethod> paymentMethodFromWireId(const QString &id);

struct PaymentMethodStyle
{
    QString icon; // the name of the method's mark
    QRgb color;
};
PaymentMethodStyle paymentMethodStyle(PaymentMethod method);

struct CardBrandMark
{
    QString id; // "visa", "mastercard", "amex"
    QRgb color;
};
// The brands the card tile shows, and the number field while no brand is recognised.
QList<CardBrandMark> acceptedCardBrands();

// The wallet pays the amount less the promo discount (none counts as 0), in whole
// cents: walletBalance x 100 >= amount x (100 - discount), worked out wide enough that
// no amount overflows. A discount is a percent from 0 to 100.
bool balanceCovers(qint64 walletBalance, qint64 amount, std::optional<int> discount);
// What a promo discount gives back on amount: amount x discount / 100 rounded to whole
// cents (halves up), worked out wide enough that no amount overflows.
qint64 cashbackCents(qint64 amount, int discount);
// What the wallet is charged for amount after the promo discount: amount x (100 -
// discount) / 100 cut down to whole cents, as the service takes it.
qint64 balancePayCents(qint64 amount, int discount);

// The wallet's available balance as the dialog knows it: given, still loading (the
// session had not loaded it when the dialog opened), or not to be had.
struct WalletBalance
{
    enum class State { known, loading, failed };
    State state = State::known;
    qint64 cents = 0;

    static WalletBalance of(qint64 cents) { return {State::known, cents}; }
};

struct MethodTile
{
    QString id;
    QString icon;
    QRgb color = 0;
    QString title;
    QString subtitle;
    bool enabled = true;
    // The balance tile while the balance loads: its line is no refusal.
    bool waiting = false;
    QStringList brands;

    // {"id", "icon", "color", "title", "subtitle", "enabled", "waiting", "brands"} for the
    // view.
    QVariantMap toMap() const;
};

// One tile per listed method the desktop offers, in the order listed; "apple" and ids
// this app does not know get none. The balance tile waits for a balance still loading
// and stays off when it could not be loaded, unless the order is free.
QList<MethodTile> methodTiles(const QStringList &allowedMethods, const WalletBalance &walletBalance, qint64 amount,
                              std::optional<int> discount, const AppLocalizations *catalogue);

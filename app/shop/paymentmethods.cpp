/*
 * Holds the fixed table of payment methods, does the wallet arithmetic in cents, and builds the
 * tiles of the method list. methodTiles drives the rest: it turns each wire id into a method,
 * takes icon and colour from the table, then sets texts and state per method. Only the balance
 * tile depends on the amount, the discount and the wallet; the others come out enabled. Nothing is
 * kept between calls, so the tiles must be built again when the balance or the discount changes.
 */
#include "paymentmethods.h"

#include "checkouttexts.h"
#include "money.h"

#include <algorithm>

namespace {

// One method's fixed data. The strings are literals read as Latin-1, so they must stay within that
// set.
struct MethodRow
{
    PaymentMethod method;
    const char *wireId;
    const char *icon;
    QRgb color;
};

// Each enum value has one row here. A new method needs its own, or rowOf gives it the balance row
// and its wire id is not recognised.
const MethodRow kMethods[] = {
    {PaymentMethod::balance, "balance", "wallet", 0xFF2196F3},
    {PaymentMethod::card, "card", "credit-card", 0xFF1A1F71},
    {PaymentMethod::alipay, "alipay", "alipay", 0xFF1677FF},
    {PaymentMethod::wechat, "wechat_pay", "wechat", 0xFF07C160},
    {PaymentMethod::klarna, "klarna", "letter-k", 0xFFFFB3C7},
    {PaymentMethod::afterpay, "afterpay_clearpay", "letter-a", 0xFFB2FCE4},
    {PaymentMethod::auBecsDebit, "au_becs_debit", "bank", 0xFF002B5C},
    {PaymentMethod::link, "link", "link", 0xFF00D66F},
    {PaymentMethod::zip, "zip", "letter-z", 0xFF5A31F4},
    {PaymentMethod::apple, "apple", "apple", 0xFF000000},
};

// Wide enough for any amount in cents times a percent.
__extension__ typedef __int128 Wide;

// The reference points into the static table, so it stays valid for the whole run.
const MethodRow &rowOf(PaymentMethod method)
{
    for (const MethodRow &r : kMethods)
        if (r.method == method)
            return r;
    return kMethods[0];
}

} // namespace

std::optional<PaymentMethod> paymentMethodFromWireId(const QString &id)
{
    // The comparison is exact: "wechat_pay" is found, "WeChat_Pay" is not.
    for (const MethodRow &r : kMethods)
        if (id == QLatin1String(r.wireId))
            return r.method;
    return std::nullopt;
}

PaymentMethodStyle paymentMethodStyle(PaymentMethod method)
{
    const MethodRow &r = rowOf(method);
    return {QString::fromLatin1(r.icon), r.color};
}

QList<CardBrandMark> acceptedCardBrands()
{
    return {{QStringLiteral("visa"), 0xFF1A1F71}, {QStringLiteral("mastercard"), 0xFFEB001B},
            {QStringLiteral("amex"), 0xFF006FCF}};
}

bool balanceCovers(qint64 walletBalance, qint64 amount, std::optional<int> discount)
{
    // No discount counts as 0, and a value outside 0 to 100 is pulled to the nearer end, so the
    // share to pay is never negative.
    const int d = std::clamp(discount.value_or(0), 0, 100);
    // Multiplying both sides by 100 avoids a division and its rounding. For 999 less 15 percent
    // the right side is 84915, so 849 cents fall short (84900) and 850 are enough.
    return Wide(walletBalance) * 100 >= Wide(amount) * (100 - d);
}

qint64 cashbackCents(qint64 amount, int discount)
{
    // Adding 50 before the floor division rounds to the nearest cent: 999 at 15 percent is 14985,
    // then 15035, and gives 150.
    const Wide shifted = Wide(amount) * std::clamp(discount, 0, 100) + 50;
    // Floor division, so a half rounds up on either side of zero.
    Wide cents = shifted / 100;
    // Integer division cuts towards zero, so a negative remainder needs one step down: -151 at 1
    // percent is -101 after the shift, cut to -1, and ends at -2.
    if (shifted % 100 < 0)
        --cents;
    return qint64(cents);
}

qint64 balancePayCents(qint64 amount, int discount)
{
    // Unlike cashbackCents nothing is added, so the fraction is dropped: 999 less 15 percent is
    // 84915 and gives 849.
    const Wide shifted = Wide(amount) * (100 - std::clamp(discount, 0, 100));
    Wide cents = shifted / 100;
    // Keeps the cut a floor below zero as well: -84915 gives -850, not -849.
    if (shifted % 100 < 0)
        --cents;
    return qint64(cents);
}

QVariantMap MethodTile::toMap() const
{
    // The colour goes out as a QColor, since a bare QRgb would reach the view as a plain number.
    return {{QStringLiteral("id"), id},
            {QStringLiteral("icon"), icon},
            {QStringLiteral("color"), QColor::fromRgba(color)},
            {QStringLiteral("title"), title},
            {QStringLiteral("subtitle"), subtitle},
            {QStringLiteral("enabled"), enabled},
            {QStringLiteral("waiting"), waiting},
            {QStringLiteral("brands"), brands}};
}

QList<MethodTile> methodTiles(const QStringList &allowedMethods, const WalletBalance &walletBalance, qint64 amount,
                              std::optional<int> discount, const AppLocalizations *catalogue)
{
    auto text = [catalogue](CheckoutText role) { return checkoutText(catalogue, role); };
    QStringList brands;
    // Gathered once before the loop, in the order of acceptedCardBrands; only the card tile
    // receives them.
    for (const CardBrandMark &b : acceptedCardBrands())
        brands << b.id;

    QList<MethodTile> tiles;
    // An id listed twice gives two tiles, as duplicates are not removed.
    for (const QString &id : allowedMethods) {
        const auto method = paymentMethodFromWireId(id);
        if (!method || *method == PaymentMethod::apple)
            continue;
        const PaymentMethodStyle style = paymentMethodStyle(*method);
        MethodTile tile;
        tile.id = id;
        tile.icon = style.icon;
        tile.color = style.color;
        switch (*method) {
        case PaymentMethod::balance:
            // Green, whatever the style table says.
            tile.color = 0xFF4CAF50;
            tile.title = text(CheckoutText::walletBalanceTitle);
            switch (walletBalance.state) {
            case WalletBalance::State::known:
                // With a known balance the same test decides both the enabled flag and the line
                // shown, so the two cannot disagree.
                tile.enabled = balanceCovers(walletBalance.cents, amount, discount);
                tile.subtitle = tile.enabled ? text(CheckoutText::balanceLabel) + QStringLiteral(": ")
                                                   + formatAudCents(double(walletBalance.cents))
                                             : text(CheckoutText::insufficientBalance);
                break;
            case WalletBalance::State::loading:
            case WalletBalance::State::failed:
                // A balance not known is no proof of too little: the tile says why it waits.
                tile.enabled = discount == 100;
                tile.waiting = walletBalance.state == WalletBalance::State::loading;
                tile.subtitle = text(walletBalance.state == WalletBalance::State::loading ? CheckoutText::waitText
                                                                                          : CheckoutText::cannotConnect);
                break;
            }
            break;
        case PaymentMethod::card:
            // Replaces the table's colour for the tile only; paymentMethodStyle still returns the
            // table's one for card.
            tile.color = 0xFF2196F3;
            tile.title = text(CheckoutText::creditCard);
            tile.brands = brands;
            break;
        case PaymentMethod::alipay:
            tile.title = text(CheckoutText::alipay);
            break;
        case PaymentMethod::wechat:
            tile.title = text(CheckoutText::weChatPay);
            break;
        case PaymentMethod::klarna:
            tile.title = CheckoutFixedText::klarna;
            tile.subtitle = text(CheckoutText::payLaterKlarna);
            break;
        case PaymentMethod::afterpay:
            tile.title = CheckoutFixedText::afterpay;
            tile.subtitle = text(CheckoutText::payLaterAfterpay);
            break;
        case PaymentMethod::auBecsDebit:
            tile.title = CheckoutFixedText::auBecsDebit;
            tile.subtitle = text(CheckoutText::auBecsDebitLine);
            break;
        case PaymentMethod::link:
            tile.title = CheckoutFixedText::link;
            tile.subtitle = text(CheckoutText::linkLine);
            break;
        case PaymentMethod::zip:
            tile.title = CheckoutFixedText::zip;
            tile.subtitle = text(CheckoutText::payLaterZip);
            break;
        // Skipped at the top of the loop. The case stays so that the switch names each value and,
        // having no default, lets the compiler warn about a new one.
        case PaymentMethod::apple:
            break;
        }
        tiles.append(tile);
    }
    return tiles;
}

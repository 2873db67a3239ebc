/*
 * Works out the texts and numbers of a confirmation panel from a product map and a quantity,
 * afresh on each read, so no total is stored that could go stale. setProduct and setQuantity
 * change the two values and report it through changed. decrease, increase and pick add a haptic
 * and go through setQuantity, whose clamp keeps the range.
 */
#include "purchaseconfirmcontroller.h"

#include "applocalizations.h"
#include "bonustexts.h"
#include "haptics.h"
#include "localizationscope.h"
#include "money.h"
#include "producthelper.h"
#include "shoptexts.h"

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

PurchaseConfirmController::PurchaseConfirmController(QObject *parent) : QObject(parent) {}

const AppLocalizations &PurchaseConfirmController::catalogue() const
{
    return shopCatalogue(this);
}

void PurchaseConfirmController::setProduct(const QVariantMap &product)
{
    m_product = product;
    Q_EMIT changed();
}

void PurchaseConfirmController::setQuantity(int quantity)
{
    // Compared after clamping, so a request past a limit already reached is silent: with 12 held,
    // 20 becomes 12 and nothing is emitted.
    const int q = std::clamp(quantity, kMinQuantity, kMaxQuantity);
    if (q == m_quantity)
        return;
    m_quantity = q;
    Q_EMIT changed();
}

bool PurchaseConfirmController::hasAccent() const
{
    return ProductHelper::numberAt(m_product, u"color"_s).has_value();
}

QColor PurchaseConfirmController::accent() const
{
    const auto color = ProductHelper::numberAt(m_product, u"color"_s);
    // Goes through 64 bits because an opaque colour such as 0xFF009688 (4278228616) does not fit a
    // signed int. A negative number keeps its low 32 bits, so -16738680 gives the same colour.
    return color ? QColor::fromRgba(quint32(qint64(*color))) : QColor();
}

QString PurchaseConfirmController::planName() const
{
    return ProductHelper::getProductName(catalogue(), m_product.value(u"name"_s).toString());
}

double PurchaseConfirmController::period() const
{
    return ProductHelper::numberAt(m_product, u"period"_s).value_or(30);
}

double PurchaseConfirmController::unitPrice() const
{
    if (const auto display = ProductHelper::numberAt(m_product, u"displayPrice"_s))
        return *display;
    return ProductHelper::numberAt(m_product, u"price"_s).value_or(0);
}

double PurchaseConfirmController::totalPrice() const
{
    return unitPrice() * m_quantity;
}

qint64 PurchaseConfirmController::totalDays() const
{
    const double p = period();
    // The fraction is cut before multiplying: 30.9 days times 3 is 90. NaN, infinity and
    // magnitudes from 1e15 up become 0, as converting a double that does not fit is undefined;
    // below that, times 12 still fits 64 bits.
    return (std::isfinite(p) && std::abs(p) < 1e15 ? qint64(p) : 0) * m_quantity;
}

QString PurchaseConfirmController::unitPriceText() const
{
    return formatAudCents(unitPrice());
}

QString PurchaseConfirmController::periodText() const
{
    return ProductHelper::periodLabel(catalogue(), period());
}

bool PurchaseConfirmController::hasDiscount() const
{
    return ProductHelper::hasDiscount(m_product);
}

QString PurchaseConfirmController::discountText() const
{
    return QString::number(ProductHelper::discountPercent(m_product)) + u'%';
}

QString PurchaseConfirmController::totalPriceText() const
{
    return formatAudCents(totalPrice());
}

QString PurchaseConfirmController::totalDaysText() const
{
    return ProductHelper::periodLabel(catalogue(), double(totalDays()));
}

QStringList PurchaseConfirmController::featureLines() const
{
    return membershipFeatureLines(catalogue());
}

QVariantMap PurchaseConfirmController::texts() const
{
    return shopTextMap(catalogue());
}

void PurchaseConfirmController::decrease()
{
    if (!canDecrease())
        return;
    appHaptics().selectionClick();
    setQuantity(m_quantity - 1);
}

void PurchaseConfirmController::increase()
{
    if (!canIncrease())
        return;
    appHaptics().selectionClick();
    setQuantity(m_quantity + 1);
}

void PurchaseConfirmController::pick(int quantity)
{
    // Felt even when the picked quantity is the one already held, unlike decrease and increase at
    // their limits.
    appHaptics().selectionClick();
    setQuantity(quantity);
}

void PurchaseConfirmController::confirm()
{
    appHaptics().mediumImpact();
    Q_EMIT confirmed(m_quantity);
}

void PurchaseConfirmController::close()
{
    Q_EMIT closeRequested();
}

/*
 * Turns an order's status text into its label, colour and icon. The label comes from the enum the
 * text maps to, while colour and icon come from a separate search of a small style table. Both
 * lower-case the text first, and a text without a style gets the caller's colour and the "info"
 * icon.
 */
#include "orderstatus.h"

#include "applocalizations.h"

#include <array>

using namespace Qt::StringLiterals;

namespace {

const std::array<OrderStatusStyle, 2> kStyles{{
    {u"completed"_s, 0xFF4CAF50u, u"check-circle-outline"_s},
    {u"pending"_s, 0xFFFF9800u, u"clock"_s},
}};

} // namespace

OrderStatus orderStatusFromText(const QString &text)
{
    const QString key = text.toLower();
    // "complete" is accepted here but is no key in kStyles, so it is labelled completed and drawn
    // with the default colour and icon.
    if (key == "completed"_L1 || key == "complete"_L1)
        return OrderStatus::completed;
    if (key == "refunded"_L1)
        return OrderStatus::refunded;
    return OrderStatus::pending;
}

QString orderStatusLabel(const AppLocalizations &catalogue, OrderStatus status)
{
    switch (status) {
    case OrderStatus::completed:
        return catalogue.completed();
    case OrderStatus::refunded:
        return catalogue.refunded();
    case OrderStatus::pending:
        break;
    }
    return catalogue.pending();
}

QString orderStatusLabel(const AppLocalizations &catalogue, const QString &status)
{
    return orderStatusLabel(catalogue, orderStatusFromText(status));
}

std::span<const OrderStatusStyle> orderStatusStyles()
{
    return kStyles;
}

std::optional<OrderStatusStyle> orderStatusStyle(const QString &status)
{
    const QString key = status.toLower();
    for (const OrderStatusStyle &style : kStyles) {
        if (style.key == key)
            return style;
    }
    return std::nullopt;
}

QColor orderStatusColor(const QString &status, const QColor &onSurface)
{
    const auto style = orderStatusStyle(status);
    // fromRgba() keeps the alpha byte, so the table's values need their leading FF to be opaque.
    return style ? QColor::fromRgba(style->primary) : onSurface;
}

QString orderStatusIcon(const QString &status)
{
    const auto style = orderStatusStyle(status);
    return style ? style->icon : u"info"_s;
}

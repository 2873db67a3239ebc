#pragma once
// The states of an order as the screens show them. The status text is used three ways,
// and they must stay apart: the label and the style lower-case it ("Completed" and
// "complete" read as completed), while the filters, their counts and the cancel action
// compare it exactly (so "Pending" is shown as pending but is neither counted nor
// cancellable).

#include <QColor>
#include <QString>
#include <QtGlobal>

#include <optional>
#include <span>

class AppLocalizations;

// A text the app does not know ("cancelled", "") counts as pending.
enum class OrderStatus { pending, completed, refunded };

OrderStatus orderStatusFromText(const QString &text);

QString orderStatusLabel(const AppLocalizations &catalogue, OrderStatus status);
QString orderStatusLabel(const AppLocalizations &catalogue, const QString &status);

struct OrderStatusStyle
{
    QString key;     // lower-case status text
    quint32 primary; // ARGB
    QString icon;    // assets/icons/<icon>.svg
};

// Only "completed" and "pending" have a style; a refunded order takes the defaults.
std::span<const OrderStatusStyle> orderStatusStyles();
// The style of the lower-cased status text, or none.
std::optional<OrderStatusStyle> orderStatusStyle(const QString &status);
// The style's colour, else onSurface (the theme's, given by the caller).
QColor orderStatusColor(const QString &status, const QColor &onSurface);
// The style's icon, else the information circle.
QString orderStatusIcon(const QString &status);

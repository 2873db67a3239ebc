#pragma once
// What the orders screen shows, as pure functions of the provider's order list and its
// normalised products: names, prices, ages, the summary, the chip counts, the list
// area and the cards and detail the view draws. OrdersScreenController holds one model
// per change of the provider.

#include "loadstate.h"
#include "timeutil.h"

#include <QColor>
#include <QString>
#include <QVariantList>
#include <QVariantMap>

#include <optional>

class AppLocalizations;

// None when id is none; else the first product whose "id" reads as id, else an empty map.
std::optional<QVariantMap> findProductById(const QVariantList &products, const std::optional<QString> &id);
// The plan name of a product record; the two-year plan's for a nameless one of 730 days;
// the empty text for an empty map and any other nameless product.
QString productDisplayName(const AppLocalizations &catalogue, const QVariantMap &product);
// The name of the order's product, the empty text when the products lack it.
QString orderProductName(const AppLocalizations &catalogue, const QVariantMap &order, const QVariantList &products);
// The unit price the shop charges for the product ("displayPrice", the plan's display
// price, else "price") times the order's amount, in cents; 0 when the products lack it.
// A promo stays out of it: the order record holds no paid amount.
double orderPrice(const QVariantMap &order, const QVariantList &products);
// "Just now", "5 min ago", "3 hours ago", "Yesterday", "4 days ago", else the UTC date as
// d/m/yyyy; fixed English. A time ahead of the app clock reads "Just now": a device
// clock behind the service's is common. None gives the empty text.
QString relativeTimeText(const std::optional<DateTime> &time);

// The list area's state: the cards of a list held (kept through a failed load, and
// whatever another call's error says), nothing under the filter of a list known, and
// with no list known the loading state while a load is out or not yet asked, else the
// failure with its retry. Never "No orders found" for a list that could not be read.
enum class OrdersArea { loading, failed, empty, list };
OrdersArea ordersArea(const LoadMark &orders, bool hasOrders, bool hasFilteredOrders);
QString ordersAreaName(OrdersArea area);

struct OrdersModel
{
    int orderCount = 0;     // every order, whatever the filter
    int completedCount = 0; // "status" exactly "completed"
    int pendingCount = 0;   // "status" exactly "pending"
    // The completed orders only, at today's prices: a pending, cancelled or refunded
    // order was not paid, or was paid back.
    double totalSpent = 0;
    // False while no product list is known and a completed order would be priced: the
    // total is not zero, it is not known yet.
    bool totalSpentKnown = true;
    // One map per filtered order that reads as an order, in the list's order: "entry"
    // (the order map itself), "id", "productName", "age", "status", "statusLabel",
    // "statusColor", "styled", "icon", "priceText".
    QVariantList cards;
};

// orders: every order; filtered: those under the filter; products: normalised. With no
// products at all, the prices are not known: each card's "priceText" is a dash.
// onSurface colours the orders whose status has no style.
OrdersModel buildOrdersModel(const AppLocalizations &catalogue, const QVariantList &orders,
                             const QVariantList &filtered, const QVariantList &products, const QColor &onSurface);

// The detail dialog of an order map: "orderId", "statusLabel", "quantity", "created"
// (only when the map has "created_at"), "productName", "productId", and "action":
// "cancel" for a status of exactly "pending", else "close".
QVariantMap orderDetail(const AppLocalizations &catalogue, const QVariantMap &order, const QVariantList &products);

#pragma once
// The one way to the payment dialog, for the C++ controllers, which await its result:
//     const QVariant result = co_await *openPaymentDialog(context, entry, price, balance);
// The result is the paid checkout's map, or null for every other way out. It is the
// checkout's, not the popup's: however the dialog goes, a payment already paid gives
// the map; one whose answer is still out, or that is being confirmed, gives null and is
// told by the provider's settlements once it is settled.

#include "checkoutflow.h"
#include "views/dialogresult.h"

#include <QObject>
#include <QVariantMap>

// The dialog's inputs for a purchase entry (a product map with its "quantity", 1 when it
// has none), the price and the wallet balance in cents (none: not loaded in this
// session, the dialog reads it): the amount is price x quantity. Raises
// std::overflow_error when that is past the range of cents.
CheckoutFlow::Inputs paymentDialogInputs(const QVariantMap &entry, qint64 price, std::optional<qint64> walletBalance);

// Shows the payment dialog over context's page: a tap outside does not close it and it
// is not inset by a safe area. The result goes soon after it completes; it completes
// with null at once when context is no item of a QML scene. Raises as
// paymentDialogInputs does.
DialogResult *openPaymentDialog(QObject *context, const QVariantMap &entry, qint64 price,
                                std::optional<qint64> walletBalance);

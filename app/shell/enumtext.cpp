/*
 * Builds "Name.value" texts for enumerations through one overload per type. Some overloads spell
 * each value out in a switch, others read the key from Qt's meta-object and lower its first
 * letter, and two hand over to the type's own text function. The ways differ on a value outside
 * the enumeration: the switches give an empty string, while the meta-object overloads give the
 * name and the full stop with nothing after it.
 */
#include "enumtext.h"

#include <QMetaEnum>

namespace {

// E must be registered with Qt's meta-object system for the lookup to work. The name is passed in
// because the text's prefix can differ from the C++ type's own name.
template<typename E>
QString fromMetaEnum(const char *name, E value, bool lowerFirst)
{
    // valueToKey() gives null for a value it does not know, which becomes an empty key; the check
    // below keeps key[0] from reading past its end.
    QString key = QString::fromLatin1(QMetaEnum::fromType<E>().valueToKey(int(value)));
    if (lowerFirst && !key.isEmpty())
        key[0] = key[0].toLower();
    return QString::fromLatin1(name) + QLatin1Char('.') + key;
}

// Joins the two parts as they are, without changing case, so callers pass the value exactly as it
// should read.
QString joined(const char *name, const char *value)
{
    return QString::fromLatin1(name) + QLatin1Char('.') + QString::fromLatin1(value);
}

} // namespace

// The text is written out separately from the case label, so renaming an enumerator leaves the
// text as it was, and a new enumerator needs its own line here or it reads as empty.
QString enumText(NetworkStatus value)
{
    switch (value) {
    case NetworkStatus::connected: return joined("NetworkStatus", "connected");
    case NetworkStatus::discovering: return joined("NetworkStatus", "discovering");
    case NetworkStatus::offline: return joined("NetworkStatus", "offline");
    }
    return {};
}

QString enumText(DiscoveryStepType value)
{
    switch (value) {
    case DiscoveryStepType::detectingNetwork: return joined("DiscoveryStepType", "detectingNetwork");
    case DiscoveryStepType::checkingPermission: return joined("DiscoveryStepType", "checkingPermission");
    case DiscoveryStepType::testingCloudflare: return joined("DiscoveryStepType", "testingCloudflare");
    case DiscoveryStepType::testingBitly: return joined("DiscoveryStepType", "testingBitly");
    case DiscoveryStepType::testingGithub: return joined("DiscoveryStepType", "testingGithub");
    }
    return {};
}

QString enumText(DiscoveryFailureReason value)
{
    // Discovery's own, which its log lines use.
    return toText(value);
}

// The prefix is the enclosing type's name, not "Kind". The steps match fromMetaEnum() with
// lowerFirst set, so an unknown value reads "ZelMessengerType.".
QString enumText(ZelMessengerType::Kind value)
{
    // The C++ values are capitalised for QML; the text form keeps the lower-case names.
    QString key = QString::fromLatin1(QMetaEnum::fromType<ZelMessengerType::Kind>().valueToKey(int(value)));
    if (!key.isEmpty())
        key[0] = key[0].toLower();
    return QStringLiteral("ZelMessengerType.") + key;
}

QString enumText(ResponsiveScale::DeviceType value)
{
    return fromMetaEnum("DeviceType", value, true);
}

// Lowering only the first letter leaves "xLarge" and "xXLarge", which the two replacements finish.
// They are case-sensitive, so the first does not match inside "xXLarge", where the letter before
// "Large" is a capital X, and the second still finds its text whole.
QString enumText(ResponsiveScale::ScreenSize value)
{
    QString text = fromMetaEnum("ScreenSize", value, true);
    // XLarge and XXLarge read "xlarge" and "xxlarge".
    return text.replace(QLatin1String("xLarge"), QLatin1String("xlarge")).replace(QLatin1String("xXLarge"), QLatin1String("xxlarge"));
}

QString enumText(SignupMode value)
{
    // The registration screen's private enumeration keeps its leading underscore.
    return fromMetaEnum("_SignupMode", value, true);
}

// The type's own function supplies the whole text; no prefix is added here.
QString enumText(VantorelConnectionVisualState::Value value)
{
    return VantorelConnectionVisualState::text(value);
}

QString enumText(OrderStatus value)
{
    switch (value) {
    case OrderStatus::pending: return joined("OrderStatus", "pending");
    case OrderStatus::completed: return joined("OrderStatus", "completed");
    case OrderStatus::refunded: return joined("OrderStatus", "refunded");
    }
    return {};
}

QString enumText(PaymentMethod value)
{
    switch (value) {
    case PaymentMethod::balance: return joined("PaymentMethod", "balance");
    case PaymentMethod::card: return joined("PaymentMethod", "card");
    case PaymentMethod::alipay: return joined("PaymentMethod", "alipay");
    case PaymentMethod::wechat: return joined("PaymentMethod", "wechat");
    case PaymentMethod::klarna: return joined("PaymentMethod", "klarna");
    case PaymentMethod::afterpay: return joined("PaymentMethod", "afterpay");
    case PaymentMethod::auBecsDebit: return joined("PaymentMethod", "auBecsDebit");
    case PaymentMethod::link: return joined("PaymentMethod", "link");
    case PaymentMethod::zip: return joined("PaymentMethod", "zip");
    case PaymentMethod::apple: return joined("PaymentMethod", "apple");
    }
    return {};
}

// CardType::unknown is a real value and reads "CardType.unknown", unlike a number outside the
// enumeration, which gives an empty string.
QString enumText(CardType value)
{
    switch (value) {
    case CardType::visa: return joined("CardType", "visa");
    case CardType::mastercard: return joined("CardType", "mastercard");
    case CardType::amex: return joined("CardType", "amex");
    case CardType::discover: return joined("CardType", "discover");
    case CardType::jcb: return joined("CardType", "jcb");
    case CardType::unionpay: return joined("CardType", "unionpay");
    case CardType::unknown: return joined("CardType", "unknown");
    }
    return {};
}

// The prefix keeps a leading underscore and leaves out CheckoutFlow, so these texts start with
// "_PaymentState.".
QString enumText(CheckoutFlow::PaymentState value)
{
    switch (value) {
    case CheckoutFlow::PaymentState::selectMethod: return joined("_PaymentState", "selectMethod");
    case CheckoutFlow::PaymentState::processing: return joined("_PaymentState", "processing");
    case CheckoutFlow::PaymentState::cardInput: return joined("_PaymentState", "cardInput");
    case CheckoutFlow::PaymentState::qrCode: return joined("_PaymentState", "qrCode");
    case CheckoutFlow::PaymentState::redirecting: return joined("_PaymentState", "redirecting");
    case CheckoutFlow::PaymentState::polling: return joined("_PaymentState", "polling");
    case CheckoutFlow::PaymentState::success: return joined("_PaymentState", "success");
    case CheckoutFlow::PaymentState::error: return joined("_PaymentState", "error");
    case CheckoutFlow::PaymentState::confirming: return joined("_PaymentState", "confirming");
    }
    return {};
}

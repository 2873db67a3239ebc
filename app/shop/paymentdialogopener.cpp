#include "paymentdialogopener.h"

#include "checkouttexts.h"
#include "localizationscope.h"

#include <QLoggingCategory>
#include <QPointer>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>

#include <memory>
#include <stdexcept>

Q_DECLARE_LOGGING_CATEGORY(lcPayment)

namespace {

const QUrl kPaymentDialog(QStringLiteral("qrc:/Vantorel/Shop/PaymentDialog.qml"));
const QUrl kMethodUnavailableAlert(QStringLiteral("qrc:/Vantorel/Shop/MethodUnavailableAlert.qml"));

// A result that is already over, for a dialog that could not be shown.
DialogResult *nullResult()
{
    auto *result = new DialogResult;
    result->complete(QVariant());
    result->deleteLater();
    return result;
}

// The foundation's Dialogs singleton is a QML file, which C++ cannot look up by type:
// a small object of the engine's own forwards to it.
QObject *dialogsBridge(QQmlEngine *engine)
{
    static const QString name = QStringLiteral("vantorelModalDialogBridge");
    if (QObject *bridge = engine->findChild<QObject *>(name, Qt::FindDirectChildrenOnly))
        return bridge;
    QQmlComponent component(engine);
    component.setData("import QtQml\nimport Vantorel.Foundation\nQtObject {\n"
                      "    function showModalDialog(context, component, properties, barrierDismissible, useSafeArea) {\n"
                      "        return Dialogs.showModalDialog(context, component, properties, barrierDismissible, useSafeArea)\n"
                      "    }\n}\n",
                      QUrl(QStringLiteral("qrc:/Vantorel/Shop/ModalDialogBridge.qml")));
    QObject *bridge = component.create();
    if (!bridge) {
        qCWarning(lcPayment).noquote() << "[Payment]" << component.errorString();
        return nullptr;
    }
    bridge->setObjectName(name);
    bridge->setParent(engine);
    QQmlEngine::setObjectOwnership(bridge, QQmlEngine::CppOwnership);
    return bridge;
}

// Dialogs.showModalDialog from C++; the component goes with the dialog's popup.
DialogResult *showModal(QObject *context, const QUrl &source, const QVariantMap &properties, bool barrierDismissible,
                        bool useSafeArea)
{
    QQmlEngine *engine = context ? qmlEngine(context) : nullptr;
    if (!engine)
        return nullptr;
    auto *component = new QQmlComponent(engine, source, QQmlComponent::PreferSynchronous);
    if (component->isError()) {
        qCWarning(lcPayment).noquote() << "[Payment]" << component->errorString();
        delete component;
        return nullptr;
    }
    QObject *dialogs = dialogsBridge(engine);
    QVariant shown;
    if (!dialogs
        || !QMetaObject::invokeMethod(dialogs, "showModalDialog", Q_RETURN_ARG(QVariant, shown),
                                      Q_ARG(QVariant, QVariant::fromValue(context)),
                                      Q_ARG(QVariant, QVariant::fromValue(component)), Q_ARG(QVariant, properties),
                                      Q_ARG(QVariant, barrierDismissible), Q_ARG(QVariant, useSafeArea))) {
        delete component;
        return nullptr;
    }
    auto *result = qobject_cast<DialogResult *>(shown.value<QObject *>());
    if (!result || !result->parent()) {
        delete component;
        return nullptr;
    }
    component->setParent(result->parent());
    return result;
}

void showMethodUnavailableAlert(QObject *context)
{
    const AppLocalizations *catalogue = catalogueOf(context);
    const QVariantMap texts{{QStringLiteral("title"), checkoutText(catalogue, CheckoutText::methodUnavailableTitle)},
                            {QStringLiteral("text"), checkoutText(catalogue, CheckoutText::methodUnavailableText)},
                            {QStringLiteral("buttonText"), CheckoutFixedText::ok}};
    showModal(context, kMethodUnavailableAlert, texts, true, true);
}

} // namespace

CheckoutFlow::Inputs paymentDialogInputs(const QVariantMap &entry, qint64 price, std::optional<qint64> walletBalance)
{
    bool ok = false;
    const int quantity = entry.value(QStringLiteral("quantity")).toInt(&ok);
    CheckoutFlow::Inputs in;
    in.product = entry;
    in.quantity = ok && quantity > 0 ? quantity : 1;
    if (__builtin_mul_overflow(price, qint64(in.quantity), &in.amount))
        throw std::overflow_error("The amount is past the range of cents");
    in.walletBalance = walletBalance;
    return in;
}

DialogResult *openPaymentDialog(QObject *context, const QVariantMap &entry, qint64 price,
                                std::optional<qint64> walletBalance)
{
    auto *flow = new CheckoutFlow(paymentDialogInputs(entry, price, walletBalance), context);
    DialogResult *result = showModal(context, kPaymentDialog, {{QStringLiteral("flow"), QVariant::fromValue(flow)}},
                                     false, false);
    if (!result) {
        delete flow;
        return nullResult();
    }
    // The flow lives as long as the dialog's popup, under which the provider is found as
    // from the page; the catalogue's lookup finds the page's from anywhere in the dialog.
    QObject *popup = result->parent();
    flow->setParent(popup);
    QPointer<QObject> page = popup->parent();
    QPointer<QObject> opener = context;
    QObject::connect(result, &DialogResult::finished, flow, &CheckoutFlow::dialogClosed);
    const auto done = std::make_shared<QMetaObject::Connection>(
        QObject::connect(flow, &CheckoutFlow::closeRequested, popup, [popup](const QVariant &value) {
            QMetaObject::invokeMethod(popup, "done", Q_ARG(QVariant, value));
        }));
    // Torn down with its page without closing first: the flow hears of it before it would
    // go along, and closes nothing that is already going.
    QObject::connect(popup, &QObject::destroyed, flow, [flow, done]() {
        QObject::disconnect(*done);
        flow->dialogClosed();
    });
    // The window closing while the app stays takes the dialog with it: the checkout then
    // ends as for any other way out, and the caller's wait ends with it.
    if (auto *item = qobject_cast<QQuickItem *>(context); item && item->window()) {
        QObject::connect(item->window(), &QWindow::visibleChanged, popup, [popup](bool visible) {
            if (!visible)
                QMetaObject::invokeMethod(popup, "close");
        });
    }
    // What the caller awaits is what the checkout ends with. A flow whose popup went
    // while a payment's answer was out ends null at once and lives on under its
    // settlement, which tells how the payment ended.
    auto *outcome = new DialogResult;
    QQmlEngine::setObjectOwnership(outcome, QQmlEngine::CppOwnership);
    QObject::connect(flow, &CheckoutFlow::closeRequested, outcome, [outcome](const QVariant &value) {
        outcome->complete(value);
        outcome->deleteLater();
    });
    QObject::connect(flow, &QObject::destroyed, outcome, [outcome]() {
        outcome->complete(QVariant());
        outcome->deleteLater();
    });
    QObject::connect(flow, &CheckoutFlow::methodUnavailable, flow, [page, opener]() {
        QObject *over = opener ? opener.data() : page.data();
        if (over)
            showMethodUnavailableAlert(over);
    });
    flow->start();
    return outcome;
}

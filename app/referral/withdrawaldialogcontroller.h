#pragma once
// The withdrawal dialog: the currency picker over the 21 currencies, the form that
// currency needs, the preview of fee, rate fee and amount received, the checks (on
// submit only, on trimmed texts, lengths in UTF-16 units) and the submission through
// the wallet screen. The ready note is evaluated at the redraws (currency change, start
// and end of a submission, a new menu measurement, a window size change), not on each
// keystroke. Nothing here is logged; the bank details are dropped when the dialog goes.

#include "withdrawalcurrencies.h"

#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <qcoro/qcorotask.h>

#include <cmath>

class AppLocalizations;
class WalletScreenController;
struct WithdrawalValues;

class WithdrawalDialogController : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(WalletScreenController *wallet READ wallet WRITE setWallet NOTIFY walletChanged)
    // A QML number: whole cents.
    Q_PROPERTY(double amountCents READ amountCentsValue WRITE setAmountCentsValue NOTIFY redrawn)
    Q_PROPERTY(QVariantMap payoutSettings READ payoutSettings WRITE setPayoutSettings NOTIFY redrawn)

    Q_PROPERTY(QString name READ name WRITE setName NOTIFY fieldsChanged)
    Q_PROPERTY(QString account1 READ account1 WRITE setAccount1 NOTIFY fieldsChanged)
    Q_PROPERTY(QString account2 READ account2 WRITE setAccount2 NOTIFY fieldsChanged)
    Q_PROPERTY(QString account3 READ account3 WRITE setAccount3 NOTIFY fieldsChanged)
    Q_PROPERTY(QString address READ address WRITE setAddress NOTIFY fieldsChanged)
    Q_PROPERTY(QString city READ city WRITE setCity NOTIFY fieldsChanged)
    Q_PROPERTY(QString region READ region WRITE setRegion NOTIFY fieldsChanged)
    Q_PROPERTY(QString postcode READ postcode WRITE setPostcode NOTIFY fieldsChanged)

    // Each entry: "index", "code", "label" ("AUD - Australian Dollar"), "selected".
    Q_PROPERTY(QVariantList currencies READ currencies NOTIFY redrawn)
    Q_PROPERTY(QString selectedCode READ selectedCode NOTIFY redrawn)
    Q_PROPERTY(QString selectedLabel READ selectedLabel NOTIFY redrawn)
    Q_PROPERTY(bool supported READ supported NOTIFY redrawn)
    // What the form shows for the selected currency: "info", "showHkNote", "nameHint",
    // "accountParts" (1 to 3), "accountInput" ("email" or "number"), "account1Label",
    // "account1Hint" and the same for 2 and 3, "needsAddress", "needsCity",
    // "hasRegion", "regionLabel", "regionHint", "hasPostcode", "postcodeLabel",
    // "postcodeHint".
    Q_PROPERTY(QVariantMap form READ form NOTIFY redrawn)
    Q_PROPERTY(QString amountText READ amountText NOTIFY redrawn)
    Q_PROPERTY(QString feeText READ feeText NOTIFY redrawn)
    Q_PROPERTY(QString rateFeeText READ rateFeeText NOTIFY redrawn)
    Q_PROPERTY(QString receiveText READ receiveText NOTIFY redrawn)
    Q_PROPERTY(bool complete READ complete NOTIFY redrawn)
    Q_PROPERTY(bool busy READ busy NOTIFY redrawn)
    // A submitted withdrawal whose answer did not tell is being settled; the form stays.
    Q_PROPERTY(bool confirming READ confirming NOTIFY redrawn)
    Q_PROPERTY(QString confirmingText READ confirmingText NOTIFY redrawn)
    Q_PROPERTY(bool canSubmit READ canSubmit NOTIFY redrawn)
    // Field name ("name", "account1", ...) to its error text after a refused submit.
    Q_PROPERTY(QVariantMap errors READ errors NOTIFY errorsChanged)
    Q_PROPERTY(double menuMaxHeight READ menuMaxHeight NOTIFY redrawn)

public:
    static constexpr int kNameMax = 100;
    static constexpr int kAccountMax = 100;
    static constexpr int kAddressMax = 200;
    static constexpr int kCityMax = 100;
    static constexpr int kRegionMax = 20;

    explicit WithdrawalDialogController(QObject *parent = nullptr);
    ~WithdrawalDialogController() override;

    WalletScreenController *wallet() const;
    void setWallet(WalletScreenController *wallet);
    qint64 amountCents() const { return m_amountCents; }
    void setAmountCents(qint64 cents);
    double amountCentsValue() const { return double(m_amountCents); }
    void setAmountCentsValue(double cents) { setAmountCents(qint64(std::llround(cents))); }
    QVariantMap payoutSettings() const { return m_payoutSettings; }
    void setPayoutSettings(const QVariantMap &settings);

    QString name() const { return m_name; }
    void setName(const QString &text) { m_name = text; }
    QString account1() const { return m_account1; }
    void setAccount1(const QString &text) { m_account1 = text; }
    QString account2() const { return m_account2; }
    void setAccount2(const QString &text) { m_account2 = text; }
    QString account3() const { return m_account3; }
    void setAccount3(const QString &text) { m_account3 = text; }
    QString address() const { return m_address; }
    void setAddress(const QString &text) { m_address = text; }
    QString city() const { return m_city; }
    void setCity(const QString &text) { m_city = text; }
    QString region() const { return m_region; }
    void setRegion(const QString &text) { m_region = text; }
    QString postcode() const { return m_postcode; }
    void setPostcode(const QString &text) { m_postcode = text; }

    QVariantList currencies() const;
    QString selectedCode() const { return m_selected.codeText(); }
    QString selectedLabel() const { return m_selected.label(); }
    bool supported() const { return m_supported.contains(selectedCode()); }
    QVariantMap form() const;

    // "withdrawal_fee_config" cut toward zero; 0 when missing or not a number.
    qint64 feeCents() const;
    // The selected code's "rate_fee_config" entry; 1 when missing or not a number.
    double rateFor(const QString &code) const;
    // (1 - rate) x 100, halves away from zero.
    qint64 rateFeePercent() const;
    // (amount - fee) x rate in cents, halves away from zero; no lower bound.
    qint64 receiveCents() const;
    QString amountText() const;
    QString feeText() const;
    QString rateFeeText() const;
    QString receiveText() const;

    bool complete() const { return m_complete; }
    bool submitting() const { return m_submitting; }
    bool busy() const;
    bool confirming() const;
    QString confirmingText() const;
    bool canSubmit() const;
    QVariantMap errors() const { return m_errors; }
    double menuMaxHeight() const { return m_menuMaxHeight; }

    // The opening steps: supported codes, picker order, first selection.
    Q_INVOKABLE void open();
    Q_INVOKABLE void selectCurrency(int index);
    // A redraw: the ready note is evaluated here.
    Q_INVOKABLE void redraw();
    // The room below the picker box for its menu, after a frame.
    Q_INVOKABLE void measureMenuSpace(double windowHeight, double boxTop, double boxHeight, double keyboardInset,
                                      double margin);
    Q_INVOKABLE void submit();
    // The wallet screen closes the dialog after an accepted withdrawal.
    Q_INVOKABLE void requestClose();
    // The dialog goes: the inputs are dropped.
    Q_INVOKABLE void dispose();

    // The checks of the shown fields; true when all pass.
    bool validate();
    // The six values as they would be sent.
    WithdrawalValues values() const;
    QCoro::Task<void> submitFlow();

Q_SIGNALS:
    void walletChanged();
    void fieldsChanged();
    void redrawn();
    void errorsChanged();
    void closeRequested();

private:
    const AppLocalizations *catalogue() const;
    bool evaluateComplete() const;
    void clearInputs(bool keepName);
    void watchPendingRequest();

    QPointer<WalletScreenController> m_wallet;
    qint64 m_amountCents = 0;
    QVariantMap m_payoutSettings;
    QString m_name, m_account1, m_account2, m_account3, m_address, m_city, m_region, m_postcode;
    QList<WithdrawalCurrency> m_currencies;
    QSet<QString> m_supported;
    WithdrawalCurrency m_selected;
    bool m_opened = false;
    bool m_submitting = false;
    bool m_complete = false;
    bool m_disposed = false;
    QVariantMap m_errors;
    double m_menuMaxHeight = 0;
};

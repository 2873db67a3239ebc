/*
 * Declares the object QML binds to for a confirmation panel, with a product and a quantity as its
 * only stored state. Apart from the constant quickPicks, the other properties are derived from
 * those two or from the catalogue, which is why they share the one signal changed. Input arrives
 * through the writable properties and the invokables, and the outcome leaves through confirmed and
 * closeRequested.
 */
#pragma once
// The purchase confirmation's state: the product it shows, the quantity (1 to 12) and
// the totals. It makes no request: confirm reports the quantity on every press, and the
// shop closes the panel; close leaves without a confirmation.

#include <QColor>
#include <QObject>
#include <QStringList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

class AppLocalizations;

class PurchaseConfirmController : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QVariantMap product READ product WRITE setProduct NOTIFY changed)
    Q_PROPERTY(int quantity READ quantity WRITE setQuantity NOTIFY changed)
    Q_PROPERTY(bool hasAccent READ hasAccent NOTIFY changed)
    Q_PROPERTY(QColor accent READ accent NOTIFY changed)
    Q_PROPERTY(QString planName READ planName NOTIFY changed)
    Q_PROPERTY(QString unitPriceText READ unitPriceText NOTIFY changed)
    Q_PROPERTY(QString periodText READ periodText NOTIFY changed)
    Q_PROPERTY(bool hasDiscount READ hasDiscount NOTIFY changed)
    Q_PROPERTY(QString discountText READ discountText NOTIFY changed)
    Q_PROPERTY(QString totalPriceText READ totalPriceText NOTIFY changed)
    Q_PROPERTY(QString totalDaysText READ totalDaysText NOTIFY changed)
    Q_PROPERTY(bool canDecrease READ canDecrease NOTIFY changed)
    Q_PROPERTY(bool canIncrease READ canIncrease NOTIFY changed)
    Q_PROPERTY(QStringList featureLines READ featureLines NOTIFY changed)
    Q_PROPERTY(QVariantMap texts READ texts NOTIFY changed)
    Q_PROPERTY(QList<int> quickPicks READ quickPicks CONSTANT)

public:
    // Both ends are inclusive. m_quantity starts at the minimum, so the range holds before
    // setQuantity is first called, and canDecrease and canIncrease compare with the same two
    // constants.
    static constexpr int kMinQuantity = 1;
    static constexpr int kMaxQuantity = 12;

    explicit PurchaseConfirmController(QObject *parent = nullptr);

    QVariantMap product() const { return m_product; }
    void setProduct(const QVariantMap &product);
    int quantity() const { return m_quantity; }
    // Kept within 1 to 12.
    void setQuantity(int quantity);

    bool hasAccent() const;
    QColor accent() const;
    QString planName() const;
    double unitPrice() const;
    double totalPrice() const;
    qint64 totalDays() const;
    QString unitPriceText() const;
    QString periodText() const;
    bool hasDiscount() const;
    QString discountText() const;
    QString totalPriceText() const;
    QString totalDaysText() const;
    bool canDecrease() const { return m_quantity > kMinQuantity; }
    bool canIncrease() const { return m_quantity < kMaxQuantity; }
    QStringList featureLines() const;
    QVariantMap texts() const;
    // Has to stay within kMinQuantity and kMaxQuantity: setQuantity would turn a pick of 24 into
    // 12, and the button would select another quantity than it names.
    QList<int> quickPicks() const { return {1, 3, 6, 12}; }

    Q_INVOKABLE void decrease();
    Q_INVOKABLE void increase();
    Q_INVOKABLE void pick(int quantity);
    Q_INVOKABLE void confirm();
    Q_INVOKABLE void close();

Q_SIGNALS:
    void changed();
    void confirmed(int quantity);
    void closeRequested();

private:
    const AppLocalizations &catalogue() const;
    double period() const;

    // Kept as it was given, so a getter has to allow for a missing key: period falls back to 30
    // and unitPrice to 0.
    QVariantMap m_product;
    int m_quantity = kMinQuantity;
};

#pragma once
// ProductNames over the shop's product helper, in the catalogue of the given place (the
// root view), English where none is in scope.

#include "productnames.h"

#include <QPointer>

class QObject;

class ShopProductNames final : public ProductNames
{
public:
    explicit ShopProductNames(const QObject *place = nullptr) : m_place(place) {}
    QString productName(const QString &planName) const override;

private:
    QPointer<const QObject> m_place;
};

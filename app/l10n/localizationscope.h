#pragma once
// The localisation scope: holds the catalogue of one locale for everything below it.
//
//   Item {
//       LocalizationScope { locale: appData.language }   // this item and its children
//       Label { text: LocalizationScope.catalogue.connect }
//   }
//
// A scope declared inside an item serves that item and its descendants. A locale change
// builds a new Catalogue and notifies once; bindings through the attached property
// re-evaluate, and the old catalogue is deleted when control returns to the event loop.

#include "applocalizationsdelegate.h"
#include "catalogue.h"

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

class LocalizationScope;

class LocalizationScopeAttached : public QObject
{
    Q_OBJECT
    QML_ANONYMOUS
    Q_PROPERTY(Catalogue *catalogue READ catalogue NOTIFY catalogueChanged)

public:
    explicit LocalizationScopeAttached(QObject *attachee);
    Catalogue *catalogue();

signals:
    void catalogueChanged();

private:
    void resolve();

    QPointer<LocalizationScope> m_scope;
};

class LocalizationScope : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_ATTACHED(LocalizationScopeAttached)
    // A locale tag such as "de", "zh_SG" or "pt-BR"; an unsupported one leaves no catalogue.
    Q_PROPERTY(QString locale READ locale WRITE setLocale NOTIFY localeChanged)
    Q_PROPERTY(Catalogue *catalogue READ catalogue NOTIFY catalogueChanged)

public:
    explicit LocalizationScope(QObject *parent = nullptr);
    ~LocalizationScope() override;

    QString locale() const { return m_locale; }
    void setLocale(const QString &tag);
    Catalogue *catalogue() const { return m_catalogue; }

    static LocalizationScopeAttached *qmlAttachedProperties(QObject *object);

    // The scope that serves place: one declared on place or on its nearest ancestor,
    // where a popup's content (in the window's overlay) has the item it was opened
    // from as its ancestor; else the window's root view's.
    static LocalizationScope *nearest(const QObject *place);

signals:
    void localeChanged();
    void catalogueChanged();

private:
    QString m_locale;
    Catalogue *m_catalogue = nullptr;
};

// The catalogue of the nearest scope above place, or nullptr when there is none.
const AppLocalizations *catalogueOf(const QObject *place);

#include "localizationscope.h"

#include <QLoggingCategory>
#include <QQuickItem>

Q_LOGGING_CATEGORY(lcL10n, "vantorel.l10n")

namespace {

const QObject *parentOf(const QObject *o)
{
    if (auto item = qobject_cast<const QQuickItem *>(o); item && item->parentItem())
        return item->parentItem();
    return o->parent();
}

} // namespace

LocalizationScope::LocalizationScope(QObject *parent)
    : QObject(parent)
{
}

LocalizationScope::~LocalizationScope() = default;

void LocalizationScope::setLocale(const QString &tag)
{
    if (tag == m_locale)
        return;
    m_locale = tag;
    emit localeChanged();

    const CatalogueLocale locale = CatalogueLocale::fromTag(tag);
    const AppLocalizationsDelegate delegate;
    Catalogue *next = nullptr;
    if (delegate.isCatalogueLocaleSupported(locale))
        next = new Catalogue(catalogueForLocale(locale), this);
    else
        qCWarning(lcL10n) << "no catalogue for locale" << tag;
    Catalogue *old = m_catalogue;
    m_catalogue = next;
    emit catalogueChanged();
    if (old)
        old->deleteLater(); // bindings may still hold it until they re-evaluate
}

LocalizationScope *LocalizationScope::nearest(const QObject *place)
{
    for (const QObject *o = place; o; o = parentOf(o)) {
        if (auto self = qobject_cast<LocalizationScope *>(const_cast<QObject *>(o)))
            return self;
        if (auto child = o->findChild<LocalizationScope *>(QString(), Qt::FindDirectChildrenOnly))
            return child;
    }
    return nullptr;
}

LocalizationScopeAttached *LocalizationScope::qmlAttachedProperties(QObject *object)
{
    return new LocalizationScopeAttached(object);
}

LocalizationScopeAttached::LocalizationScopeAttached(QObject *attachee)
    : QObject(attachee)
{
    if (auto item = qobject_cast<QQuickItem *>(attachee))
        connect(item, &QQuickItem::parentChanged, this, [this] {
            resolve();
            emit catalogueChanged();
        });
    resolve();
}

void LocalizationScopeAttached::resolve()
{
    LocalizationScope *scope = LocalizationScope::nearest(parent());
    if (scope == m_scope)
        return;
    if (m_scope)
        disconnect(m_scope, nullptr, this, nullptr);
    m_scope = scope;
    if (m_scope)
        connect(m_scope, &LocalizationScope::catalogueChanged, this, &LocalizationScopeAttached::catalogueChanged);
}

Catalogue *LocalizationScopeAttached::catalogue()
{
    if (!m_scope)
        resolve(); // created before its item was placed in the tree
    return m_scope ? m_scope->catalogue() : nullptr;
}

const AppLocalizations *catalogueOf(const QObject *place)
{
    LocalizationScope *scope = LocalizationScope::nearest(place);
    return scope && scope->catalogue() ? &scope->catalogue()->messages() : nullptr;
}

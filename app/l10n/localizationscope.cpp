#include "localizationscope.h"

#include <QLoggingCategory>
#include <QQuickItem>
#include <QQuickWindow>

Q_LOGGING_CATEGORY(lcL10n, "vantorel.l10n")

namespace {

// Where the walk goes on from o. Visual parents first: a stack's pages and a view's
// delegates hang below their view only through parentItem. The window's overlay holds
// every open popup and belongs to no page: an item there (a popup's own item, or one
// moved there) goes on through the object that owns it, a popup through the item it
// was opened from.
const QObject *parentOf(const QObject *o)
{
    if (auto item = qobject_cast<const QQuickItem *>(o)) {
        QQuickItem *visual = item->parentItem();
        if (visual && !(visual->inherits("QQuickOverlay") && o->parent()))
            return visual;
    }
    return o->parent();
}

LocalizationScope *declaredOn(const QObject *o)
{
    if (auto self = qobject_cast<LocalizationScope *>(const_cast<QObject *>(o)))
        return self;
    return o->findChild<LocalizationScope *>(QString(), Qt::FindDirectChildrenOnly);
}

// A place whose walk ends outside every scope (an item left in the overlay without an
// owner, a dialog opened over the window's own root item) is served by the scope of the
// window's root view.
LocalizationScope *windowScope(QQuickWindow *window)
{
    if (!window)
        return nullptr;
    for (QQuickItem *top : window->contentItem()->childItems()) {
        if (LocalizationScope *scope = declaredOn(top))
            return scope;
    }
    return nullptr;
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
    QQuickWindow *window = nullptr;
    for (const QObject *o = place; o; o = parentOf(o)) {
        if (LocalizationScope *scope = declaredOn(o))
            return scope;
        // A dialog's content being built is in no window yet; the item it hangs on is.
        if (auto item = qobject_cast<const QQuickItem *>(o); item && !window)
            window = item->window();
    }
    return windowScope(window);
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

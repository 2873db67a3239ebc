/*
 * Builds QML pages, keeps them in order and animates one change at a time. push() and replaceAll()
 * build through buildFor(), while pop() and unwind() take pages off and go through uncover();
 * animated changes meet in move(). The page list changes before the motion starts, so
 * currentItem() is already the destination while a page still moves. A motion that runs out and
 * one cut short by the next change both end in finishMove(), which destroys the pages taken off
 * and hides those covered.
 */
#include "pagestack.h"

#include <QEasingCurve>
#include <QPropertyAnimation>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQmlInfo>
#include <QScopedValueRollback>

#include <algorithm>

PageStack::PageStack(QQuickItem *parent) : QQuickItem(parent) {}

PageStack::~PageStack()
{
    // The running motion refers to a page this item destroys with its children.
    if (m_moving)
        m_moving->stop();
}

QQuickItem *PageStack::currentItem() const
{
    // The entries are guarded pointers, so a page destroyed elsewhere reads as null but still
    // counts in the depth.
    return m_pages.empty() ? nullptr : m_pages.back().data();
}

QQuickItem *PageStack::get(int index) const
{
    return index >= 0 && index < depth() ? m_pages[size_t(index)].data() : nullptr;
}

bool PageStack::refuseNested(const char *operation) const
{
    if (!m_building)
        return false;
    qmlWarning(this) << operation << ": the stack cannot change while a page is being built";
    return true;
}

QQuickItem *PageStack::build(const QVariant &page, const QVariantMap &properties)
{
    QQmlEngine *engine = qmlEngine(this);
    if (engine == nullptr) {
        qmlWarning(this) << "has no engine to build a page with";
        return nullptr;
    }
    // A Component passed in is borrowed; one made from an address lives only for this call.
    auto *component = qobject_cast<QQmlComponent *>(page.value<QObject *>());
    std::unique_ptr<QQmlComponent> fromFile;
    if (component == nullptr) {
        const QUrl url = page.toUrl();
        if (!url.isValid() || url.isEmpty()) {
            qmlWarning(this) << "cannot build a page from" << page;
            return nullptr;
        }
        // The app's own files load at once.
        fromFile = std::make_unique<QQmlComponent>(engine, qmlContext(this)->resolvedUrl(url),
                                                   QQmlComponent::PreferSynchronous);
        component = fromFile.get();
    }
    // This also refuses a component that is still loading, as nothing here waits for it.
    if (!component->isReady()) {
        qmlWarning(this) << "cannot build a page: " << component->errorString();
        return nullptr;
    }
    // Reset on every return below, so a failed build does not leave the stack locked.
    const QScopedValueRollback building(m_building, true);
    // An inline Component is created in the context that declared it, so its bindings find that
    // file's names.
    QQmlContext *context = component->creationContext() != nullptr ? component->creationContext() : qmlContext(this);
    QObject *object = component->beginCreate(context);
    auto *item = qobject_cast<QQuickItem *>(object);
    if (item == nullptr) {
        qmlWarning(this) << "cannot build a page: " << (object ? "not an Item" : component->errorString());
        // A creation once begun has to be completed, even for an object about to be deleted.
        if (object)
            component->completeCreate();
        delete object;
        return nullptr;
    }
    // In the stack, at its size, before the page completes: it lays out once, and looks
    // up its window, as it will be shown.
    item->setParent(this);
    // The stack holds only guarded pointers, so the JavaScript collector must not be left to own
    // the page.
    QQmlEngine::setObjectOwnership(item, QQmlEngine::CppOwnership);
    item->setParentItem(this);
    place(item);
    if (!properties.isEmpty())
        component->setInitialProperties(item, properties);
    component->completeCreate();
    return item;
}

QQuickItem *PageStack::buildFor(const char *operation, const QVariant &page, const QVariantMap &properties)
{
    if (refuseNested(operation))
        return nullptr;
    // Comes before the build, so the running motion jumps to its end even when the new page then
    // fails to build.
    finishMove();
    return build(page, properties);
}

QQuickItem *PageStack::push(const QVariant &page, const QVariantMap &properties, Motion motion)
{
    QQuickItem *item = buildFor("push", page, properties);
    if (item == nullptr)
        return nullptr;
    // A first page has nothing to cover and shows at once, whatever motion was asked for.
    const bool covers = !m_pages.empty();
    m_pages.emplace_back(item);
    Q_EMIT depthChanged();
    Q_EMIT currentItemChanged();
    if (covers && motion != Immediate)
        move(item, motion, true, {}); // the page below holds until the move is over
    else
        showOnlyTop();
    return item;
}

QQuickItem *PageStack::replaceAll(const QVariant &page, const QVariantMap &properties, Motion motion)
{
    QQuickItem *item = buildFor("replaceAll", page, properties);
    if (item == nullptr)
        return nullptr;
    std::vector<QPointer<QQuickItem>> old;
    old.swap(m_pages);
    m_pages.emplace_back(item);
    // Going from three pages to one, or from none to one, changes the depth; swapping a single
    // page does not.
    const bool depthChanges = old.size() != 1;
    if (depthChanges)
        Q_EMIT depthChanged();
    Q_EMIT currentItemChanged();
    if (!old.empty() && motion != Immediate) {
        // The old top holds its place under the new page; the rest are already hidden.
        move(item, motion, true, std::move(old));
    } else {
        for (const QPointer<QQuickItem> &p : old)
            discard(p);
        showOnlyTop();
    }
    return item;
}

void PageStack::pop(Motion motion)
{
    if (refuseNested("pop"))
        return;
    if (m_pages.size() < 2)
        return;
    finishMove();
    QPointer<QQuickItem> leaving = m_pages.back();
    m_pages.pop_back();
    uncover(leaving, motion);
}

void PageStack::unwind(Motion motion)
{
    if (refuseNested("unwind"))
        return;
    if (m_pages.size() < 2)
        return;
    finishMove();
    QPointer<QQuickItem> leaving = m_pages.back();
    // With four pages, indexes 1 and 2 go here, 3 leaves with the motion and 0 stays.
    for (size_t i = 1; i + 1 < m_pages.size(); ++i)
        discard(m_pages[i]);
    m_pages.resize(1);
    uncover(leaving, motion);
}

void PageStack::uncover(const QPointer<QQuickItem> &leaving, Motion motion)
{
    Q_EMIT depthChanged();
    Q_EMIT currentItemChanged();
    // The page below shows at once, under the one that leaves.
    if (currentItem())
        currentItem()->setVisible(true);
    if (leaving && motion != Immediate)
        move(leaving, motion, false, {leaving});
    else
        discard(leaving);
}

void PageStack::move(QQuickItem *page, Motion motion, bool entering, std::vector<QPointer<QQuickItem>> discardAfter)
{
    const bool slide = motion == Slide;
    auto animation = std::make_unique<QPropertyAnimation>(page, slide ? QByteArrayLiteral("x") : QByteArrayLiteral("opacity"));
    animation->setDuration(kMotionMs);
    const QVariant rest = slide ? QVariant(0.0) : QVariant(1.0);
    // In a stack 800 wide, a page slides in from x 800 to 0 and out from 0 to 800. The width is
    // read once, when the motion starts.
    const QVariant away = slide ? QVariant(width()) : QVariant(0.0);
    animation->setStartValue(entering ? away : rest);
    animation->setEndValue(entering ? rest : away);
    if (slide) {
        // Ease in and out, as a cubic Bézier from (0.42, 0) to (0.58, 1).
        QEasingCurve curve(QEasingCurve::BezierSpline);
        curve.addCubicBezierSegment(QPointF(0.42, 0.0), QPointF(0.58, 1.0), QPointF(1.0, 1.0));
        animation->setEasingCurve(curve);
    }
    page->setVisible(true);
    // build() left the page at rest, so it takes its start value now, before busyChanged is heard.
    page->setProperty(slide ? "x" : "opacity", entering ? away : rest);
    m_movingPage = page;
    m_afterMove = std::move(discardAfter);
    connect(animation.get(), &QAbstractAnimation::finished, this, [this] { finishMove(); });
    // Stored before the signal, so busy() already reads true in its handlers.
    m_moving = std::move(animation);
    Q_EMIT busyChanged();
    m_moving->start();
}

void PageStack::finishMove()
{
    if (!m_moving)
        return;
    // Taken out first: busy() turns false and a nested call returns at the top.
    std::unique_ptr<QPropertyAnimation> animation = std::move(m_moving);
    // Cut short: the page takes the end of its move at once.
    if (animation->state() == QAbstractAnimation::Running) {
        // Reaching the end emits finished(), and this call is already doing that work.
        animation->disconnect(this);
        animation->setCurrentTime(animation->totalDuration());
        animation->stop();
    }
    // Its signal is still being delivered: the animation goes after.
    animation.release()->deleteLater();
    std::vector<QPointer<QQuickItem>> done;
    done.swap(m_afterMove);
    for (const QPointer<QQuickItem> &p : done) {
        if (p && p != currentItem())
            discard(p);
    }
    // Only a page that stays is put back at rest; a leaving one keeps its end position until it is
    // destroyed.
    if (m_movingPage && m_movingPage == currentItem())
        place(m_movingPage);
    m_movingPage.clear();
    showOnlyTop();
    Q_EMIT busyChanged();
}

void PageStack::place(QQuickItem *page) const
{
    // Resets position and opacity together, so it serves after either motion.
    page->setPosition(QPointF(0, 0));
    page->setSize(size());
    page->setOpacity(1.0);
}

void PageStack::showOnlyTop()
{
    for (const QPointer<QQuickItem> &p : m_pages) {
        if (p)
            p->setVisible(p == m_pages.back());
    }
}

void PageStack::discard(QQuickItem *page)
{
    if (page == nullptr)
        return;
    // The page vanishes at once but is destroyed from the event loop, since the call may come from
    // one of its own handlers. Until then it remains a QObject child of the stack.
    page->setVisible(false);
    page->setParentItem(nullptr);
    page->deleteLater();
}

void PageStack::geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry)
{
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    if (newGeometry.size() == oldGeometry.size())
        return;
    // Hidden pages are resized too, so one uncovered later already fits.
    for (const QPointer<QQuickItem> &p : m_pages) {
        if (p)
            p->setSize(newGeometry.size());
    }
    // A leaving page is no longer in m_pages but stays visible until its motion ends, so it is
    // resized separately.
    if (m_movingPage && std::find(m_pages.begin(), m_pages.end(), m_movingPage) == m_pages.end())
        m_movingPage->setSize(newGeometry.size());
}

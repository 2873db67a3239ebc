#pragma once
// The root view's page stack: the pages the router holds, each filling the stack, the
// top one shown. A page enters or leaves with its route's motion while the page it
// covers or uncovers holds its place; a page under another is hidden once the motion is
// over, and a page taken off is destroyed. It is the stack the first frame needs and no
// more, so the start-up screen does not wait for the controls' templates to load.

#include <QPointer>
#include <QQuickItem>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <vector>

class QPropertyAnimation;
class QQmlComponent;

class PageStack : public QQuickItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(int depth READ depth NOTIFY depthChanged)
    Q_PROPERTY(QQuickItem *currentItem READ currentItem NOTIFY currentItemChanged)
    // While a page moves.
    Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)

public:
    enum Motion {
        Immediate, // in place at once
        Fade,      // opacity from 0 to 1 on entering, from 1 to 0 on leaving
        Slide,     // from the right edge in, out to the right edge
    };
    Q_ENUM(Motion)

    // How long a page moves, and the page it covers or uncovers holds its place.
    static constexpr int kMotionMs = 300;

    explicit PageStack(QQuickItem *parent = nullptr);
    ~PageStack() override;

    int depth() const { return int(m_pages.size()); }
    QQuickItem *currentItem() const;
    bool busy() const { return m_moving != nullptr; }

    // The page is a Component or the address of a QML file; the properties are set
    // before the page completes. Each gives the new page, or null (and a warning) where
    // it could not be built, and then changes nothing.
    Q_INVOKABLE QQuickItem *push(const QVariant &page, const QVariantMap &properties = {},
                                 PageStack::Motion motion = Immediate);
    // The whole stack for one page, which enters over the old top.
    Q_INVOKABLE QQuickItem *replaceAll(const QVariant &page, const QVariantMap &properties = {},
                                       PageStack::Motion motion = Immediate);
    // The top page leaves; the one below shows at once. Not below one page.
    Q_INVOKABLE void pop(PageStack::Motion motion = Immediate);
    // Down to the first page: the top leaves, those between go at once.
    Q_INVOKABLE void unwind(PageStack::Motion motion = Immediate);
    Q_INVOKABLE QQuickItem *get(int index) const;

Q_SIGNALS:
    void depthChanged();
    void currentItemChanged();
    void busyChanged();

protected:
    void geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry) override;

private:
    QQuickItem *build(const QVariant &page, const QVariantMap &properties);
    // A page that changes the stack while it is being built (from its completion, say)
    // would leave the pages out of order: refused, with a warning.
    bool refuseNested(const char *operation) const;
    // How push and replaceAll begin: refused while a page is built, else the running
    // move finished and the new page built; null when there is none.
    QQuickItem *buildFor(const char *operation, const QVariant &page, const QVariantMap &properties);
    // Runs the motion on the page; done() follows at its end, or at once.
    void move(QQuickItem *page, Motion motion, bool entering, std::vector<QPointer<QQuickItem>> discard);
    void finishMove();
    // After the top was taken off: the new top shows, the old one leaves.
    void uncover(const QPointer<QQuickItem> &leaving, Motion motion);
    void place(QQuickItem *page) const;
    void showOnlyTop();
    static void discard(QQuickItem *page);

    std::vector<QPointer<QQuickItem>> m_pages;
    bool m_building = false;
    // The running motion, the page it moves, and the pages to destroy after it.
    std::unique_ptr<QPropertyAnimation> m_moving;
    QPointer<QQuickItem> m_movingPage;
    std::vector<QPointer<QQuickItem>> m_afterMove;
};

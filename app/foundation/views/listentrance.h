#pragma once
// The staggered entrance of a list: one 1200 ms run per list, and per card an ease-out
// cubic rise over its own slice of that run, each card starting 0.08 after the one
// before. A screen declares one ListEntrance and starts it after its first frame; each
// delegate attaches to it:
//
//     ListEntrance { id: listEntrance }
//     delegate: Card {
//         id: card
//         ListEntrance.animation: listEntrance
//         ListEntrance.index: index
//         opacity: ListEntrance.value
//         transform: Translate { y: card.ListEntrance.offset }
//     }
//
// The run plays once: cards built after it ended (a reload, a filter change) stand at
// their place at once.

#include "views/linearrun.h"

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

#include <chrono>

namespace stagger {

inline constexpr std::chrono::milliseconds kListDuration{1200};

struct Interval
{
    double begin = 0;
    double end = 1;
};

// Card i runs from min(0.08 i, 0.9) to min(begin + 0.3, 1) of the list's run, so from
// the thirteenth card on all start together at 0.9.
Interval itemInterval(int index);
// The card's entrance value 0..1 at the list's linear progress t.
double itemValue(double t, int index);

} // namespace stagger

class ListEntranceAttached;

class ListEntranceAnimation : public QObject
{
    Q_OBJECT
    QML_NAMED_ELEMENT(ListEntrance)
    QML_ATTACHED(ListEntranceAttached)
    Q_PROPERTY(double progress READ progress NOTIFY changed)
    Q_PROPERTY(bool running READ running NOTIFY changed)

public:
    explicit ListEntranceAnimation(QObject *parent = nullptr);

    double progress() const { return m_run.progress(); }
    bool running() const { return m_run.running(); }
    // The card's value on this run; before start() every card is hidden.
    double itemValue(int index) const { return stagger::itemValue(progress(), index); }

    // Plays the run forward from the start.
    Q_INVOKABLE void start();

    static ListEntranceAttached *qmlAttachedProperties(QObject *object);

Q_SIGNALS:
    void changed();
    void finished();

private:
    LinearRun m_run;
};

// What a delegate reads: its value on the list's run and the offset below its place.
// A delegate without an animation stands at its place.
class ListEntranceAttached : public QObject
{
    Q_OBJECT
    QML_ANONYMOUS
    Q_PROPERTY(ListEntranceAnimation *animation READ animation WRITE setAnimation NOTIFY animationChanged)
    Q_PROPERTY(int index READ index WRITE setIndex NOTIFY indexChanged)
    // How far below its place a card starts, in the caller's units (20 by default).
    Q_PROPERTY(double distance READ distance WRITE setDistance NOTIFY distanceChanged)
    Q_PROPERTY(double value READ value NOTIFY valueChanged)
    Q_PROPERTY(double offset READ offset NOTIFY valueChanged)

public:
    explicit ListEntranceAttached(QObject *parent = nullptr);

    ListEntranceAnimation *animation() const { return m_animation; }
    void setAnimation(ListEntranceAnimation *animation);
    int index() const { return m_index; }
    void setIndex(int index);
    double distance() const { return m_distance; }
    void setDistance(double distance);

    double value() const { return m_animation ? m_animation->itemValue(m_index) : 1.0; }
    double offset() const { return m_distance * (1 - value()); }

Q_SIGNALS:
    void animationChanged();
    void indexChanged();
    void distanceChanged();
    void valueChanged();

private:
    QPointer<ListEntranceAnimation> m_animation;
    QMetaObject::Connection m_changedLink;
    QMetaObject::Connection m_destroyedLink;
    int m_index = 0;
    double m_distance = 20;
};

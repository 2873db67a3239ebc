/*
 * Sends a window title to the host over a method channel, after the window's next frame when there
 * is a window. setTitle records the title and schedules a send; the scheduled callback runs
 * sendTitle, which compares its title with m_lastTitle and hands it to the sender. The sender is
 * the one given by setSender, or one built at the first send.
 */
#include "windowtitlesync.h"

#include "clock.h"

#include <embedding/host/enginebinding.h>
#include <embedding/qt/qtchannels.h>

#include <QQuickWindow>

namespace {
constexpr char kBrandingChannel[] = "ombrask/branding";
}

WindowTitleSync::WindowTitleSync(QObject *parent) : QObject(parent) {}

WindowTitleSync::~WindowTitleSync()
{
    *m_alive = false;
}

void WindowTitleSync::setWindow(QQuickWindow *window)
{
    if (m_window == window)
        return;
    m_window = window;
    Q_EMIT windowChanged();
}

void WindowTitleSync::setTitle(const QString &title)
{
    if (m_title != title) {
        m_title = title;
        Q_EMIT titleChanged();
    }
    // Apart from the property check above: an empty first title equals m_title but not the unset
    // m_lastTitle, so it is still scheduled, without a change signal.
    if (m_lastTitle == title)
        return;
    // Set before the send, because sendTitle drops a title that differs from it. With A then B set
    // before the next frame, A's callback finds B here and sends nothing.
    m_lastTitle = title;
    schedule(title);
}

void WindowTitleSync::schedule(const QString &title)
{
    // After the next frame; without a window, on the next turn of the loop.
    std::weak_ptr<bool> alive = m_alive;
    // The clock's callback is not tied to this object's lifetime, so the flag is tested before any
    // member is touched; the destructor clears it.
    auto fire = [this, alive, title]() {
        if (alive.lock() && *alive.lock())
            sendTitle(title);
    };
    if (m_window) {
        auto connection = std::make_shared<QMetaObject::Connection>();
        *connection = connect(
            m_window, &QQuickWindow::afterFrameEnd, this,
            [connection, fire]() {
                // Frames keep coming, so the connection is cut at its first delivery. The shared
                // handle exists because the lambda must name a connection that connect has not yet
                // returned.
                QObject::disconnect(*connection);
                fire();
            },
            Qt::QueuedConnection);
        // An idle window draws nothing and would not emit the signal; this asks for a frame.
        m_window->update();
        return;
    }
    appClock().schedule(std::chrono::microseconds(0), fire);
}

QCoro::Task<void> WindowTitleSync::sendTitle(QString title)
{
    // A later change sends the newer title.
    if (m_lastTitle != title)
        co_return;
    if (!m_sender)
        m_sender = defaultSender();
    co_await m_sender(title);
}

WindowTitleSync::Sender WindowTitleSync::defaultSender()
{
    emb::BinaryMessenger *messenger = embhost::EngineBinding::messenger();
    if (messenger != nullptr)
        m_branding = std::make_shared<embqt::MethodClient>(*messenger, QString::fromLatin1(kBrandingChannel));
    // m_branding owns the client and the closure holds it weakly. The locked copy keeps it alive
    // while the reply is awaited; with no messenger the lock gives null and the sender answers
    // false.
    std::weak_ptr<embqt::MethodClient> branding = m_branding;
    return [branding](QString title) -> QCoro::Task<bool> {
        auto client = branding.lock();
        if (!client)
            co_return false;
        const embqt::MethodReply reply = co_await client->invoke(QStringLiteral("setTitle"), title);
        if (!reply.ok && reply.error.kind == embqt::ErrorKind::MissingHandler)
            co_return false;
        co_return reply.ok;
    };
}

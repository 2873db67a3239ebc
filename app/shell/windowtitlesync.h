#pragma once
// Keeps the native window title equal to the localised app name: after the first frame
// and after every language change, "setTitle" over the branding channel. A host without
// the channel (tests, other hosts) is ignored.

#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

#include <QQuickWindow>

namespace embqt {
class MethodClient;
}

class WindowTitleSync : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString title READ title WRITE setTitle NOTIFY titleChanged)
    Q_PROPERTY(QQuickWindow *window READ window WRITE setWindow NOTIFY windowChanged)

public:
    // Sends one title; gives false when nothing handles the channel.
    using Sender = std::function<QCoro::Task<bool>(QString)>;

    explicit WindowTitleSync(QObject *parent = nullptr);
    ~WindowTitleSync() override;

    // The branding channel on the engine binding's messenger by default.
    void setSender(Sender sender) { m_sender = std::move(sender); }

    QString title() const { return m_title; }
    // The dependency change: the catalogue's app name as it is now.
    void setTitle(const QString &title);
    QQuickWindow *window() const { return m_window; }
    void setWindow(QQuickWindow *window);
    std::optional<QString> lastTitle() const { return m_lastTitle; }

Q_SIGNALS:
    void titleChanged();
    void windowChanged();

private:
    void schedule(const QString &title);
    QCoro::Task<void> sendTitle(QString title);
    Sender defaultSender();

    QString m_title;
    std::optional<QString> m_lastTitle;
    QPointer<QQuickWindow> m_window;
    Sender m_sender;
    std::shared_ptr<embqt::MethodClient> m_branding;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

#pragma once
// The app's URL launcher. canLaunch and launch answer false when the link is refused or
// the call fails; launchOutcome tells the two apart.

#include <embedding/binarymessenger.h>
#include <embedding/qt/qtchannels.h>

#include <QString>

#include <qcoro/qcorotask.h>

class UrlLauncherClient {
public:
    // Failed: no plug-in answered, or it answered with an error.
    enum class LaunchOutcome { Opened, Refused, Failed };

    explicit UrlLauncherClient(emb::BinaryMessenger &messenger);

    QCoro::Task<bool> canLaunch(QString url);
    // Opens the link in an external application.
    QCoro::Task<bool> launch(QString url);
    QCoro::Task<LaunchOutcome> launchOutcome(QString url);

private:
    QCoro::Task<bool> ask(QString method, QString url);

    embqt::MethodClient m_client;
};

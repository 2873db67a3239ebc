#pragma once
// The app's URL launcher. Both calls answer false when the link is refused or the
// call fails.

#include <embedding/binarymessenger.h>
#include <embedding/qt/qtchannels.h>

#include <QString>

#include <qcoro/qcorotask.h>

class UrlLauncherClient {
public:
    explicit UrlLauncherClient(emb::BinaryMessenger &messenger);

    QCoro::Task<bool> canLaunch(QString url);
    // Opens the link in an external application.
    QCoro::Task<bool> launch(QString url);

private:
    QCoro::Task<bool> ask(QString method, QString url);

    embqt::MethodClient m_client;
};

/*
 * Sends a link to the URL launcher channel and turns the reply into a bool or a three-way outcome.
 * launch() is launchOutcome() with refusal and failure folded into false.
 */
#include "urllauncherclient.h"

#include <QVariantMap>

UrlLauncherClient::UrlLauncherClient(emb::BinaryMessenger &messenger)
    : m_client(messenger, QStringLiteral("dev.vantorel.plugins/url_launcher"))
{
}

// The parameters are taken by value because the coroutine may suspend at the co_await, and
// references to a caller's strings could dangle by then.
QCoro::Task<bool> UrlLauncherClient::ask(QString method, QString url)
{
    QVariantMap args;
    args.insert(QStringLiteral("url"), url);
    const embqt::MethodReply reply = co_await m_client.invoke(method, args);
    // The type is tested first because toBool() would also convert other types, such as a non-zero
    // number, to true.
    co_return reply.isSuccess() && reply.value.typeId() == QMetaType::Bool && reply.value.toBool();
}

QCoro::Task<bool> UrlLauncherClient::canLaunch(QString url)
{
    return ask(QStringLiteral("canLaunch"), std::move(url));
}

QCoro::Task<bool> UrlLauncherClient::launch(QString url)
{
    const LaunchOutcome outcome = co_await launchOutcome(std::move(url));
    co_return outcome == LaunchOutcome::Opened;
}

QCoro::Task<UrlLauncherClient::LaunchOutcome> UrlLauncherClient::launchOutcome(QString url)
{
    QVariantMap args;
    args.insert(QStringLiteral("url"), url);
    const embqt::MethodReply reply = co_await m_client.invoke(QStringLiteral("launch"), args);
    if (!reply.isSuccess() || reply.value.typeId() != QMetaType::Bool)
        co_return LaunchOutcome::Failed;
    co_return reply.value.toBool() ? LaunchOutcome::Opened : LaunchOutcome::Refused;
}

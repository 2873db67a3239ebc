#pragma once
// Shared pieces of the node-selection tests: configurations built in code, running a
// coroutine to its end on the virtual clock, and a capture of the component's log.

#include "clock.h"
#include "nodegraph.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QStringList>
#include <QTest>

#include <QCoro/QCoroTask>

#include <memory>
#include <optional>

template<typename T>
struct Collected
{
    std::optional<T> value;
    bool done = false;
};

template<typename T>
QCoro::Task<> collectInto(QCoro::Task<T> task, std::shared_ptr<Collected<T>> out)
{
    out->value.emplace(co_await task);
    out->done = true;
}

// Starts task and hands back where its value lands.
template<typename T>
std::shared_ptr<Collected<T>> start(QCoro::Task<T> task)
{
    auto out = std::make_shared<Collected<T>>();
    collectInto(std::move(task), out);
    return out;
}

inline QCoro::Task<bool> finishVoid(QCoro::Task<> task)
{
    co_await task;
    co_return true;
}

inline QString encode(const NodeJson &config) { return encodeConfig(config); }

inline NodeJson nodeOutbound(const std::string &tag, const std::string &server, int port,
                             const std::optional<std::string> &serverName = std::nullopt)
{
    NodeJson o = {{"type", "trojan"}, {"tag", tag}, {"server", server}, {"server_port", port}};
    if (serverName)
        o["tls"] = {{"enabled", true}, {"server_name", *serverName}};
    return o;
}

inline NodeJson groupOutbound(const std::string &type, const std::string &tag, const std::vector<std::string> &members)
{
    NodeJson list = NodeJson::array();
    for (const auto &m : members)
        list.push_back(m);
    return {{"type", type}, {"tag", tag}, {"outbounds", list}};
}

// Lines the component logged through its category, with the "NodeSelection: " prefix.
class LogCapture
{
public:
    LogCapture()
    {
        s_lines = &m_lines;
        m_previous = qInstallMessageHandler(&LogCapture::handler);
    }
    ~LogCapture()
    {
        qInstallMessageHandler(m_previous);
        s_lines = nullptr;
    }
    const QStringList &lines() const { return m_lines; }
    QStringList matching(const QString &part) const { return m_lines.filter(part); }
    void clear() { m_lines.clear(); }

private:
    static void handler(QtMsgType, const QMessageLogContext &ctx, const QString &msg)
    {
        if (s_lines && ctx.category && QByteArray(ctx.category) == "vantorel.vpn.nodeselection")
            s_lines->append(msg);
    }
    static inline QStringList *s_lines = nullptr;
    QStringList m_lines;
    QtMessageHandler m_previous = nullptr;
};

#pragma once
// The app and the runner side by side in one test: an in-process messenger whose two
// ends both deliver on the test's event loop.

#include <embedding/inprocessmessenger.h>
#include <embedding/qt/qttaskrunner.h>

#include <qcoro/qcorotask.h>

struct PluginBus {
    embqt::QtTaskRunner engineRunner;
    embqt::QtTaskRunner hostRunner;
    emb::InProcessMessenger messenger{engineRunner, hostRunner};

    emb::BinaryMessenger &app() { return messenger.engine(); }
    emb::BinaryMessenger &runner() { return messenger.host(); }
};

template <typename T> T await(QCoro::Task<T> task)
{
    return QCoro::waitFor(std::move(task));
}

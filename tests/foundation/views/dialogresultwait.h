#pragma once
// Awaits a DialogResult as a screen controller would. The state is shared, so it
// outlives whatever owned the result and a test that failed before it resumed.

#include "views/dialogresult.h"

#include <QCoro/QCoroTask>

#include <memory>

struct DialogResultWait
{
    QVariant value = QStringLiteral("unset");
    bool resumed = false;
};

inline std::shared_ptr<DialogResultWait> awaitResult(DialogResult *result)
{
    auto wait = std::make_shared<DialogResultWait>();
    [](DialogResult *r, std::shared_ptr<DialogResultWait> w) -> QCoro::Task<> {
        w->value = co_await *r;
        w->resumed = true;
    }(result, wait);
    return wait;
}

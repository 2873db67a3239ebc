// A stand-in app library for the window's first-frame tests: its entry hands the window a
// plain coloured root view during the entry ("now"), a moment after it ("later") or never
// ("never"), as the first entry-point argument says.

#include <embedding/host/appentry.h>

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QTimer>

namespace {

void handOverView(embhost::EngineContext *context)
{
    QQmlComponent component(&context->engine());
    component.setData("import QtQuick\nRectangle { color: '#0F665B' }", QUrl());
    auto *root = qobject_cast<QQuickItem *>(component.create());
    if (root != nullptr)
        context->setRootView(root);
}

} // namespace

extern "C" Q_DECL_EXPORT int vantorel_app_entry(embhost::EngineContext *context)
{
    const QString mode = context->entrypointArguments().value(0);
    if (mode == QLatin1String("now"))
        handOverView(context);
    else if (mode == QLatin1String("later"))
        QTimer::singleShot(50, &context->engine(), [context] { handOverView(context); });
    return 0;
}

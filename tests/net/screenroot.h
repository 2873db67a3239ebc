#pragma once
// The root a screen controller under test is made a child of: the catalogue in one
// language and a banner host whose banners leave at once, so a test reads each banner
// as it shows.

#include "localizationscope.h"
#include "zelmessenger.h"

// A banner host for `scope` (its parent) whose banners leave at once.
inline BannerHostModel *instantBannerHost(QObject *scope)
{
    auto *host = new BannerHostModel(scope);
    host->setScope(scope);
    host->setExitDuration(0);
    return host;
}

// A new root (the caller owns it) with the catalogue in `locale` and an instant banner
// host, handed back through `host`.
inline QObject *makeScreenRoot(BannerHostModel *&host, const QString &locale = QStringLiteral("en"))
{
    auto *root = new QObject;
    (new LocalizationScope(root))->setLocale(locale);
    host = instantBannerHost(root);
    return root;
}

#pragma once
// The referral screens' tests: the shop world (a signed-in demo member on the local
// service, virtual time) with a catalogue and a banner host above the screen, and fake
// share-sheet, URL-launcher and gallery channels on an in-process messenger that record
// what the app asked and answer what a test chose.

#include "tst_shop_support.h"

#include "localizationscope.h"
#include "pluginbus.h"
#include "referralplatform.h"
#include "screenroot.h"
#include "sharebonusflag.h"
#include "zelmessenger.h"

#include "common/channelargs.h"

#include <embedding/methodchannel.h>

#include <QStringList>

#include <memory>

struct FakeChannels
{
    PluginBus bus;

    // Share sheet: the status it answers ("shared", "dismissed", "unavailable"), or an
    // error with the text in shareError when shareStatus is empty.
    QString shareStatus = QStringLiteral("unavailable");
    QString shareError = QStringLiteral("sheet broke");
    QStringList sharedTexts;
    QStringList sharedFiles; // "name mime bytes"

    // URL launcher: what canLaunch and launch answer.
    bool canLaunch = true;
    bool launches = true;
    QStringList launched; // the URLs of launch calls, exactly as sent

    // Gallery saver.
    bool galleryAccess = true;
    bool grantsAccess = false;
    QString saveError; // empty: saved
    QStringList savedNames;

    emb::MethodChannel share{bus.runner(), "dev.vantorel.plugins/share"};
    emb::MethodChannel launcher{bus.runner(), "dev.vantorel.plugins/url_launcher"};
    emb::MethodChannel gallery{bus.runner(), "dev.vantorel.plugins/gallery_saver"};
    std::unique_ptr<ReferralPlatform> platform;

    FakeChannels()
    {
        share.setMethodCallHandler([this](const emb::MethodCall &call, std::unique_ptr<emb::MethodResult> result) {
            const std::string *text = plugins::textArgument(call.arguments, "text");
            sharedTexts << (text ? QString::fromStdString(*text) : QString());
            if (const emb::Value *files = plugins::argument(call.arguments, "files"))
                if (const auto *list = files->get<emb::ValueList>())
                    for (const emb::Value &f : *list) {
                        const std::string *name = plugins::textArgument(f, "name");
                        const std::string *mime = plugins::textArgument(f, "mimeType");
                        const emb::Value *bytes = plugins::argument(f, "bytes");
                        const auto *data = bytes ? bytes->get<std::vector<uint8_t>>() : nullptr;
                        sharedFiles << QStringLiteral("%1 %2 %3")
                                           .arg(name ? QString::fromStdString(*name) : QString(),
                                                mime ? QString::fromStdString(*mime) : QString())
                                           .arg(data ? qsizetype(data->size()) : 0);
                    }
            if (shareStatus.isEmpty())
                result->error("share_failed", shareError.toStdString());
            else
                result->success(emb::Value(shareStatus.toStdString()));
        });
        launcher.setMethodCallHandler([this](const emb::MethodCall &call, std::unique_ptr<emb::MethodResult> result) {
            const std::string *url = plugins::textArgument(call.arguments, "url");
            if (call.method == "launch")
                launched << (url ? QString::fromStdString(*url) : QString());
            result->success(emb::Value(call.method == "canLaunch" ? canLaunch : launches));
        });
        gallery.setMethodCallHandler([this](const emb::MethodCall &call, std::unique_ptr<emb::MethodResult> result) {
            if (call.method == "hasAccess") {
                result->success(emb::Value(galleryAccess));
            } else if (call.method == "requestAccess") {
                galleryAccess = galleryAccess || grantsAccess;
                result->success(emb::Value(galleryAccess));
            } else {
                const std::string *name = plugins::textArgument(call.arguments, "name");
                savedNames << (name ? QString::fromStdString(*name) : QString());
                if (saveError.isEmpty())
                    result->success(emb::Value("/pictures/Vantorel/" + (name ? *name : std::string()) + ".png"));
                else
                    result->error("refused", saveError.toStdString());
            }
        });
        platform = std::make_unique<ReferralPlatform>(&bus.app());
    }
};

// A context with the English catalogue and a banner host; banners without a context (the
// share-bonus claim) land here too.
struct BannerRoot
{
    BannerRoot()
    {
        root = makeScreenRoot(host);
        QObject *r = root;
        ZelMessenger::setRootContextProvider([r]() { return r; });
    }
    ~BannerRoot()
    {
        ZelMessenger::setRootContextProvider({});
        delete root;
    }
    QString banner(VirtualClock &clock) const
    {
        clock.runDue();
        return host->active() && !host->leaving() ? host->message() : QString();
    }

    QObject *root = nullptr;
    BannerHostModel *host = nullptr;
};

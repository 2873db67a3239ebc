#pragma once
// "ombrask/branding": lets the app set the main window's title. It lives only as long
// as the window: removing it leaves the app's calls without a handler.

#include <embedding/methodchannel.h>

#include <QString>

#include <functional>
#include <memory>

namespace runner {

inline constexpr const char *kBrandingChannelName = "ombrask/branding";

class BrandingChannel {
public:
    using TitleSetter = std::function<void(const QString &title)>;

    // The messenger must outlive the channel.
    BrandingChannel(emb::BinaryMessenger &messenger, TitleSetter setTitle);
    ~BrandingChannel();

    void handle(const emb::MethodCall &call, emb::MethodResult &result);

private:
    std::unique_ptr<emb::MethodChannel> m_channel;
    TitleSetter m_setTitle;
};

} // namespace runner

/*
 * Answers the app's calls on the branding channel and passes a valid title on to the window's
 * setter. The registered handler captures this object, so the destructor takes it off the channel
 * while the members still exist.
 */
#include "brandingchannel.h"

namespace runner {

BrandingChannel::BrandingChannel(emb::BinaryMessenger &messenger, TitleSetter setTitle)
    : m_channel(std::make_unique<emb::MethodChannel>(messenger, kBrandingChannelName)), m_setTitle(std::move(setTitle))
{
    m_channel->setMethodCallHandler([this](const emb::MethodCall &call, std::unique_ptr<emb::MethodResult> result) {
        handle(call, *result);
    });
}

BrandingChannel::~BrandingChannel()
{
    m_channel->setMethodCallHandler({});
}

// Every path answers the result once, and a refused title never reaches the setter.
void BrandingChannel::handle(const emb::MethodCall &call, emb::MethodResult &result)
{
    if (call.method != "setTitle") {
        result.notImplemented();
        return;
    }
    const std::string *title = call.arguments.get<std::string>();
    if (title == nullptr || title->empty()) {
        result.error("invalid_title", "A title is required");
        return;
    }
    // QString::fromUtf8 would put replacement characters in; the title must be the
    // app's text exactly or nothing.
    if (!emb::isValidUtf8(*title)) {
        result.error("invalid_title", "Invalid UTF-8 title");
        return;
    }
    // Without a setter the call still succeeds.
    if (m_setTitle)
        m_setTitle(QString::fromUtf8(title->data(), qsizetype(title->size())));
    result.success();
}

} // namespace runner

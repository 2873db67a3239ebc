#include "shareplugin.h"

#include "common/channelargs.h"

#include <QClipboard>
#include <QGuiApplication>

namespace plugins {

namespace {

bool validFiles(const emb::Value *files)
{
    if (files == nullptr || files->isNull())
        return true;
    const auto *list = files->get<emb::ValueList>();
    if (list == nullptr)
        return false;
    for (const emb::Value &file : *list) {
        const emb::Value *bytes = argument(file, "bytes");
        if (bytes == nullptr || !bytes->is<emb::Bytes>() || textArgument(file, "mimeType") == nullptr
            || textArgument(file, "name") == nullptr)
            return false;
    }
    return true;
}

} // namespace

SharePlugin::SharePlugin(emb::BinaryMessenger &messenger)
    : m_channel(std::make_unique<emb::MethodChannel>(messenger, kShareChannel))
{
    m_channel->setMethodCallHandler([this](const emb::MethodCall &call, std::unique_ptr<emb::MethodResult> result) {
        if (call.method == "share")
            share(call.arguments, *result);
        else
            result->notImplemented();
    });
}

SharePlugin::~SharePlugin() = default;

void SharePlugin::share(const emb::Value &arguments, emb::MethodResult &result)
{
    const std::string *text = textArgument(arguments, "text");
    if (text == nullptr || !validFiles(argument(arguments, "files"))) {
        result.error("invalid_args", "Expected a text and optional files with bytes, mimeType and name");
        return;
    }
    // The origin rectangle only places a sheet; with no sheet there is nothing to place.
    if (QClipboard *clipboard = QGuiApplication::clipboard(); clipboard && !text->empty())
        clipboard->setText(QString::fromStdString(*text));
    result.success("unavailable");
}

void SharePluginRegister(PluginRegistrar &registrar)
{
    registrar.addPlugin(std::make_unique<SharePlugin>(registrar.messenger()));
}

} // namespace plugins

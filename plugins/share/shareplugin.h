#pragma once
// The share sheet. The desktop has none: the share goes to the clipboard, the text and
// the files together, so the user can paste the text, the picture or the named file,
// and the answer is "unavailable": the platform cannot tell whether anything was
// shared. The app tells the user it was copied, and counts the share-bonus share as one
// that went out.

#include "common/pluginregistrar.h"

#include <embedding/methodchannel.h>

#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>

namespace plugins {

inline constexpr const char *kShareChannel = "dev.vantorel.plugins/share";

class SharePlugin : public QObject {
    Q_OBJECT

public:
    // The shared files are written into filesDir (empty: a folder of the user's own
    // cache, never the system's shared temporary folder, where another account could
    // have put a folder or a link of that name first) under their own names, for the
    // clipboard to name them.
    explicit SharePlugin(emb::BinaryMessenger &messenger, QString filesDir = {});
    ~SharePlugin() override;

private:
    void share(const emb::Value &arguments, emb::MethodResult &result);

    std::unique_ptr<emb::MethodChannel> m_channel;
    QString m_filesDir;
    QStringList m_written; // the last share's files, gone once the clipboard moves on
};

void SharePluginRegister(PluginRegistrar &registrar);

} // namespace plugins

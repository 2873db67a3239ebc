/*
 * Handles the gallery channel: access questions are answered with true, and saveImage writes a PNG
 * into an album folder. A save checks its arguments, then the names, then the image signature, and
 * touches the disk only after all three pass. Each failure sends one error and returns, so the
 * result is answered exactly once. Everything happens inside the handler call, which is why save
 * can borrow the result by reference.
 */
#include "gallerysaverplugin.h"

#include "common/channelargs.h"
#include "common/filenames.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

namespace plugins {

namespace {

bool isPng(const emb::Bytes &bytes)
{
    static constexpr std::uint8_t signature[] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    // The size test comes first because std::equal reads eight bytes without checking the end. The
    // comparison is strict, so a signature with nothing after it is refused. Only the signature is
    // checked, not the rest of the image.
    return bytes.size() > sizeof signature && std::equal(std::begin(signature), std::end(signature), bytes.begin());
}

// An existing picture is never replaced: a free "name (n).png" is taken instead.
QString freePath(const QDir &album, const QString &name)
{
    // Removes a ".png" in any letter case so the suffix is not doubled. "cat.PNG" gives "cat.png",
    // then "cat (1).png" and "cat (2).png" while those are taken; "cat.jpg" becomes "cat.jpg.png".
    const QString base = name.endsWith(QLatin1String(".png"), Qt::CaseInsensitive) ? name.chopped(4) : name;
    QString candidate = album.filePath(base + QStringLiteral(".png"));
    for (int n = 1; QFileInfo::exists(candidate); ++n)
        candidate = album.filePath(QStringLiteral("%1 (%2).png").arg(base).arg(n));
    return candidate;
}

} // namespace

GallerySaverPlugin::GallerySaverPlugin(emb::BinaryMessenger &messenger, QString picturesDir)
    : m_channel(std::make_unique<emb::MethodChannel>(messenger, kGallerySaverChannel)),
      m_picturesDir(std::move(picturesDir))
{
    m_channel->setMethodCallHandler([this](const emb::MethodCall &call, std::unique_ptr<emb::MethodResult> result) {
        if (call.method == "hasAccess" || call.method == "requestAccess")
            result->success(true);
        else if (call.method == "saveImage")
            save(call.arguments, *result);
        else
            result->notImplemented();
    });
}

GallerySaverPlugin::~GallerySaverPlugin() = default;

void GallerySaverPlugin::save(const emb::Value &arguments, emb::MethodResult &result)
{
    // These pointers refer into arguments and are valid only as long as it is. A missing entry and
    // one of the wrong type both end as nullptr and get the same error.
    const emb::Value *bytesArg = argument(arguments, "bytes");
    const emb::Bytes *bytes = bytesArg ? bytesArg->get<emb::Bytes>() : nullptr;
    const std::string *name = textArgument(arguments, "name");
    const std::string *album = textArgument(arguments, "album");
    if (bytes == nullptr || name == nullptr || album == nullptr) {
        result.error("invalid_args", "Expected bytes, name and album");
        return;
    }
    const QString fileName = QString::fromStdString(*name);
    const QString albumName = QString::fromStdString(*album);
    // Must come before any path is built from the names. It refuses "../x" for its leading dot and
    // "a/b" for its slash, and an empty album is refused as well.
    if (!isPlainFileName(fileName) || !isPlainFileName(albumName)) {
        result.error("invalid_name", "The name and the album must be plain file names");
        return;
    }
    if (!isPng(*bytes)) {
        result.error("not_png", "The image is not a PNG");
        return;
    }
    const QString pictures = m_picturesDir.isEmpty()
                                 ? QStandardPaths::writableLocation(QStandardPaths::PicturesLocation)
                                 : m_picturesDir;
    if (pictures.isEmpty()) {
        result.error("save_failed", "No pictures folder");
        return;
    }
    QDir albumDir(pictures);
    // mkpath also succeeds when the folder already exists, so later saves into the same album pass
    // through here too.
    if (!albumDir.mkpath(albumName) || !albumDir.cd(albumName)) {
        result.error("save_failed", "Cannot create the album folder");
        return;
    }
    const QString path = freePath(albumDir, fileName);
    // QSaveFile writes to a temporary file and puts it under the final name in commit(), so a
    // failed write leaves no partial picture there. The checks below run in order and stop at the
    // first failure.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)
        || file.write(reinterpret_cast<const char *>(bytes->data()), qint64(bytes->size())) != qint64(bytes->size())
        || !file.commit()) {
        result.error("save_failed", file.errorString().toStdString());
        return;
    }
    // The path actually used is returned, since it can differ from the requested name when that
    // was taken.
    result.success(path.toStdString());
}

void GallerySaverPluginRegister(PluginRegistrar &registrar)
{
    registrar.addPlugin(std::make_unique<GallerySaverPlugin>(registrar.messenger()));
}

} // namespace plugins

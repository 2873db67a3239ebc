/*
 * Puts a share on the system clipboard and writes its files to a folder, so that a program that
 * pastes can take the text, the picture or the named file. The arguments are checked in full
 * first, because the conversion after that dereferences them without checks. The paths written are
 * kept in the plug-in, and the next share that passes its checks deletes those files before
 * writing its own. Every call is answered before share() returns.
 */
#include "shareplugin.h"

#include "common/channelargs.h"
#include "common/filenames.h"

#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>
#include <QSaveFile>
#include <QStandardPaths>
#include <QUrl>

namespace plugins {

namespace {

// A missing or null list is valid and means no files, and an empty list passes too. Otherwise each
// entry must carry all three fields, and a single bad one refuses the whole list.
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

struct SharedFile
{
    QByteArray bytes;
    QString mimeType;
    QString name;
};

// Call this only after validFiles() has accepted the same value: the fields are dereferenced here
// unchecked. The bytes and texts are copied, so the result does not depend on the arguments
// staying alive.
QList<SharedFile> filesOf(const emb::Value *files)
{
    QList<SharedFile> out;
    const auto *list = files ? files->get<emb::ValueList>() : nullptr;
    if (list == nullptr)
        return out;
    for (const emb::Value &file : *list) {
        const emb::Bytes &bytes = *argument(file, "bytes")->get<emb::Bytes>();
        out.append(SharedFile{QByteArray(reinterpret_cast<const char *>(bytes.data()), qsizetype(bytes.size())),
                              QString::fromStdString(*textArgument(file, "mimeType")),
                              QString::fromStdString(*textArgument(file, "name"))});
    }
    return out;
}

} // namespace

SharePlugin::SharePlugin(emb::BinaryMessenger &messenger, QString filesDir)
    : m_channel(std::make_unique<emb::MethodChannel>(messenger, kShareChannel)), m_filesDir(std::move(filesDir))
{
    // If the system names no cache location either, the folder stays empty: a share of text alone
    // still works, and one with files is answered with an error.
    if (m_filesDir.isEmpty()) {
        const QString cache = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
        if (!cache.isEmpty())
            m_filesDir = QDir(cache).filePath(QStringLiteral("share"));
    }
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
    const emb::Value *filesArg = argument(arguments, "files");
    if (text == nullptr || !validFiles(filesArg)) {
        result.error("invalid_args", "Expected a text and optional files with bytes, mimeType and name");
        return;
    }
    const QList<SharedFile> files = filesOf(filesArg);
    // The names become part of a path below, so they are all checked before anything is deleted or
    // written. A bad third name leaves the first two files unwritten.
    for (const SharedFile &file : files) {
        if (!isPlainFileName(file.name)) {
            result.error("invalid_name", "File names must be plain file names");
            return;
        }
    }
    QClipboard *clipboard = QGuiApplication::clipboard();
    // Leaving here keeps the clipboard and the last share's files as they were.
    if (clipboard == nullptr || (text->empty() && files.isEmpty())) {
        result.success("unavailable");
        return;
    }

    // The last share's files go once the clipboard holds this one (a name shared again
    // is simply written anew).
    for (const QString &path : std::as_const(m_written))
        QFile::remove(path);
    m_written.clear();

    // The origin rectangle only places a sheet; with no sheet there is nothing to place.
    auto data = std::make_unique<QMimeData>();
    if (!text->empty())
        data->setText(QString::fromStdString(*text));
    // Collected over the whole loop because the mime data holds one value per format: of two files
    // with the same MIME type the later one's bytes remain, while this list names both.
    QList<QUrl> urls;
    QDir folder(m_filesDir);
    for (const SharedFile &file : files) {
        // The bytes as they came, a picture for programs that paste images, and the file
        // under its name for those that paste files.
        data->setData(file.mimeType, file.bytes);
        QImage image;
        if (file.mimeType.startsWith(QLatin1String("image/")) && image.loadFromData(file.bytes))
            data->setImageData(image);
        // An empty path would make QDir mean the current directory, hence the separate test.
        // mkpath(".") creates the folder itself with its missing parents, and succeeds if it
        // already exists.
        if (m_filesDir.isEmpty() || !folder.mkpath(QStringLiteral("."))) {
            result.error("share_failed", "Cannot create the folder for shared files");
            return;
        }
        const QString path = folder.filePath(file.name);
        // QSaveFile writes to a temporary file and puts it in place on commit, so a failed write
        // leaves no half-written file under this name.
        QSaveFile out(path);
        if (!out.open(QIODevice::WriteOnly) || out.write(file.bytes) != file.bytes.size() || !out.commit()) {
            result.error("share_failed", out.errorString().toStdString());
            return;
        }
        // Recorded as soon as the file is committed: if a later file fails, the next share still
        // removes this one.
        m_written.append(path);
        urls.append(QUrl::fromLocalFile(path));
    }
    if (!urls.isEmpty())
        data->setUrls(urls);
    // The clipboard takes ownership, hence release(). On the error returns above, the unique_ptr
    // frees the data and the clipboard keeps its old contents.
    clipboard->setMimeData(data.release());
    result.success("unavailable");
}

void SharePluginRegister(PluginRegistrar &registrar)
{
    registrar.addPlugin(std::make_unique<SharePlugin>(registrar.messenger()));
}

} // namespace plugins

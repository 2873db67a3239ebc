/*
 * Loads one legal document and asks the view to show its terms or its privacy text. A tap starts a
 * coroutine that tries the provider first and the store's cached copy second, then picks one text
 * by key and emits showRequested. Both lists go through the same completeness filter, and a
 * failure on either side is logged and treated as having no document. A liveness token taken
 * before the load keeps a disposed screen from opening a dialog.
 */
#include "legaldocumentdialog.h"

#include "apicallrunner.h"
#include "apiprovider.h"
#include "appdatastore.h"
#include "applocalizations.h"
#include "json.h"
#include "localizationscope.h"
#include "models.h"
#include "statescope.h"
#include "variantmaps.h"

#include <QLoggingCategory>

#include <stdexcept>

Q_LOGGING_CATEGORY(lcLegalDocuments, "vantorel.account.legal")

namespace {

const QString kUserAgreement = QStringLiteral("user_agreement");
const QString kPrivacyPolicy = QStringLiteral("privacy_policy");

std::optional<QString> textOf(const std::optional<QVariantMap> &document, const QString &key)
{
    // No document, a missing key and a value of another type all give nullopt: a stored number 5
    // is not turned into "5". bodyText() then supplies the fallback.
    if (!document)
        return std::nullopt;
    const QVariant value = document->value(key);
    if (value.typeId() != QMetaType::QString)
        return std::nullopt;
    return value.toString();
}

} // namespace

LegalDocumentDialog::LegalDocumentDialog(QObject *parent) : QObject(parent) {}

ApiProvider *LegalDocumentDialog::apiProvider() const
{
    // The pointer is a QPointer, so a given provider that has been destroyed reads as null and the
    // scope's provider takes over.
    return m_apiProvider ? m_apiProvider.data() : apiProviderOf(this);
}

void LegalDocumentDialog::setApiProvider(ApiProvider *provider)
{
    if (m_apiProvider == provider)
        return;
    m_apiProvider = provider;
    Q_EMIT sourcesChanged();
}

AppDataStore *LegalDocumentDialog::appDataStore() const
{
    return m_store ? m_store.data() : appDataStoreOf(this);
}

void LegalDocumentDialog::setAppDataStore(AppDataStore *store)
{
    if (m_store == store)
        return;
    m_store = store;
    Q_EMIT sourcesChanged();
}

const AppLocalizations *LegalDocumentDialog::catalogue() const
{
    return catalogueOf(this);
}

void LegalDocumentDialog::openUserAgreement()
{
    // The returned task is dropped on purpose: a QCoro task starts at once and runs on after this
    // call returns.
    open(Document::UserAgreement);
}

void LegalDocumentDialog::openPrivacyPolicy()
{
    open(Document::PrivacyPolicy);
}

QCoro::Task<void> LegalDocumentDialog::open(Document document)
{
    const Liveness::Token mounted = m_liveness.token();
    // No spinner: the dialog opens once the document is known.
    auto loading = loadLegalDocumentForDisplay(apiProvider(), appDataStore());
    const std::optional<QVariantMap> found = co_await loading;
    // Checked before anything else after the wait, since dispose() may have run meanwhile.
    if (!mounted)
        co_return;
    // Both texts are keys of the same document map, so either tap runs the same load and differs
    // only in the key read.
    if (document == Document::UserAgreement)
        showUserAgreement(textOf(found, kUserAgreement));
    else
        showPrivacyPolicy(textOf(found, kPrivacyPolicy));
}

void LegalDocumentDialog::dispose()
{
    m_liveness.invalidate();
}

void LegalDocumentDialog::showUserAgreement(const std::optional<QString> &text)
{
    const AppLocalizations *c = catalogue();
    Q_EMIT showRequested(c ? c->termsOfUse() : QStringLiteral("Terms of Use"), QStringLiteral("userAgreement"),
                         bodyText(c, text));
}

void LegalDocumentDialog::showPrivacyPolicy(const std::optional<QString> &text)
{
    const AppLocalizations *c = catalogue();
    Q_EMIT showRequested(c ? c->privacyPolicy() : QStringLiteral("Privacy Policy"), QStringLiteral("privacyPolicy"),
                         bodyText(c, text));
}

QCoro::Task<std::optional<QVariantMap>> LegalDocumentDialog::loadLegalDocumentForDisplay(QPointer<ApiProvider> provider,
                                                                                         QPointer<AppDataStore> store)
{
    // Falls through to the cache in three cases: no provider, an exception, or a synchronised list
    // without a complete document.
    if (provider) {
        try {
            auto syncing = provider->ensureLegalDocuments();
            const QVariantList synced = co_await syncing;
            const QVariantList documents = completeDocuments(synced);
            if (!documents.isEmpty())
                co_return documents.first().toMap();
        } catch (...) {
            qCDebug(lcLegalDocuments).noquote() << "Failed to synchronize legal document for display: "
                                                       + ApiCallRunner::errorText(std::current_exception());
        }
    }
    try {
        // The store is tested here, after the wait above, because its QPointer may have become
        // null in the meantime.
        const std::optional<QVariantList> cached = store ? store->loadLegalDocuments() : std::nullopt;
        const QVariantList documents = completeDocuments(cached ? QVariant(*cached) : QVariant());
        if (!documents.isEmpty())
            co_return documents.first().toMap();
    } catch (...) {
        qCDebug(lcLegalDocuments).noquote() << "Failed to load cached legal document: "
                                                   + ApiCallRunner::errorText(std::current_exception());
    }
    co_return std::nullopt;
}

QVariantList LegalDocumentDialog::completeDocuments(const QVariant &value)
{
    // An invalid QVariant, which the loader passes when there is no cached list, ends here as an
    // empty result.
    if (value.typeId() != QMetaType::QVariantList)
        return {};
    QVariantList maps;
    for (const QVariant &item : value.toList()) {
        const std::optional<QVariantMap> map = toStringKeyedMap(item);
        if (!map)
            throw std::runtime_error("a legal document is not a map");
        maps.append(*map);
    }
    QVariantList out;
    for (const Json &document : completeLegalDocuments(json::fromVariant(maps)))
        out.append(json::toVariant(document));
    return out;
}

QString LegalDocumentDialog::bodyText(const AppLocalizations *catalogue, const std::optional<QString> &text)
{
    // A text of blanks only counts as none: "  Terms \n" gives "Terms", while " \n" gives the
    // unavailable message.
    const QString trimmed = text ? text->trimmed() : QString();
    if (!trimmed.isEmpty())
        return trimmed;
    return catalogue ? catalogue->serviceUnavailable() : QStringLiteral("Service unavailable");
}

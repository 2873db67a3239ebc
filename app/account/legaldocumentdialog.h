#pragma once
// The terms of use and the privacy policy in a dialog, opened from any screen: the
// registration form's two links and the profile's two entries. The document comes from
// the service's legal set (one synchronisation shared by quick taps), else the copy the
// store keeps; with neither the dialog still opens, with "Service unavailable". The
// opener lives in the screen that opens it: a load that ends after the screen went shows
// nothing. Its QML side (LegalDocumentOpener.qml) draws the sheet on showRequested.

#include "apiprovider.h"
#include "appdatastore.h"
#include "async.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <optional>

class AppLocalizations;

class LegalDocumentDialog : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    // Given by the screen, else those of the nearest state scope; either may be none.
    Q_PROPERTY(ApiProvider *apiProvider READ apiProvider WRITE setApiProvider NOTIFY sourcesChanged)
    Q_PROPERTY(AppDataStore *appDataStore READ appDataStore WRITE setAppDataStore NOTIFY sourcesChanged)

public:
    enum class Document { UserAgreement, PrivacyPolicy };

    explicit LegalDocumentDialog(QObject *parent = nullptr);

    ApiProvider *apiProvider() const;
    void setApiProvider(ApiProvider *provider);
    AppDataStore *appDataStore() const;
    void setAppDataStore(AppDataStore *store);

    // The entries' and links' taps: load, then show the document's text.
    Q_INVOKABLE void openUserAgreement();
    Q_INVOKABLE void openPrivacyPolicy();
    QCoro::Task<void> open(Document document);
    // The screen is gone: loads still running show nothing.
    Q_INVOKABLE void dispose();

    void showUserAgreement(const std::optional<QString> &text);
    void showPrivacyPolicy(const std::optional<QString> &text);

    // The first complete document of the service's set, else of the cached set, else
    // none. Never raises.
    static QCoro::Task<std::optional<QVariantMap>> loadLegalDocumentForDisplay(QPointer<ApiProvider> provider,
                                                                                QPointer<AppDataStore> store);
    // The complete documents of a list, in order; not a list: none. Raises when an item
    // is not a map.
    static QVariantList completeDocuments(const QVariant &value);
    // The text without blanks around it; "Service unavailable" when there is none.
    static QString bodyText(const AppLocalizations *catalogue, const std::optional<QString> &text);

Q_SIGNALS:
    void sourcesChanged();
    // The view opens the sheet. icon: "userAgreement" or "privacyPolicy".
    void showRequested(const QString &title, const QString &icon, const QString &body);

private:
    const AppLocalizations *catalogue() const;

    QPointer<ApiProvider> m_apiProvider;
    QPointer<AppDataStore> m_store;
    Liveness m_liveness;
};

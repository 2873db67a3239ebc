#pragma once
// The star rating dialog: the stored rating after the first frame, and a tap on a star
// that sends it at once. An accepted rating closes the dialog and is confirmed on the
// root view; a refused one keeps the dialog open with the chosen stars lit.

#include "apiprovider.h"
#include "async.h"
#include "providerwatch.h"

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

class AppLocalizations;

class RatingDialogController : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(ApiProvider *apiProvider READ apiProvider WRITE setApiProvider NOTIFY providerChanged)
    Q_PROPERTY(int rating READ rating NOTIFY stateChanged)
    Q_PROPERTY(bool submitting READ submitting NOTIFY stateChanged)
    Q_PROPERTY(bool loading READ loading NOTIFY stateChanged)

public:
    static constexpr int kMaxStars = 5;

    explicit RatingDialogController(QObject *parent = nullptr);

    // The provider given to the dialog, else the one of the nearest state scope.
    ApiProvider *apiProvider() const;
    void setApiProvider(ApiProvider *provider);

    int rating() const { return m_rating; }
    bool submitting() const { return m_submitting; }
    bool loading() const { return m_loading; }

    // The dialog's first frame: the stored rating, once.
    Q_INVOKABLE void firstFrame();
    // The tap on star stars (1 to 5); ignored while one is being sent.
    Q_INVOKABLE void submit(int stars);
    // The dialog is gone (closed or tapped away): running requests end without it.
    Q_INVOKABLE void dispose();

    // The running flows, for the tests.
    QCoro::Task<void> loadRatingFlow();
    QCoro::Task<void> submitFlow(int stars);

Q_SIGNALS:
    void providerChanged();
    void stateChanged();
    // The view closes the dialog.
    void closeRequested();

private:
    const AppLocalizations *catalogue() const;
    QString failureText() const;

    // The dialog reads the provider at its two requests and follows none of its changes.
    ProviderWatch m_providerWatch{this, {}};
    int m_rating = 0;
    bool m_submitting = false;
    bool m_loading = true;
    bool m_started = false;
    Liveness m_liveness;
};

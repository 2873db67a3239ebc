/*
 * Runs the two requests of a star dialog, reading the stored rating and sending a new one, as
 * coroutines that end quietly once dispose has invalidated the liveness token. Both write m_rating
 * and announce it through stateChanged. m_submitting lets one submission run at a time, and
 * m_started lets firstFrame start the load once.
 */
#include "ratingdialogcontroller.h"

#include "applocalizations.h"
#include "haptics.h"
#include "localizationscope.h"
#include "zelmessenger.h"

RatingDialogController::RatingDialogController(QObject *parent) : QObject(parent) {}

ApiProvider *RatingDialogController::apiProvider() const
{
    return m_providerWatch.provider();
}

void RatingDialogController::setApiProvider(ApiProvider *provider)
{
    if (m_providerWatch.give(provider))
        Q_EMIT providerChanged();
}

const AppLocalizations *RatingDialogController::catalogue() const
{
    return catalogueOf(this);
}

QString RatingDialogController::failureText() const
{
    const AppLocalizations *texts = catalogue();
    return texts ? texts->failedToSubmitRating() : QStringLiteral("Failed to submit rating. Please try again.");
}

void RatingDialogController::firstFrame()
{
    if (m_started)
        return;
    m_started = true;
    loadRatingFlow();
}

QCoro::Task<void> RatingDialogController::loadRatingFlow()
{
    const auto alive = m_liveness.token();
    QPointer<ApiProvider> provider = apiProvider();
    std::optional<int> stars;
    if (provider) {
        try {
            auto loading = provider->loadRating();
            stars = co_await loading;
        } catch (...) {
            // Nothing to show: the stars stay empty.
        }
        if (!alive)
            co_return;
    }
    // Brings the stored number into the range the dialog can draw: 7 becomes 5, and no answer
    // becomes 0.
    m_rating = std::clamp(stars.value_or(0), 0, kMaxStars);
    m_loading = false;
    Q_EMIT stateChanged();
}

void RatingDialogController::submit(int stars)
{
    submitFlow(stars);
}

QCoro::Task<void> RatingDialogController::submitFlow(int stars)
{
    // There is no wait between this check and setting m_submitting below, so a second tap cannot
    // slip in between.
    if (m_submitting || stars < 1 || stars > kMaxStars)
        co_return;
    const auto alive = m_liveness.token();
    QPointer<RatingDialogController> self(this);
    appHaptics().lightImpact();
    m_rating = stars;
    m_submitting = true;
    Q_EMIT stateChanged();

    QPointer<ApiProvider> provider = apiProvider();
    bool accepted = false;
    if (provider) {
        try {
            auto sending = provider->submitRating(stars);
            accepted = co_await sending;
        } catch (...) {
            accepted = false;
        }
        if (!alive || !self)
            co_return;
    }
    if (accepted) {
        appHaptics().mediumImpact();
        // Looked up before closeRequested, because catalogue needs this object and it may be gone
        // afterwards.
        const AppLocalizations *texts = catalogue();
        const QString thanks = texts ? texts->thanksForYourRating() : QStringLiteral("Thanks for your rating!");
        // Closing may take the dialog and this controller with it: the banner goes to the
        // root view.
        Q_EMIT closeRequested();
        ZelMessenger::showSuccess(nullptr, thanks);
        // m_submitting stays true on this path, so taps on a dialog that is still closing are
        // ignored.
        co_return;
    }
    m_submitting = false;
    Q_EMIT stateChanged();
    ZelMessenger::showError(this, failureText());
}

void RatingDialogController::dispose()
{
    m_liveness.invalidate();
}

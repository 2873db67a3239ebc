// The legal documents' dialog against the local service on virtual time: which document
// is shown (the service's set, the cached one, none), the body text, the one
// synchronisation behind quick taps, and a screen that went while the set loaded.

#include "accounttestsupport.h"
#include "legaldocumentdialog.h"
#include "localizationscope.h"

#include <QSignalSpy>

using namespace std::chrono_literals;

// Drives LegalDocumentDialog through its open calls and judges it by the showRequested signals it
// emits. Before each test or data row, init builds a fresh dialog under one root object and hands
// it the account stack's provider and store; cleanup removes them again. What the dialog can find
// is set beforehand: a scripted reply on the legal route stands for the service, a seeded
// preference for the cached set. The data-driven tests cover the choice of document and the filter
// behind it, the last two a load that is still running when something else happens.
class TstLegalDocumentDialog : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void documentShown_data();
    void documentShown();
    void completeDocuments_data();
    void completeDocuments();
    void quickTapsShareOneSynchronisation();
    void closedScreenShowsNothing();

private:
    // The store's cached set, as the store writes it.
    void storeDocuments(const QByteArray &json)
    {
        // Seed before opening a document; the tests that seed nothing leave the key out
        // altogether.
        m_stack.storePrefs->seed(QStringLiteral("ombrask.vantorel.v1.legal_documents"), QString::fromUtf8(json));
    }
    // Opens one document and waits for its dialog; the clock moves on through the
    // request pipeline's retries.
    QList<QVariantList> open(LegalDocumentDialog::Document document)
    {
        // The spy has to exist before open runs, or an early emission would be missed. Returning
        // it copies out its list of arguments, which outlives the spy.
        QSignalSpy shown(m_dialog, &LegalDocumentDialog::showRequested);
        valueOf(runToEnd(completion(m_dialog->open(document)), *m_stack.clock, true));
        return shown;
    }

    AccountStack m_stack;
    QObject *m_root = nullptr;
    LegalDocumentDialog *m_dialog = nullptr;
};

// The locale is set to English because the tests compare titles such as "Terms of Use" literally.
void TstLegalDocumentDialog::init()
{
    QVERIFY(m_stack.open());
    m_root = new QObject;
    auto *l10n = new LocalizationScope(m_root);
    l10n->setLocale(QStringLiteral("en"));
    m_dialog = new LegalDocumentDialog(m_root);
    m_dialog->setApiProvider(m_stack.provider);
    m_dialog->setAppDataStore(m_stack.store);
    LogCapture::start();
}

// The root owns the dialog and the localisation scope, so one delete removes both, and it comes
// before finish because the dialog was given the stack's provider and store. If init stops at its
// QVERIFY, m_root is still null and the delete does nothing. m_dialog must not be used again until
// init has replaced it.
void TstLegalDocumentDialog::cleanup()
{
    delete m_root;
    m_root = nullptr;
    m_stack.finish();
}

void TstLegalDocumentDialog::documentShown_data()
{
    QTest::addColumn<QString>("service");
    QTest::addColumn<QByteArray>("stored");
    QTest::addColumn<bool>("withProvider");
    QTest::addColumn<QString>("terms");
    QTest::addColumn<QString>("policy");

    // The first entry has terms, but its policy is two blanks, which counts as missing. The row
    // that uses this set expects both texts from id 2, so "Old terms" is not paired with a policy
    // from another entry.
    const QByteArray twoStored = R"([{"id":1,"user_agreement":"Old terms","privacy_policy":"  "},
                                     {"id":2,"user_agreement":"Stored terms","privacy_policy":"Stored policy"}])";
    const QByteArray oneStored = R"([{"id":5,"user_agreement":"Cached terms","privacy_policy":"Cached policy"}])";
    const QString none = QStringLiteral("Service unavailable");
    // The local service's document begins with "#", which stays: the text is not markup.
    QTest::newRow("the service's document") << "answers" << QByteArray() << true
        << "# User agreement\n\nDemo terms of use." << "# Privacy policy\n\nDemo privacy policy.";
    QTest::newRow("the second stored document when the first lacks the policy")
        << "fails" << twoStored << true << "Stored terms" << "Stored policy";
    QTest::newRow("the cached set when the service is unreachable")
        << "unreachable" << oneStored << true << "Cached terms" << "Cached policy";
    // The service would answer here, yet the cached texts are expected, because without a provider
    // it is not asked.
    QTest::newRow("the cached set without a provider") << "answers" << oneStored << false << "Cached terms" << "Cached policy";
    // Each side has terms but no usable policy. Both openings then show the fallback text, even
    // the one for the terms.
    QTest::newRow("neither holds a complete document") << "incomplete" << QByteArray(R"([{"user_agreement":"Only terms"}])")
        << true << none << none;
    QTest::newRow("nothing at all") << "unreachable" << QByteArray() << true << none << none;
    QTest::newRow("blank lines trimmed") << "padded" << QByteArray() << true << "Terms" << "Policy text";
}

void TstLegalDocumentDialog::documentShown()
{
    QFETCH(QString, service);
    QFETCH(QByteArray, stored);
    QFETCH(bool, withProvider);
    QFETCH(QString, terms);
    QFETCH(QString, policy);
    // An empty column means no cached set at all, not a cached empty string.
    if (!stored.isEmpty())
        storeDocuments(stored);
    if (!withProvider)
        m_dialog->setApiProvider(nullptr);
    const QByteArray route = "/public/legal";
    // The name "answers" matches no branch, so the local service gives its own document.
    if (service == "fails")
        m_stack.api->script("GET", route, ScriptedReply::envelope(500, "Database down"), -1);
    else if (service == "unreachable")
        m_stack.api->script("GET", route, ScriptedReply::reset(), -1);
    else if (service == "incomplete")
        m_stack.api->script("GET", route, ScriptedReply::envelope(0, "ok", R"({"legal":{"id":9,"user_agreement":"T","privacy_policy":""}})"), -1);
    else if (service == "padded")
        m_stack.api->script("GET", route,
                            ScriptedReply::envelope(0, "ok", R"({"legal":{"id":9,"user_agreement":"Terms","privacy_policy":"\n\n  Policy text \n\n"}})"), -1);

    const QList<QVariantList> termsShown = open(LegalDocumentDialog::Document::UserAgreement);
    // Exactly one emission is expected: the dialog does not show the cached text first and the
    // fresh one after it. The arguments are the title, the document's key and the body.
    QCOMPARE(termsShown.size(), 1);
    QCOMPARE(termsShown.first().at(0).toString(), QStringLiteral("Terms of Use"));
    QCOMPARE(termsShown.first().at(1).toString(), QStringLiteral("userAgreement"));
    QCOMPARE(termsShown.first().at(2).toString(), terms);

    // The same dialog is opened a second time, so each row also covers an opening that follows a
    // finished one.
    const QList<QVariantList> policyShown = open(LegalDocumentDialog::Document::PrivacyPolicy);
    QCOMPARE(policyShown.size(), 1);
    QCOMPARE(policyShown.first().at(0).toString(), QStringLiteral("Privacy Policy"));
    QCOMPARE(policyShown.first().at(1).toString(), QStringLiteral("privacyPolicy"));
    QCOMPARE(policyShown.first().at(2).toString(), policy);
}

void TstLegalDocumentDialog::completeDocuments_data()
{
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<bool>("raises");
    QTest::addColumn<QVariantList>("ids");

    // An invalid QVariant leaves the key out of the map, so doc(2, "T", QVariant()) has no policy
    // entry rather than an empty one.
    auto doc = [](int id, const QVariant &terms, const QVariant &policy) {
        QVariantMap m{{QStringLiteral("id"), id}};
        if (terms.isValid())
            m.insert(QStringLiteral("user_agreement"), terms);
        if (policy.isValid())
            m.insert(QStringLiteral("privacy_policy"), policy);
        return QVariant(m);
    };
    // A string that looks like JSON is not parsed; it gives an empty list, as a missing value
    // does.
    QTest::newRow("not a list") << QVariant(QStringLiteral("[]")) << false << QVariantList();
    QTest::newRow("none") << QVariant() << false << QVariantList();
    // Ids 2, 3 and 4 drop out for a missing policy, blank terms and terms that are a number, which
    // leaves 1 and 5.
    QTest::newRow("complete ones in their order")
        << QVariant(QVariantList{doc(1, "T", "P"), doc(2, "T", QVariant()), doc(3, " \n", "P"), doc(4, 7, "P"), doc(5, "T2", "P2")})
        << false << QVariantList{1, 5};
    // The stray string raises although a complete document comes before it, so a damaged list
    // yields no partial result.
    QTest::newRow("an item that is not a map") << QVariant(QVariantList{doc(1, "T", "P"), QStringLiteral("stray")}) << true
                                               << QVariantList();
}

void TstLegalDocumentDialog::completeDocuments()
{
    QFETCH(QVariant, value);
    QFETCH(bool, raises);
    QFETCH(QVariantList, ids);
    QVariantList got;
    bool raised = false;
    try {
        got = LegalDocumentDialog::completeDocuments(value);
    } catch (const std::exception &) {
        raised = true;
    }
    // Compared before the ids, so that an unexpected exception is reported as such and not as a
    // missing id.
    QCOMPARE(raised, raises);
    QVariantList gotIds;
    for (const QVariant &d : std::as_const(got))
        gotIds << d.toMap().value(QStringLiteral("id")).toInt();
    QCOMPARE(gotIds, ids);
}

void TstLegalDocumentDialog::quickTapsShareOneSynchronisation()
{
    ScriptedReply slow = ScriptedReply::envelope(
        0, "ok", R"({"legal":{"id":9,"user_agreement":"Terms","privacy_policy":"Policy"}})");
    // The delay keeps the first request under way while the second tap arrives.
    slow.delayMs = 200;
    m_stack.api->script("GET", "/public/legal", slow);
    QSignalSpy shown(m_dialog, &LegalDocumentDialog::showRequested);
    m_dialog->openPrivacyPolicy();
    m_dialog->openPrivacyPolicy();
    // Each tap gets its own dialog, though both wait for the same request.
    QTRY_COMPARE(shown.count(), 2);
    QCOMPARE(m_stack.api->count("GET", "/public/legal"), 1);
    QCOMPARE(shown.at(0).at(2).toString(), QStringLiteral("Policy"));
    QCOMPARE(shown.at(1).at(2).toString(), QStringLiteral("Policy"));
}

void TstLegalDocumentDialog::closedScreenShowsNothing()
{
    ScriptedReply slow = ScriptedReply::envelope(0, "ok", R"({"legal":{"id":9,"user_agreement":"Terms","privacy_policy":"Policy"}})");
    slow.delayMs = 200;
    m_stack.api->script("GET", "/public/legal", slow);
    QSignalSpy shown(m_dialog, &LegalDocumentDialog::showRequested);
    m_dialog->openUserAgreement();
    // Disposing has to wait until the request has reached the service; earlier, the test would not
    // cover a load under way.
    QTRY_COMPARE(m_stack.api->count("GET", "/public/legal"), 1);
    m_dialog->dispose();
    // The synchronisation still ends and caches the fresh set for the next opening.
    QTRY_VERIFY(m_stack.store->loadLegalDocuments().has_value());
    // An absent signal cannot be polled for, so a late one gets a short real wait to turn up.
    QTest::qWait(50);
    QCOMPARE(shown.count(), 0);
}

QTEST_MAIN(TstLegalDocumentDialog)
#include "tst_legaldocumentdialog.moc"

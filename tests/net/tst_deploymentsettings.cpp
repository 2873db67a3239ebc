// The deployment settings: the environment wins over the build's value; card data goes
// over https only.
#include "deploymentsettings.h"

#include <QTest>

// Each test sets at most one environment variable, calls one getter of DeploymentSettings and
// compares what comes back. In the data rows an empty input stands for a variable that is not set,
// which shows the build's own value. A refused value comes back as an empty optional, not as the
// build's value; the tests turn it into an empty string, so one column can hold both outcomes.
class TstDeploymentSettings : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls this after each data row, also after a failed one. The environment belongs to
    // the whole process, so a value left behind would reach later rows that expect the build
    // default.
    void cleanup()
    {
        qunsetenv("VANTOREL_WEBSITE_URL");
        qunsetenv("VANTOREL_CARD_PROCESSOR_URL");
        qunsetenv("VANTOREL_PROMO_CODE");
    }
    void websiteOfThisBuildIsThePlaceholder();
    void website_data();
    void website();
    void cardTokenUrl_data();
    void cardTokenUrl();
    void fixedPromoCode_data();
    void fixedPromoCode();
};

void TstDeploymentSettings::websiteOfThisBuildIsThePlaceholder()
{
    qunsetenv("VANTOREL_WEBSITE_URL");
    QVERIFY(DeploymentSettings::websiteUrl().contains(".example.invalid"));
}

void TstDeploymentSettings::website_data()
{
    QTest::addColumn<QString>("value");

    QTest::newRow("https site") << "https://www.ombrask.example";
    QTest::newRow("placeholder host") << "https://www.vantorel.example.invalid";
}

void TstDeploymentSettings::website()
{
    QFETCH(QString, value);
    qputenv("VANTOREL_WEBSITE_URL", value.toUtf8());
    QCOMPARE(DeploymentSettings::websiteUrl(), value);
}

// Card data may only travel over https to an absolute address below the processor base.
void TstDeploymentSettings::cardTokenUrl_data()
{
    QTest::addColumn<QString>("base");
    QTest::addColumn<QString>("url");

    QTest::newRow("build default") << "" << "https://cards.vantorel.invalid/v1/tokens";
    QTest::newRow("https base") << "https://api.cards.example" << "https://api.cards.example/v1/tokens";
    // Both slashes are cut before /v1/tokens is appended, so the path gets no empty segments; the
    // port stays.
    QTest::newRow("trailing slashes") << "https://localhost:8443//" << "https://localhost:8443/v1/tokens";
    QTest::newRow("base with a path") << "https://cards.example/proxy" << "https://cards.example/proxy/v1/tokens";
    QTest::newRow("plain http") << "http://127.0.0.1:9000" << "";
    QTest::newRow("no scheme") << "cards.example" << "";
    QTest::newRow("user info") << "https://user:pw@cards.example" << "";
    QTest::newRow("query") << "https://cards.example?x=1" << "";
    QTest::newRow("no host") << "https:///v1" << "";
}

void TstDeploymentSettings::cardTokenUrl()
{
    QFETCH(QString, base);
    QFETCH(QString, url);
    // Left unset for an empty base, so the row sees a missing variable and not an empty one.
    if (!base.isEmpty())
        qputenv("VANTOREL_CARD_PROCESSOR_URL", base.toUtf8());
    const std::optional<QUrl> got = DeploymentSettings::cardTokenUrl();
    // A null and an empty QString compare equal, so a refused base matches the rows with "".
    QCOMPARE(got ? got->toString() : QString(), url);
}

void TstDeploymentSettings::fixedPromoCode_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("code");

    QTest::newRow("build default") << "" << "ZELGIFT";
    QTest::newRow("letters and digits") << "SPRING7" << "SPRING7";
    QTest::newRow("lower case") << "spring7" << "";
    // One character more than the seven that are accepted; the next row has one less.
    QTest::newRow("eight characters") << "SPRING26" << "";
    QTest::newRow("six characters") << "SPRIN7" << "";
    QTest::newRow("a dash") << "SPR-NG7" << "";
}

void TstDeploymentSettings::fixedPromoCode()
{
    QFETCH(QString, value);
    QFETCH(QString, code);
    if (!value.isEmpty())
        qputenv("VANTOREL_PROMO_CODE", value.toUtf8());
    QCOMPARE(DeploymentSettings::fixedPromoCode().value_or(QString()), code);
}

QTEST_GUILESS_MAIN(TstDeploymentSettings)
#include "tst_deploymentsettings.moc"

// The website setting: the environment wins over the build's value, and only an absolute
// https address outside ".example.invalid" counts as a website.
#include "deploymentsettings.h"

#include <QTest>

class TstDeploymentSettings : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void cleanup() { qunsetenv("VANTOREL_WEBSITE_URL"); }
    void websiteOfThisBuildIsThePlaceholder();
    void website_data();
    void website();
};

void TstDeploymentSettings::websiteOfThisBuildIsThePlaceholder()
{
    qunsetenv("VANTOREL_WEBSITE_URL");
    QVERIFY(DeploymentSettings::websiteUrl().contains(".example.invalid"));
    QVERIFY(!DeploymentSettings::hasWebsite());
}

void TstDeploymentSettings::website_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<bool>("hasWebsite");

    QTest::newRow("https site") << "https://www.ombrask.example" << true;
    QTest::newRow("https site with a path and a port") << "https://ombrask.example:8443/en/" << true;
    QTest::newRow("placeholder host") << "https://www.vantorel.example.invalid" << false;
    QTest::newRow("placeholder deeper down") << "https://shop.acme.example.invalid/r" << false;
    QTest::newRow("plain http") << "http://www.ombrask.example" << false;
    QTest::newRow("no scheme") << "www.ombrask.example" << false;
    QTest::newRow("another scheme") << "file:///etc/passwd" << false;
    QTest::newRow("not a URL") << "https://exa mple.com" << false;
}

void TstDeploymentSettings::website()
{
    QFETCH(QString, value);
    QFETCH(bool, hasWebsite);
    qputenv("VANTOREL_WEBSITE_URL", value.toUtf8());
    QCOMPARE(DeploymentSettings::websiteUrl(), value);
    QCOMPARE(DeploymentSettings::hasWebsite(), hasWebsite);
}

QTEST_GUILESS_MAIN(TstDeploymentSettings)
#include "tst_deploymentsettings.moc"

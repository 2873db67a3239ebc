// The referral screens' pure rules: both link forms with the short-link host check, the
// first usable domain, the share message and the messengers' URLs; the tiers and the
// next tier's requirements; what the tabs show of the downline, the commissions and the
// bonuses; the commission date as written, under TZ=Asia/Tokyo.

#include "applocalizations.h"
#include "applocalizationsdelegate.h"
#include "cataloguelocale.h"
#include "referrallinks.h"
#include "referraltabs.h"
#include "referraltiers.h"
#include "sharebonusdialogcontroller.h"
#include "timeutil.h"

#include <QTest>

namespace {

// Several expected links are built from this value, and initTestCase also puts it into the
// environment, so both sides change together. The two share messages in linksAndShareMessage and
// the two WhatsApp-independent link texts there spell the host out and must be edited with it.
const QString kBase = QStringLiteral("https://www.vantorel.test");

// The key distance is written only when a valid value is passed, so a member that states no level
// differs from one that states a wrong one.
QVariantMap member(qint64 commission, const QVariant &distance = QVariant())
{
    QVariantMap m{{"commission", commission}, {"count", 1}};
    if (distance.isValid())
        m.insert("distance", distance);
    return m;
}

// Builds the first count rows of the five named tiers. Without an explicit threshold row j asks
// for 10 * j members and 10000 * j commission, so Gold (j = 2) gets 20 and 20000. The count must
// not exceed 5, the length of names. A valid threshold replaces the computed one in each row.
QVariantList tierRows(int count, const QVariant &threshold = QVariant())
{
    static const char *names[] = {"Bronze", "Silver", "Gold", "Platinum", "Diamond"};
    QVariantList rows;
    for (int j = 0; j < count; ++j)
        rows << QVariantMap{{"name", names[j]},
                            {"direct_commission", 10},
                            {"indirect_commission", QVariantList{5, 2}},
                            {"threshold", threshold.isValid() ? threshold : QVariant(QVariantMap{{"member", 10 * j}, {"commission", 10000 * j}})}};
    return rows;
}

} // namespace

class TstReferralRules : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test runs this slot once before the first test function, so the variable is in place when
    // linksAndShareMessage and posterLink ask for links without passing a base.
    void initTestCase() { qputenv("VANTOREL_WEBSITE_URL", kBase.toUtf8()); }

    // Qt Test pairs a slot with the one of the same name plus _data and runs it once per row.
    // Renaming one of the two alone breaks the pair, and QFETCH then finds no data.
    void usableCodes_data();
    void usableCodes();
    void websiteLinks_data();
    void websiteLinks();
    void shortLinks_data();
    void shortLinks();
    void firstDomain_data();
    void firstDomain();
    void linksAndShareMessage();
    void messengerUrls();

    void tierSelection_data();
    void tierSelection();
    void nextTierRequirements_data();
    void nextTierRequirements();
    void tierNamesAndIcons();

    void networkRanking();
    void commissionLevels_data();
    void commissionLevels();
    void levelLabels_data();
    void levelLabels();
    void commissionDateAsWritten_data();
    void commissionDateAsWritten();
    void referBonusDays_data();
    void referBonusDays();
    void posterLink_data();
    void posterLink();
};

void TstReferralRules::usableCodes_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<bool>("usable");
    QTest::newRow("empty") << "" << false;
    QTest::newRow("blanks") << "   " << false;
    QTest::newRow("loading placeholder") << "..." << false;
    // Blanks have to go before the comparison with the placeholder, otherwise this text would pass
    // as a code.
    QTest::newRow("padded placeholder") << " ... " << false;
    QTest::newRow("padded code") << "  AB12 " << true;
}

void TstReferralRules::usableCodes()
{
    QFETCH(QString, code);
    QFETCH(bool, usable);
    QCOMPARE(isUsableReferralCode(code), usable);
}

void TstReferralRules::websiteLinks_data()
{
    QTest::addColumn<QString>("base");
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("link");
    QTest::newRow("plain base") << kBase << "AB12" << kBase + "/r/AB12";
    QTest::newRow("code used trimmed") << kBase << "  AB12 " << kBase + "/r/AB12";
    // Without a usable code the result is the bare base, with no /r/ part, so the link still opens
    // the site.
    QTest::newRow("unusable code: the base") << kBase << "..." << kBase;
    // The segments of //a//b/ reduce to a and b, then r and the code follow, which gives /a/b/r/X.
    QTest::newRow("base path, empty segments dropped") << "https://site.test//a//b/" << "X" << "https://site.test/a/b/r/X";
    // The code goes into the path, ahead of the query; appending it to the end of the text would
    // put it inside lang=en.
    QTest::newRow("port and query kept") << "https://site.test:8443/p?lang=en" << "X" << "https://site.test:8443/p/r/X?lang=en";
    // A raw slash would split the code into two path segments, so it must become %2F.
    QTest::newRow("slash stays in its segment") << kBase << "A/B" << kBase + "/r/A%2FB";
    QTest::newRow("blank encoded") << kBase << "A B" << kBase + "/r/A%20B";
    // Left raw, the ? would start a query and the # a fragment, and the path would end at A.
    QTest::newRow("query and fragment characters encoded") << kBase << "A?b#c" << kBase + "/r/A%3Fb%23c";
    // A base with credentials must not pass them on in a link that is handed to other people.
    QTest::newRow("user-info and fragment of the base left out")
        << "https://user:pw@site.test/p#top" << "X" << "https://site.test/p/r/X";
}

void TstReferralRules::websiteLinks()
{
    QFETCH(QString, base);
    QFETCH(QString, code);
    QFETCH(QString, link);
    // The function takes the code first and the base second, the reverse of the columns. Both are
    // QString, so a swap would compile.
    QCOMPARE(buildWebsiteReferralLink(code, base), link);
}

void TstReferralRules::shortLinks_data()
{
    QTest::addColumn<QString>("domain");
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("link");
    QTest::newRow("plain host") << "go.example" << "AB12" << "https://go.example/12090205/AB12";
    QTest::newRow("scheme, case, path and query cut")
        << "HTTPS://Go.Example/x?y" << " AB12 " << "https://go.example/12090205/AB12";
    QTest::newRow("http and a fragment") << "  http://go.example#frag " << "AB12" << "https://go.example/12090205/AB12";
    QTest::newRow("code encoded in its segment") << "go.example" << "A/B C" << "https://go.example/12090205/A%2FB%20C";
    QTest::newRow("reduces to nothing") << "https:///path" << "AB12" << "";
    QTest::newRow("unusable code") << "go.example" << "..." << "";
    // The host check: nothing that could lead an invitee elsewhere.
    QTest::newRow("user-info") << "a.example@b.example" << "AB12" << "";
    // A port is refused, not cut off as a path or query is.
    QTest::newRow("port") << "host:8443" << "AB12" << "";
    QTest::newRow("blank inside") << "ex ample.com" << "AB12" << "";
    QTest::newRow("empty label") << "a..b" << "AB12" << "";
    // The C++ literal holds one backslash. Browsers read it like a slash in an https address, so
    // the host they open could differ from the one shown.
    QTest::newRow("backslash") << "a.example\\b.example" << "AB12" << "";
    // The %2e is an encoded dot; the host is not decoded first, the percent sign alone refuses it.
    QTest::newRow("percent") << "a%2eexample" << "AB12" << "";
    QTest::newRow("leading hyphen") << "-a.example" << "AB12" << "";
    // DNS allows 63 characters in a label. This row and the next sit on either side of that limit.
    QTest::newRow("label of 64") << QString(64, 'a') + ".example" << "AB12" << "";
    QTest::newRow("label of 63") << QString(63, 'a') + ".example" << "AB12"
                                 << "https://" + QString(63, 'a') + ".example/12090205/AB12";
    // Five labels of 50 with their dots make 255 characters, and example adds 7, so 262 in all.
    // Each label is within 63, which leaves the total length as the only reason to refuse.
    QTest::newRow("over 253 in all") << (QString(50, 'a') + ".").repeated(5) + "example" << "AB12" << "";
    // A non-ASCII host is refused, not converted to its xn-- form.
    QTest::newRow("non-ASCII") << "b\u00fccher.example" << "AB12" << "";
}

void TstReferralRules::shortLinks()
{
    QFETCH(QString, domain);
    QFETCH(QString, code);
    QFETCH(QString, link);
    QCOMPARE(buildShortReferralLink(code, domain), link);
}

void TstReferralRules::firstDomain_data()
{
    QTest::addColumn<QVariantList>("entries");
    QTest::addColumn<QString>("first"); // "-" for none
    // The empty text and the map without a domain key are passed over, then the third entry is
    // returned trimmed. The fourth shows that the search stops at the first hit.
    QTest::newRow("empty text, object without domain, padded text")
        << QVariantList{"", QVariantMap{{"host", "x"}}, "  go.example ", "second.example"} << "go.example";
    QTest::newRow("object with a domain") << QVariantList{QVariantMap{{"domain", " vtrl.example "}}} << "vtrl.example";
    // QVariant would turn 42 into the text "42", so the entry's type has to be looked at before it
    // is read as text.
    QTest::newRow("numbers and blanks only") << QVariantList{42, "  ", QVariant()} << "-";
    QTest::newRow("no entries") << QVariantList{} << "-";
}

void TstReferralRules::firstDomain()
{
    QFETCH(QVariantList, entries);
    QFETCH(QString, first);
    const auto found = firstReferralShortDomain(entries);
    // The dash stands for an empty optional, so finding nothing cannot be confused with finding an
    // empty text.
    QCOMPARE(found.value_or(QStringLiteral("-")), first);
}

void TstReferralRules::linksAndShareMessage()
{
    // The blank first entry must not use up the choice: the second one supplies the short link.
    const ReferralLinks both = referralLinksFor(QStringLiteral("AB12"), {QStringLiteral(" "), QStringLiteral("go.example")});
    QCOMPARE(both.shortLink, QStringLiteral("https://go.example/12090205/AB12"));
    QCOMPARE(both.websiteLink, kBase + "/r/AB12");
    QCOMPARE(both.preferredLink(), both.shortLink);
    // With a null catalogue the message comes out in English, which lets the test compare the
    // whole sentence.
    QCOMPARE(composeReferralShareMessage(nullptr, both),
             QStringLiteral("Use my referral code AB12: download directly from https://go.example/12090205/AB12 or check "
                            "official website https://www.vantorel.test/r/AB12"));

    // A first domain that gives no link: no short link at all, the website one instead.
    for (const QStringList &domains : {QStringList{}, QStringList{QStringLiteral("a.example@b.example")}}) {
        const ReferralLinks website = referralLinksFor(QStringLiteral("AB12"), domains);
        // QString compares null and empty as equal, so this accepts either form of a missing link.
        QCOMPARE(website.shortLink, QString());
        QCOMPARE(website.preferredLink(), kBase + "/r/AB12");
        QCOMPARE(composeReferralShareMessage(nullptr, website),
                 QStringLiteral("Use my referral code AB12: check official website https://www.vantorel.test/r/AB12"));
    }
}

void TstReferralRules::messengerUrls()
{
    // The text holds characters with a meaning in a query: a raw & would end the text parameter
    // after "A", and a raw % would start an escape.
    const QString message = QStringLiteral("Use my code A&B: {url} 100%");
    const QString link = QStringLiteral("https://go.example/12090205/A%26B");
    // WhatsApp carries the message only; Telegram the link and the message. One pass:
    // a message that spells a placeholder stays as it was.
    QCOMPARE(shareTargetUrl(QStringLiteral("whatsapp"), message, link),
             QStringLiteral("https://wa.me/?text=Use%20my%20code%20A%26B%3A%20%7Burl%7D%20100%25"));
    // The link already contains %26, and its percent sign is encoded again to %2526. One decoding
    // by the receiver then gives back %26, not a bare &.
    QCOMPARE(shareTargetUrl(QStringLiteral("telegram"), message, link),
             QStringLiteral("https://t.me/share/url?url=https%3A%2F%2Fgo.example%2F12090205%2FA%2526B"
                            "&text=Use%20my%20code%20A%26B%3A%20%7Burl%7D%20100%25"));
    // An unknown target gives an empty URL; there is no default messenger.
    QCOMPARE(shareTargetUrl(QStringLiteral("signal"), message, link), QString());
}

// Tiers count from 1 and rows from 0, so tier 2 reads row 1, Silver. The names come from a fixed
// table of five, the rules from the rows passed in, and the two are limited separately.
void TstReferralRules::tierSelection_data()
{
    QTest::addColumn<int>("tier");
    QTest::addColumn<int>("rules");
    QTest::addColumn<QString>("current");
    QTest::addColumn<QString>("next");
    QTest::addColumn<QString>("currentRule"); // "-" for none
    QTest::addColumn<QString>("nextRule");
    QTest::addColumn<bool>("card");
    QTest::newRow("tier 0 reads as Bronze") << 0 << 5 << "Bronze" << "Silver" << "Bronze" << "Silver" << false;
    // A next rule exists here and the card is still off, so a next rule alone is not enough to
    // show it.
    QTest::newRow("tier 1: no card") << 1 << 5 << "Bronze" << "Silver" << "Bronze" << "Silver" << false;
    QTest::newRow("tier 2: Gold next") << 2 << 5 << "Silver" << "Gold" << "Silver" << "Gold" << true;
    QTest::newRow("tier 4: Diamond next") << 4 << 5 << "Platinum" << "Diamond" << "Platinum" << "Diamond" << true;
    // At the top the next name stays Diamond while the next rule is absent. Code that needs to
    // know whether a further tier exists must ask for the rule, not the name.
    QTest::newRow("tier 5: none") << 5 << 5 << "Diamond" << "Diamond" << "Diamond" << "-" << false;
    QTest::newRow("tier 7: Diamond") << 7 << 5 << "Diamond" << "Diamond" << "Diamond" << "-" << false;
    // The name stops at the fifth entry of the table, Diamond, while the rule stops at the third
    // and last row, Gold.
    QTest::newRow("tier 6 of three rows: the last row") << 6 << 3 << "Diamond" << "Diamond" << "Gold" << "-" << false;
    // The names still resolve without any rows, but both rules are absent and so the card is off.
    QTest::newRow("no rows") << 2 << 0 << "Silver" << "Gold" << "-" << "-" << false;
}

void TstReferralRules::tierSelection()
{
    QFETCH(int, tier);
    QFETCH(int, rules);
    QFETCH(QString, current);
    QFETCH(QString, next);
    QFETCH(QString, currentRule);
    QFETCH(QString, nextRule);
    QFETCH(bool, card);
    const QVariantList rows = tierRows(rules);
    QCOMPARE(QLatin1String(currentTierRow(tier).name), current);
    QCOMPARE(QLatin1String(nextTierRow(tier).name), next);
    const auto cur = currentRuleRow(rows, tier);
    // An empty row list gives no rule, so the result is tested before it is dereferenced.
    QCOMPARE(cur ? cur->value("name").toString() : QStringLiteral("-"), currentRule);
    const auto nxt = nextRuleRow(rows, tier);
    QCOMPARE(nxt ? nxt->value("name").toString() : QStringLiteral("-"), nextRule);
    QCOMPARE(showsNextTierCard(tier, rows), card);
}

void TstReferralRules::nextTierRequirements_data()
{
    QTest::addColumn<QVariant>("threshold");
    QTest::addColumn<QList<qint64>>("members");
    QTest::addColumn<qint64>("earned");
    QTest::addColumn<bool>("memberMet");
    QTest::addColumn<double>("memberBar");
    QTest::addColumn<bool>("commissionMet");
    QTest::addColumn<double>("commissionBar");
    // The members are summed over the levels: 20 + 10 = 30 of 50 gives 0.6. The commission gives
    // 600 / 500 = 1.2, and the bar is capped at 1.0.
    QTest::newRow("30 of 50, 600 of 500")
        << QVariant(QVariantMap{{"member", 50}, {"commission", 500}}) << QList<qint64>{20, 10} << qint64(600) << false << 0.6
        << true << 1.0;
    // A threshold of zero cannot be divided by; it counts as met with a full bar, even with no
    // members at all.
    QTest::newRow("zero member threshold: met and full")
        << QVariant(QVariantMap{{"member", 0}, {"commission", 1000}}) << QList<qint64>{} << qint64(0) << true << 1.0 << false
        << 0.0;
    // An empty map falls back to both defaults: 25 / 50 and 25000 / 50000 are each 0.5.
    QTest::newRow("missing keys: 50 and 50000")
        << QVariant(QVariantMap{}) << QList<qint64>{25} << qint64(25000) << false << 0.5 << false << 0.5;
    // A plain number is the member threshold alone. Both requirements are hit exactly, 5 + 5 + 10
    // = 20 and 50000, which shows that reaching the threshold is enough.
    QTest::newRow("bare number: members, commission 50000")
        << QVariant(20) << QList<qint64>{5, 5, 10} << qint64(50000) << true << 1.0 << true << 1.0;
}

void TstReferralRules::nextTierRequirements()
{
    QFETCH(QVariant, threshold);
    QFETCH(QList<qint64>, members);
    QFETCH(qint64, earned);
    QFETCH(bool, memberMet);
    QFETCH(double, memberBar);
    QFETCH(bool, commissionMet);
    QFETCH(double, commissionBar);
    const QVariantMap rule{{"name", "Gold"}, {"threshold", threshold}};
    const NextTierProgress p = nextTierProgress(rule, members, QVariantMap{{"total_earned", earned}});
    QCOMPARE(p.memberMet, memberMet);
    // QCOMPARE allows doubles a small relative difference, so 0.6 need not match to the last bit.
    // An expected 0.0 has no such margin and must be exactly zero.
    QCOMPARE(p.memberProgress, memberBar);
    QCOMPARE(p.commissionMet, commissionMet);
    QCOMPARE(p.commissionProgress, commissionBar);
}

void TstReferralRules::tierNamesAndIcons()
{
    // The result owns the catalogue and the calls below borrow a raw pointer from it, so it has to
    // stay alive until they are done.
    const auto catalogue = catalogueForLocale(CatalogueLocale::fromTag(u"de"));
    QCOMPARE(tierDisplayName(catalogue.get(), QStringLiteral("Gold")), catalogue->gold());
    // The name lookup is case-sensitive, and a name it does not know is returned unchanged. The
    // icon lookup below takes the name in lower case.
    QCOMPARE(tierDisplayName(catalogue.get(), QStringLiteral("gold")), QStringLiteral("gold"));
    QCOMPARE(tierDisplayName(catalogue.get(), QStringLiteral("VIP")), QStringLiteral("VIP"));
    QCOMPARE(tierIcon(QStringLiteral("diamond")), QStringLiteral("qrc:/assets/icons/diamond.svg"));
    QCOMPARE(tierIcon(QStringLiteral("crown")), QStringLiteral("qrc:/assets/icons/medal.svg"));
    QCOMPARE(referralLevelColor(1), 0xFF075A4Cu);
    QCOMPARE(referralLevelColor(5), 0xFF79D7CCu);
    // Levels outside 1 to 5 share the grey, on both sides: 6 and 0.
    QCOMPARE(referralLevelColor(6), kReferralGrey);
    QCOMPARE(referralLevelColor(0), kReferralGrey);
    QCOMPARE(referralLevelIcon(7), QStringLiteral("qrc:/assets/icons/globe.svg"));
    // The text has eight hex digits with alpha first, the order in which Qt reads #AARRGGBB.
    QCOMPARE(argbText(0xFF075A4C), QStringLiteral("#FF075A4C"));
}

void TstReferralRules::networkRanking()
{
    // Twelve members over three levels; one in level 2 says it is level 5.
    const QVariantList level1{member(900), member(100), member(1200), member(50)};
    // The stated 5 must lose against the position in the list: the member with 700 is expected at
    // distance 2 below.
    const QVariantList level2{member(700, 5), member(300), member(20), member(800)};
    const QVariantList level3{member(1000), member(10), member(600), member(400)};
    // The invalid QVariant takes up the third place, so level3 is at index 3 and its members get
    // distance 4.
    const QVariantMap downline{{"downline", QVariantList{level1, level2, QVariant(), level3}}};
    // The test slot has the same name and hides the free function inside the class; without the
    // leading :: the call would not compile. The limit of 10 drops the two lowest of the twelve,
    // 20 and 10.
    const QVariantList top = ::networkRanking(downline, 10);
    QCOMPARE(top.size(), 10);
    QList<qint64> commissions;
    QList<qint64> distances;
    for (const QVariant &m : top) {
        commissions << m.toMap().value("commission").toLongLong();
        distances << m.toMap().value("distance").toLongLong();
    }
    // The twelve commissions all differ, so the expected order does not depend on how ties are
    // sorted.
    QCOMPARE(commissions, (QList<qint64>{1200, 1000, 900, 800, 700, 600, 400, 300, 100, 50}));
    // A null level counts as a level without members.
    QCOMPARE(distances, (QList<qint64>{1, 4, 1, 2, 2, 4, 4, 2, 1, 1}));
    QVERIFY(::networkRanking(QVariantMap{}, 10).isEmpty());
}

void TstReferralRules::commissionLevels_data()
{
    QTest::addColumn<int>("tier");
    QTest::addColumn<QVariantList>("rates");
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QList<qint64>>("shownRates");

    // The number of levels is the smaller of the tier and the number of rates: min(1, 3) = 1 here,
    // min(3, 2) = 2 in the next row.
    QTest::newRow("tier 1, three rates: level 1") << 1 << QVariantList{10, 5, 2} << QStringList{"Direct Referral"}
                                                  << QList<qint64>{10};
    QTest::newRow("tier 3, two rates: two levels")
        << 3 << QVariantList{10, 5} << QStringList{"Direct Referral", "Secondary Referral"} << QList<qint64>{10, 5};
    // Names exist for the first five levels; from the sixth on the label is the direct one with
    // the level number added.
    QTest::newRow("tier 7, seven rates")
        << 7 << QVariantList{10, 5, 4, 3, 2, 1, 1}
        << QStringList{"Direct Referral", "Secondary Referral", "Tertiary Referral", "Quaternary Referral",
                       "Quinary Referral", "Direct Referral L6", "Direct Referral L7"}
        << QList<qint64>{10, 5, 4, 3, 2, 1, 1};
}

void TstReferralRules::commissionLevels()
{
    QFETCH(int, tier);
    QFETCH(QVariantList, rates);
    QFETCH(QStringList, names);
    QFETCH(QList<qint64>, shownRates);
    QVariantList rows;
    // All five rows carry the same rates, so the outcome does not depend on which row a tier
    // picks, not even for tier 7. The first rate is the direct one and the rest are the indirect
    // ones.
    for (int j = 0; j < 5; ++j)
        rows << QVariantMap{{"name", "Bronze"}, {"direct_commission", rates.first()}, {"indirect_commission", rates.mid(1)}};
    // The earnings are keyed by the distance as text, so "2" belongs to the second level. The key
    // "x" is no number and must not disturb the others.
    const QVariantMap stats{{"by_distance", QVariantMap{{"2", 125}, {"x", 9}}}};
    // The two lists are members and new members per level and may be shorter than the levels
    // shown; a missing entry reads as 0, as the second level's newThisMonth does below.
    const QVariantList levels = ::commissionLevels(nullptr, rows, tier, {3, 1}, {1}, stats);
    QStringList gotNames;
    QList<qint64> gotRates;
    for (const QVariant &l : levels) {
        gotNames << l.toMap().value("name").toString();
        gotRates << l.toMap().value("commissionRate").toLongLong();
    }
    QCOMPARE(gotNames, names);
    QCOMPARE(gotRates, shownRates);
    // QCOMPARE leaves the function when it fails, so this is reached only after the names matched
    // a non-empty list, and first() has an element.
    const QVariantMap first = levels.first().toMap();
    QCOMPARE(first.value("members").toLongLong(), 3);
    QCOMPARE(first.value("newThisMonth").toLongLong(), 1);
    QCOMPARE(first.value("commissionCents").toDouble(), 0.0);
    // The tier 1 row yields a single level, and reading index 1 there would run past the end.
    if (levels.size() > 1) {
        QCOMPARE(levels[1].toMap().value("commissionCents").toDouble(), 125.0);
        QCOMPARE(levels[1].toMap().value("newThisMonth").toLongLong(), 0);
    }
    QVERIFY(::commissionLevels(nullptr, {}, tier, {}, {}, stats).isEmpty());
}

void TstReferralRules::levelLabels_data()
{
    QTest::addColumn<qint64>("distance");
    QTest::addColumn<QString>("label");
    QTest::newRow("1") << qint64(1) << "D1";
    QTest::newRow("3") << qint64(3) << "D3";
    QTest::newRow("7") << qint64(7) << "D7";
    QTest::newRow("12") << qint64(12) << "D12";
    // Zero is printed as it is, not raised to the first level.
    QTest::newRow("below 1") << qint64(0) << "D0";
}

void TstReferralRules::levelLabels()
{
    QFETCH(qint64, distance);
    QFETCH(QString, label);
    const auto en = catalogueForLocale(CatalogueLocale::fromTag(u"en"));
    QCOMPARE(downlineLevelLabel(en.get(), distance), label);
}

void TstReferralRules::commissionDateAsWritten_data()
{
    QTest::addColumn<QString>("created");
    QTest::addColumn<QString>("shown");
    // TZ is Asia/Tokyo (UTC+9): no form is moved into it.
    QTest::newRow("23:30Z stays on the 5th") << "2024-03-05T23:30:00Z" << "5 Mar 2024";
    QTest::newRow("no zone: as written") << "2024-03-05T23:30:00" << "5 Mar 2024";
    // 23:59 at five hours behind UTC is 04:59 UTC on 1 January. The written day would be 31
    // December, so this row tells the UTC date from the written one.
    QTest::newRow("an offset is a zone: taken in UTC") << "2024-12-31T23:59:00-05:00" << "1 Jan 2025";
}

void TstReferralRules::commissionDateAsWritten()
{
    QFETCH(QString, created);
    QFETCH(QString, shown);
    // The zone must come from the environment the test is started in. Under UTC a mistaken
    // conversion to local time would go unnoticed; in Tokyo 23:30Z becomes 08:30 on the next day.
    QCOMPARE(qgetenv("TZ"), QByteArray("Asia/Tokyo"));
    const auto en = catalogueForLocale(CatalogueLocale::fromTag(u"en"));
    QCOMPARE(formatCommissionDate(en.get(), parseDateTime(created).fields()), shown);
}

void TstReferralRules::referBonusDays_data()
{
    QTest::addColumn<QVariantList>("bonuses");
    QTest::addColumn<double>("days");
    QTest::newRow("none") << QVariantList{} << 1.0;
    // The share_bonus entry is skipped by name, 7.5 is taken, and the later 2 is not reached. The
    // fraction must survive, hence the double.
    QTest::newRow("first refer_bonus wins")
        << QVariantList{QVariantMap{{"name", "share_bonus"}, {"days", 3}}, QVariantMap{{"name", "refer_bonus"}, {"days", 7.5}},
                        QVariantMap{{"name", "refer_bonus"}, {"days", 2}}}
        << 7.5;
    // A stored 0 is a real value and must not be replaced by the default of 1, which applies when
    // the key is missing, as in the next row.
    QTest::newRow("zero hides the poster") << QVariantList{QVariantMap{{"name", "refer_bonus"}, {"days", 0}}} << 0.0;
    QTest::newRow("without days") << QVariantList{QVariantMap{{"name", "refer_bonus"}}} << 1.0;
    QTest::newRow("not a map") << QVariantList{"refer_bonus"} << 1.0;
}

void TstReferralRules::referBonusDays()
{
    QFETCH(QVariantList, bonuses);
    QFETCH(double, days);
    QCOMPARE(::referBonusDays(bonuses), days);
}

void TstReferralRules::posterLink_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<QStringList>("domains");
    QTest::addColumn<QString>("link");
    QTest::newRow("short link") << "AB12" << QStringList{"go.example"} << "https://go.example/12090205/AB12";
    QTest::newRow("no domain") << "AB12" << QStringList{} << kBase + "/r/AB12";
    // The code is checked before the domain matters: a usable domain does not help a placeholder
    // code, and the poster gets the bare base.
    QTest::newRow("still loading") << "..." << QStringList{"go.example"} << kBase;
    // A refused host gives no short link, and the poster then falls back to the website link
    // instead of staying empty.
    for (const char *bad : {"a.example@b.example", "host:8443", "ex ample.com", "a..b"})
        QTest::addRow("refused domain %s", bad) << "AB12" << QStringList{bad} << kBase + "/r/AB12";
}

void TstReferralRules::posterLink()
{
    QFETCH(QString, code);
    QFETCH(QStringList, domains);
    QFETCH(QString, link);
    QCOMPARE(::posterLink(code, domains), link);
}

// This main creates a QCoreApplication, so the tests run without a display. The .moc include after
// it is needed because the Q_OBJECT class is declared in a .cpp file.
QTEST_GUILESS_MAIN(TstReferralRules)
#include "tst_referralrules.moc"

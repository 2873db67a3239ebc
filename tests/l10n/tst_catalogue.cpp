// The catalogue as the app meets it: which class a locale gets, what each class answers,
// and that the generated tables carry every text and placeholder through intact.

#include "applocalizationsdelegate.h"
#include "catalogue.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMetaMethod>
#include <QRegularExpression>
#include <QtTest>

#include <functional>
#include <typeinfo>

namespace {

// Checks the message catalogues from three sides: the lookup from a locale to a class, the texts
// each class gives, and their match with the JSON data. Texts are reached either through the typed
// C++ methods or by name through the Catalogue facade, whose properties are the plain texts and
// whose invokables are the messages with arguments. kCodes is the shared list of locales, and its
// order matters: the supported locales must come in the same order, and the verification-code
// texts are matched to it by position.
const QStringList kCodes = {"ar", "bn", "de", "en", "es", "fa", "fil", "fr", "hi", "id", "it", "ja", "jv", "km",
                            "ko", "ms", "my", "pt", "ru", "ta", "te", "th", "tr", "ur", "vi", "zh_SG", "zh"};
// Each name is a JSON file in a locale's directory; a file whose name is not listed here escapes
// the tests that go area by area.
const QStringList kAreas = {"general", "connection", "account", "shop", "referral", "support"};

// Goes through the tag parser, so a code such as zh_SG is split into language and country before
// the lookup. Throws UnsupportedLocaleError for a code without a catalogue; the caller owns the
// result.
std::unique_ptr<AppLocalizations> forCode(const QString &code)
{
    return catalogueForLocale(CatalogueLocale::fromTag(code));
}

// An unreadable file and one that is not a JSON object both come back as an empty object, so a
// caller that must have texts has to check for that, as englishGettersExact does.
QJsonObject readObject(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(f.readAll()).object();
}

QString dataPath(const QString &rel)
{
    return QStringLiteral(L10N_DATA_DIR "/") + rel;
}

// Calls a message invokable of the QML facade with made-up arguments: a text parameter
// gets "<name>", a number 4242. Returns the text and fills `args` with what was passed.
QString invoke(Catalogue &c, const QMetaMethod &m, QMap<QString, QString> *args)
{
    // QGenericArgument keeps only a pointer, so the values live in these arrays until the call is
    // over. There are three slots of each kind: a message with a fourth parameter needs larger
    // arrays and a further argument in the call.
    std::array<QString, 3> texts;
    std::array<int, 3> ints{};
    std::array<qint64, 3> longs{};
    std::array<QGenericArgument, 3> generic;
    for (int i = 0; i < m.parameterCount(); ++i) {
        const QString name = QString::fromLatin1(m.parameterNames().at(i));
        switch (m.parameterType(i)) {
        case QMetaType::QString:
            texts[i] = u'<' + name + u'>';
            generic[i] = QGenericArgument("QString", &texts[i]);
            args->insert(name, texts[i]);
            break;
        case QMetaType::Int:
            // Four digits show up a grouping separator: a text with 4,242 would not contain the
            // 4242 that the caller looks for.
            ints[i] = 4242;
            generic[i] = QGenericArgument("int", &ints[i]);
            args->insert(name, QStringLiteral("4242"));
            break;
        case QMetaType::LongLong:
            longs[i] = 4242;
            generic[i] = QGenericArgument("qlonglong", &longs[i]);
            args->insert(name, QStringLiteral("4242"));
            break;
        default:
            qFatal("unexpected parameter type in %s", m.methodSignature().constData());
        }
    }
    QString result;
    const bool ok = m.invoke(&c, Qt::DirectConnection, Q_RETURN_ARG(QString, result), generic[0], generic[1], generic[2]);
    // Where assertions are compiled out, a failed call leaves result empty, and
    // methodsFillEveryPlaceholder rejects an empty text.
    Q_ASSERT(ok);
    return result;
}

QList<QMetaMethod> messageMethods()
{
    QList<QMetaMethod> out;
    const QMetaObject &mo = Catalogue::staticMetaObject;
    // Starting at methodOffset leaves out what QObject brings along; the type check then drops
    // signals and slots, so only the invokable messages remain.
    for (int i = mo.methodOffset(); i < mo.methodCount(); ++i) {
        if (mo.method(i).methodType() == QMetaMethod::Method)
            out << mo.method(i);
    }
    return out;
}

} // namespace

class TestCatalogue : public QObject
{
    Q_OBJECT

private slots:
    void lookup_data();
    void lookup();
    void unsupportedLocaleError();
    void canonicalCountry_data();
    void canonicalCountry();
    void supportedLocales();
    void classCodes_data();
    void classCodes();
    void tellingRow_data();
    void tellingRow();
    void simplifiedFallsBackToTraditional();
    void traditionalKeepsToTraditionalForms_data();
    void traditionalKeepsToTraditionalForms();
    void textsTheTablesFix_data();
    void textsTheTablesFix();
    void englishGettersExact();
    void methodsFillEveryPlaceholder_data();
    void methodsFillEveryPlaceholder();
    void numbersInAsciiDigits_data();
    void numbersInAsciiDigits();
    void englishMethodSamples();
};

// The language picks the catalogue; for zh the country decides as well, and only an exact SG gives
// Simplified. So zh_CN, zh_Hans and zh_sg all expect Traditional.
void TestCatalogue::lookup_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("script");
    QTest::addColumn<QString>("country");
    QTest::addColumn<QString>("code"); // empty: unsupported
    QTest::addColumn<QByteArray>("className");

    QTest::newRow("zh_SG") << "zh" << "" << "SG" << "zh_SG" << QByteArray("SimplifiedChineseCatalogue");
    QTest::newRow("zh_Hant_SG, script ignored") << "zh" << "Hant" << "SG" << "zh_SG" << QByteArray("SimplifiedChineseCatalogue");
    QTest::newRow("zh") << "zh" << "" << "" << "zh" << QByteArray("TraditionalChineseCatalogue");
    QTest::newRow("zh_TW") << "zh" << "" << "TW" << "zh" << QByteArray("TraditionalChineseCatalogue");
    QTest::newRow("zh_HK") << "zh" << "" << "HK" << "zh" << QByteArray("TraditionalChineseCatalogue");
    QTest::newRow("zh_CN") << "zh" << "" << "CN" << "zh" << QByteArray("TraditionalChineseCatalogue");
    QTest::newRow("zh_Hans without SG") << "zh" << "Hans" << "" << "zh" << QByteArray("TraditionalChineseCatalogue");
    QTest::newRow("zh_sg lower case") << "zh" << "" << "sg" << "zh" << QByteArray("TraditionalChineseCatalogue");
    QTest::newRow("en_US") << "en" << "" << "US" << "en" << QByteArray("EnglishCatalogue");
    QTest::newRow("en_GB") << "en" << "" << "GB" << "en" << QByteArray("EnglishCatalogue");
    QTest::newRow("en_AU") << "en" << "" << "AU" << "en" << QByteArray("EnglishCatalogue");
    QTest::newRow("pt_BR") << "pt" << "" << "BR" << "pt" << QByteArray("PortugueseCatalogue");
    QTest::newRow("pt_PT") << "pt" << "" << "PT" << "pt" << QByteArray("PortugueseCatalogue");
    // The old codes in and jw have to reach the catalogues of id and jv. iw below is an old code
    // too, but he has no catalogue, so it stays unsupported.
    QTest::newRow("in -> id") << "in" << "" << "" << "id" << QByteArray("IndonesianCatalogue");
    QTest::newRow("jw -> jv") << "jw" << "" << "" << "jv" << QByteArray("JavaneseCatalogue");
    QTest::newRow("fil") << "fil" << "" << "" << "fil" << QByteArray("FilipinoCatalogue");
    QTest::newRow("ar first") << "ar" << "" << "EG" << "ar" << QByteArray("ArabicCatalogue");
    QTest::newRow("tl, not canonicalised to fil") << "tl" << "" << "" << "" << QByteArray();
    QTest::newRow("he") << "he" << "" << "" << "" << QByteArray();
    QTest::newRow("iw -> he") << "iw" << "" << "" << "" << QByteArray();
    QTest::newRow("nb") << "nb" << "" << "" << "" << QByteArray();
    QTest::newRow("nl") << "nl" << "" << "" << "" << QByteArray();
    QTest::newRow("EN, case is exact") << "EN" << "" << "" << "" << QByteArray();
    QTest::newRow("empty") << "" << "" << "" << "" << QByteArray();
}

// Asks the same question three ways, by the support check, the direct lookup and the delegate's
// future, so that they cannot drift apart.
void TestCatalogue::lookup()
{
    QFETCH(QString, language);
    QFETCH(QString, script);
    QFETCH(QString, country);
    QFETCH(QString, code);
    QFETCH(QByteArray, className);
    const CatalogueLocale locale{language, script, country};
    const AppLocalizationsDelegate delegate;

    QCOMPARE(delegate.isCatalogueLocaleSupported(locale), !code.isEmpty());
    auto future = delegate.loadCatalogue(locale);
    // Loading must be done on return: this program has no application object whose event loop
    // could finish it later.
    QVERIFY(future.isFinished());
    if (code.isEmpty()) {
        QVERIFY_THROWS_EXCEPTION(UnsupportedLocaleError, catalogueForLocale(locale));
        // The future carries the same error and throws it when the result is asked for, not when
        // loading starts.
        QVERIFY_THROWS_EXCEPTION(UnsupportedLocaleError, future.result());
        return;
    }
    const auto catalogue = catalogueForLocale(locale);
    QCOMPARE(catalogue->localeCode(), code);
    // The compiler decorates type names, GCC for instance giving 26SimplifiedChineseCatalogue, so
    // only the end is compared.
    QVERIFY2(QByteArray(typeid(*catalogue).name()).endsWith(className), typeid(*catalogue).name());
    QCOMPARE(future.result()->localeCode(), code);
}

void TestCatalogue::unsupportedLocaleError()
{
    try {
        catalogueForLocale(CatalogueLocale{"nl", "", "BE"});
        QFAIL("no error for nl_BE");
    } catch (const UnsupportedLocaleError &e) {
        // The locale is named as language and country joined by an underscore, with the empty
        // script left out. Only the start and one later phrase are fixed; the wording between them
        // is free.
        QVERIFY2(e.message().startsWith(
                     "AppLocalizations.delegate failed to load unsupported locale \"nl_BE\". "
                     "This is likely an issue with the localizations generation tool. "),
                 qPrintable(e.message()));
        QVERIFY(e.message().contains("reproducible sample app"));
    }
}

// Withdrawn country codes give their successors, BU giving MM. The match is exact in case, so bu
// comes back as it went in.
void TestCatalogue::canonicalCountry_data()
{
    QTest::addColumn<QString>("country");
    QTest::addColumn<QString>("canonical");
    QTest::newRow("BU") << "BU" << "MM";
    QTest::newRow("DD") << "DD" << "DE";
    QTest::newRow("FX") << "FX" << "FR";
    QTest::newRow("TP") << "TP" << "TL";
    QTest::newRow("YD") << "YD" << "YE";
    QTest::newRow("ZR") << "ZR" << "CD";
    QTest::newRow("bu stays") << "bu" << "bu";
    QTest::newRow("SG stays") << "SG" << "SG";
    QTest::newRow("none") << "" << "";
}

void TestCatalogue::canonicalCountry()
{
    QFETCH(QString, country);
    QFETCH(QString, canonical);
    // The inner parentheses keep the commas of the braces from splitting the macro's arguments.
    QCOMPARE((CatalogueLocale{"zh", "", country}.canonicalCountry()), canonical);
}

void TestCatalogue::supportedLocales()
{
    QStringList codes;
    for (const CatalogueLocale &l : AppLocalizationsDelegate::supportedLocales()) {
        QVERIFY(AppLocalizationsDelegate().isCatalogueLocaleSupported(l));
        codes << catalogueForLocale(l)->localeCode();
    }
    // This compares order as well as content, so a locale added to the delegate's list needs its
    // code at the same place in kCodes.
    QCOMPARE(codes, kCodes);
}

void TestCatalogue::classCodes_data()
{
    using Make = std::function<std::unique_ptr<AppLocalizations>()>;
    // The column holds a factory because test data has to be copyable and a unique_ptr is not;
    // each row makes its own object when it runs.
    QTest::addColumn<Make>("make");
    QTest::addColumn<QString>("code");
#define ROW(cls, code) QTest::newRow(#cls) << Make([] { return std::unique_ptr<AppLocalizations>(new cls); }) << QString(code)
    ROW(ArabicCatalogue, "ar"); ROW(BengaliCatalogue, "bn"); ROW(GermanCatalogue, "de");
    ROW(EnglishCatalogue, "en"); ROW(SpanishCatalogue, "es"); ROW(PersianCatalogue, "fa");
    ROW(FilipinoCatalogue, "fil"); ROW(FrenchCatalogue, "fr"); ROW(HindiCatalogue, "hi");
    ROW(IndonesianCatalogue, "id"); ROW(ItalianCatalogue, "it"); ROW(JapaneseCatalogue, "ja");
    ROW(JavaneseCatalogue, "jv"); ROW(KhmerCatalogue, "km"); ROW(KoreanCatalogue, "ko");
    ROW(MalayCatalogue, "ms"); ROW(BurmeseCatalogue, "my"); ROW(PortugueseCatalogue, "pt");
    ROW(RussianCatalogue, "ru"); ROW(TamilCatalogue, "ta"); ROW(TeluguCatalogue, "te");
    ROW(ThaiCatalogue, "th"); ROW(TurkishCatalogue, "tr"); ROW(UrduCatalogue, "ur");
    ROW(VietnameseCatalogue, "vi"); ROW(SimplifiedChineseCatalogue, "zh_SG"); ROW(TraditionalChineseCatalogue, "zh");
#undef ROW
}

void TestCatalogue::classCodes()
{
    using Make = std::function<std::unique_ptr<AppLocalizations>()>;
    QFETCH(Make, make);
    QFETCH(QString, code);
    const auto catalogue = make();
    QCOMPARE(catalogue->localeCode(), code);
    // The lookup by the class's own code gives the same class back.
    const auto looked = forCode(code);
    // The types are compared, not only the codes: a class that reported a neighbour's code would
    // get the neighbour's class back here.
    QCOMPARE(QByteArray(typeid(*looked).name()), QByteArray(typeid(*catalogue).name()));
}

void TestCatalogue::tellingRow_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("text");
    const QStringList texts = {
        "أدخل رمز التحقق", "যাচাইকরণ কোড লিখুন", "Verifizierungscode eingeben", "Enter verification code",
        "Ingresa el código de verificación", "کد تایید را وارد کنید", "Ilagay ang verification code",
        "Entrez le code de vérification", "सत्यापन कोड दर्ज करें", "Masukkan kode verifikasi",
        "Inserisci il codice di verifica", "認証コードを入力", "Lebokake kode verifikasi",
        "បញ្ចូលលេខកូដផ្ទៀងផ្ទាត់", "인증 코드 입력", "Masukkan kod pengesahan", "အတည်ပြုကုဒ်ထည့်ပါ",
        "Insira o código de verificação", "Введите код подтверждения", "சரிபார்ப்புக் குறியீட்டை உள்ளிடவும்",
        "ధృవీకరణ కోడ్ నమోదు చేయండి", "กรอกรหัสยืนยัน", "Doğrulama kodunu girin", "تصدیقی کوڈ درج کریں",
        "Nhập mã xác minh", "输入验证码", "輸入驗證碼"};
    // Texts and codes are paired by position, so a new locale needs its text at the same index. No
    // two texts are alike, which makes this one message enough to tell which table a code reached.
    for (int i = 0; i < kCodes.size(); ++i)
        QTest::newRow(qPrintable(kCodes[i])) << kCodes[i] << texts[i];
}

void TestCatalogue::tellingRow()
{
    QFETCH(QString, code);
    QFETCH(QString, text);
    QCOMPARE(forCode(code)->enterVerificationCode(), text);
}

void TestCatalogue::simplifiedFallsBackToTraditional()
{
    const SimplifiedChineseCatalogue simplified;
    const TraditionalChineseCatalogue traditional;
    // The Simplified data leaves this one out on purpose.
    QVERIFY(!readObject(dataPath("locales/zh_SG/support.json")).contains("ticketStatusOpen"));
    // The literal shows what the text has to be; the comparison below alone would also hold if
    // both classes were wrong in the same way.
    QCOMPARE(simplified.ticketStatusOpen(), QStringLiteral("開啟"));
    QCOMPARE(simplified.ticketStatusOpen(), traditional.ticketStatusOpen());
    // Its own texts win over the Traditional ones, plural forms included.
    QCOMPARE(simplified.enterVerificationCode(), QStringLiteral("输入验证码"));
    // The two results differ in one character, 余 against 餘, which shows that this message is not
    // taken from the Traditional class.
    QCOMPARE(simplified.daysRemaining(3), QStringLiteral("剩余3天"));
    QCOMPARE(traditional.daysRemaining(3), QStringLiteral("剩餘3天"));
}

void TestCatalogue::traditionalKeepsToTraditionalForms_data()
{
    QTest::addColumn<QString>("area");
    for (const QString &area : kAreas)
        QTest::newRow(qPrintable(area)) << area;
}

// The Traditional catalogue (zh) writes none of the common characters whose Simplified form
// differs from the Traditional one; the Simplified catalogue, read the same way, is full of
// them, so the list sees what it must.
void TestCatalogue::traditionalKeepsToTraditionalForms()
{
    QFETCH(QString, area);
    // Only characters that are wrong in Traditional text belong here; one that both scripts share
    // would report correct texts.
    static const QString simplifiedOnly = QStringLiteral(
        "们这说时会认确发务问检访无网络设请输验证码订单购买钱账开关连线应该与为个页录续费实际现数据库错误转进还没过给让帮邮");
    const auto simplifiedIn = [&](const QString &locale) {
        QStringList found;
        // The walk calls itself, so it needs a named std::function. It goes down into nested
        // objects and reports a text under its innermost key.
        const std::function<void(const QString &, const QJsonValue &)> walk = [&](const QString &key, const QJsonValue &v) {
            if (v.isString()) {
                const QString text = v.toString();
                if (std::any_of(text.begin(), text.end(), [&](QChar c) { return simplifiedOnly.contains(c); }))
                    found << key + QStringLiteral(": ") + text;
            } else if (v.isObject()) {
                const QJsonObject o = v.toObject();
                for (auto it = o.begin(); it != o.end(); ++it)
                    walk(key, it.value());
            }
        };
        const QJsonObject texts = readObject(dataPath("locales/" + locale + "/" + area + ".json"));
        for (auto it = texts.begin(); it != texts.end(); ++it)
            walk(it.key(), it.value());
        return found;
    };
    const QStringList traditional = simplifiedIn(QStringLiteral("zh"));
    QVERIFY2(traditional.isEmpty(), qPrintable(traditional.join(QLatin1Char('\n'))));
    // The control for the list: the same reading must find Simplified characters in Simplified
    // text. It runs for one area only, which is enough to show that the method works.
    if (area == QLatin1String("support"))
        QVERIFY(!simplifiedIn(QStringLiteral("zh_SG")).isEmpty());
}

// What the message tables' notes fix for the other locales: texts shared by every
// locale, messages only some locales translate, and pairs that differ in one locale.
void TestCatalogue::textsTheTablesFix_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("key");
    // "=text", "*part" (contains), "~key" (same as key), "!key" (differs from key)
    QTest::addColumn<QString>("rule");

    const auto add = [](const QString &code, const QString &key, const QString &rule) {
        QTest::addRow("%s %s", qPrintable(code), qPrintable(key)) << code << key << rule;
    };
    // These keep the English text in every other locale; a key that gets its first translation
    // moves to onlySome with that locale's code.
    const QStringList sameEverywhere = {
        "abaRoutingHint", "branchCodeHint", "clabe", "clabeHint", "downlineLevelD1", "downlineLevelD2",
        "downlineLevelD3", "enterAbaRoutingAndUsAccount", "enterBankBranchAccountDefaultCurrent",
        "enterBankBranchAndAccountBdt", "enterBankBranchAndAccountVnd", "enterBankCodeAndAccountIdr",
        "enterBankCodeAndAccountPhp", "enterBankCodeAndAccountSgd", "enterBankCodeAndAccountThb",
        "enterIfscAndAccount", "enterInstitutionTransitAndAccount", "enterNewZealandAccountNumber",
        "enterPakistaniIban", "enterSepaIban", "enterSwiftCodeAndAccount", "enterTurkishIban", "enterUaeIban",
        "enterUkSortCodeAndAccount", "enterYour18DigitClabe", "iban", "ibanHint", "ifsc", "ifscHint",
        "institutionNumberHint", "sortCodeHint", "swiftCode", "swiftCodeHint", "transitNumberHint"};
    // key -> the locales that translate it; every other locale shows the English text.
    const QList<std::pair<QString, QStringList>> onlySome = {
        {"bonusLabel", {"zh_SG", "zh"}}, {"blockingResistantReferralShortLink", {"zh_SG", "zh"}},
        {"linkCopied", {"zh_SG", "zh"}}, {"permanentOfficialWebsiteLink", {"zh_SG", "zh"}},
        {"sameReferralLinkSpareDomain", {"zh_SG", "zh"}}, {"yourReferralLink", {"zh_SG", "zh"}},
        {"abaRouting", {"ja", "ko", "zh_SG", "zh"}},
        {"institutionNumber", {"es", "fr", "ja", "zh_SG", "zh"}},
        {"transitNumber", {"es", "fr", "ja", "zh_SG", "zh"}},
        {"sortCode", {"de", "es", "fr", "it", "ja", "ko", "pt", "ru", "zh_SG", "zh"}},
    };
    for (const QString &code : kCodes) {
        // English is the reference: against itself ~en would hold without testing anything, and
        // !en could not hold.
        if (code == u"en")
            continue;
        for (const QString &key : sameEverywhere)
            add(code, key, "~en");
        // A locale outside the list has to show the English text exactly, so a translation that
        // appears without being listed fails as well. For abaRouting, ja gets !en and de gets ~en.
        for (const auto &[key, locales] : onlySome)
            add(code, key, locales.contains(code) ? "!en" : "~en");
        add(code, "messageContent", code == u"vi" || code.startsWith("zh") ? "!message" : "~message");
        // nameLabel2 and nameLabel are separate keys with one text, except in tr; system2 and
        // postcode below are paired in the same way, with their own exceptions.
        add(code, "nameLabel2", code == u"tr" ? "!nameLabel" : "~nameLabel");
        add(code, "system2", code == u"ta" ? "!system" : "~system");
        const bool ownPostcode = QStringList{"bn", "hi", "it", "pt", "te", "ur", "vi"}.contains(code);
        add(code, "postcode", ownPostcode ? "!postalCode" : "~postalCode");
        const bool ownScript = QStringList{"ar", "ja", "ko", "ru", "zh_SG", "zh"}.contains(code);
        // A locale either has its own form of the name, which is only required to differ from
        // English here, or must show the Latin one letter for letter.
        add(code, "appName", ownScript ? "!en" : "=Vantorel");
        const bool chinese = code.startsWith("zh");
        add(code, "alipay", chinese ? "!en" : "~en");
        add(code, "weChatPay", chinese ? "!en" : "~en");
        add(code, "announcementsAndServiceUpdates", "*Vantorel");
    }
    for (const char *code : {"de", "fr"})
        add(code, "version", "~en");
    for (const char *key : {"productId", "branchCode", "conversionFee", "processingFee"})
        add("fil", key, "~en");
    add("vi", "messageContent", "=Nội dung");
    add("zh_SG", "messageContent", "=消息内容");
    add("zh", "messageContent", "=訊息內容");
    add("zh", "ticketStatusOpen", "=開啟");
    add("zh", "appName", "=萬拓爾");
    add("zh_SG", "appName", "=万拓尔");
    // The two Chinese catalogues are compared with each other: alipay must differ between them,
    // weChatPay must be the same.
    add("zh_SG", "alipay", "!zh:alipay");
    add("zh_SG", "weChatPay", "~zh:weChatPay");
}

void TestCatalogue::textsTheTablesFix()
{
    QFETCH(QString, code);
    QFETCH(QString, key);
    QFETCH(QString, rule);
    Catalogue own(forCode(code));
    const auto textOf = [&](const QString &ref) {
        // "en" is the English text of the key, "zh:key" another locale's, else a key here.
        if (ref == u"en")
            return Catalogue(forCode("en")).property(key.toLatin1()).toString();
        if (ref.contains(u':'))
            return Catalogue(forCode(ref.section(u':', 0, 0))).property(ref.section(u':', 1).toLatin1()).toString();
        return own.property(ref.toLatin1()).toString();
    };
    const QString text = own.property(key.toLatin1()).toString();
    // An unknown property reads as an empty text. Without this check a misspelt key could satisfy
    // a ! rule, since an empty text differs from any real one.
    QVERIFY(!text.isEmpty());
    const bool literal = rule.startsWith(u'=') || rule.startsWith(u'*');
    const QString other = literal ? rule.mid(1) : textOf(rule.mid(1));
    // = and ~ both end in equality and differ only in where other comes from. So ~nameLabel
    // compares with this locale's nameLabel, !zh:alipay asks for a difference from zh's alipay,
    // and *Vantorel looks for the name inside the text.
    const bool pass = rule.startsWith(u'!') ? text != other : rule.startsWith(u'*') ? text.contains(other) : text == other;
    QVERIFY2(pass, qPrintable(QStringLiteral("\"%1\" against \"%2\"").arg(text, other)));
}

void TestCatalogue::englishGettersExact()
{
    Catalogue english(std::make_unique<EnglishCatalogue>());
    int checked = 0;
    for (const QString &area : kAreas) {
        const QJsonObject texts = readObject(dataPath("locales/en/" + area + ".json"));
        QVERIFY2(!texts.isEmpty(), qPrintable(area));
        for (auto it = texts.begin(); it != texts.end(); ++it) {
            const QVariant v = english.property(it.key().toLatin1().constData());
            if (!v.isValid())
                continue; // a method; see methodsFillEveryPlaceholder
            QCOMPARE(v.toString(), it.value().toString());
            ++checked;
        }
    }
    // Texts without a property are skipped above, so this lower bound keeps the test from passing
    // when nearly all of them are.
    QVERIFY(checked > 500);
    QCOMPARE(english.property("commissionClearingExplanation").toString().count(u'\n'), 7);
    QVERIFY(english.property("connectionFailedUnknownError").toString().endsWith(": "));
}

void TestCatalogue::methodsFillEveryPlaceholder_data()
{
    QTest::addColumn<QString>("code");
    for (const QString &code : kCodes)
        QTest::newRow(qPrintable(code)) << code;
}

void TestCatalogue::methodsFillEveryPlaceholder()
{
    QFETCH(QString, code);
    Catalogue catalogue(forCode(code));
    QJsonObject english;
    for (const QString &area : kAreas) {
        const QJsonObject o = readObject(dataPath("locales/en/" + area + ".json"));
        for (auto it = o.begin(); it != o.end(); ++it)
            english.insert(it.key(), it.value());
    }
    for (const QMetaMethod &m : messageMethods()) {
        const QString key = QString::fromLatin1(m.name());
        QMap<QString, QString> args;
        const QString text = invoke(catalogue, m, &args);
        QVERIFY2(!text.isEmpty(), qPrintable(key));
        // The arguments passed in hold neither an opening brace nor character 1, so either one
        // found here was left over in the catalogue's own text.
        QVERIFY2(!text.contains(QChar(1)) && !text.contains(u'{'), qPrintable(key + ": " + text));
        if (!english.contains(key))
            continue; // plural: its forms may leave the number out
        // Every argument must show in every locale, so a translation that drops or misspells a
        // placeholder fails here.
        for (auto a = args.cbegin(); a != args.cend(); ++a)
            QVERIFY2(text.contains(a.value()), qPrintable(key + ": " + text));
        if (code == u"en") {
            QString expected = english.value(key).toString();
            // For English the whole text is rebuilt from the JSON: with a number parameter called
            // seconds, {seconds} would become 4242. This holds only while the C++ parameters are
            // named as the placeholders are.
            for (auto a = args.cbegin(); a != args.cend(); ++a)
                expected.replace(u'{' + a.key() + u'}', a.value());
            QCOMPARE(text, expected);
        }
    }
}

void TestCatalogue::numbersInAsciiDigits_data()
{
    QTest::addColumn<QString>("code");
    // These languages have digits of their own, which number formatting by locale could bring in.
    for (const char *code : {"ar", "fa", "ur", "bn", "hi", "my", "km", "th"})
        QTest::newRow(code) << QString::fromLatin1(code);
}

void TestCatalogue::numbersInAsciiDigits()
{
    QFETCH(QString, code);
    const auto c = forCode(code);
    for (const QString &text : {c->logEntriesCount(3), c->daysAgoShort(37), c->monthlyUsageLimitValue(12, 500),
                                c->serversAvailable(3), c->daysRemaining(40)}) {
        // Without the Unicode option \d matches only 0 to 9, so an ASCII digit must be there; the
        // loop then refuses digits of other scripts, such as U+0663.
        QVERIFY2(text.contains(QRegularExpression("\\d")), qPrintable(text));
        for (QChar ch : text)
            QVERIFY2(!(ch.isDigit() && ch.unicode() > 0x7f), qPrintable(text));
    }
    QVERIFY(c->logEntriesCount(3).contains(u'3'));
    QVERIFY(c->monthlyUsageLimitValue(12, 500).contains("12") && c->monthlyUsageLimitValue(12, 500).contains("500"));
}

void TestCatalogue::englishMethodSamples()
{
    const EnglishCatalogue en;
    QCOMPARE(en.monthlyUsageLimitValue(3, 100), QStringLiteral("Monthly Usage Limit: 3G/100G"));
    QCOMPARE(en.promoCodeApplied("AB12CD34", 15), QStringLiteral("Applied AB12CD34 (15% off)"));
    QCOMPARE(en.useMyReferralCodeDownloadOrWebsite("K9", "https://s.example/d", "https://example.com"),
             QStringLiteral("Use my referral code K9: download directly from https://s.example/d or check official website https://example.com"));
    // Seven digits without a separator: the number is written plainly, with no grouping as in
    // 1,234,567.
    QCOMPARE(en.pleaseWaitSeconds(1234567), QStringLiteral("Please Wait... 1234567s"));
    QCOMPARE(en.daysValue(-2), QStringLiteral("-2"));
    // A text argument goes in unchanged, braces and all.
    QCOMPARE(en.aboutName("{name}"), QStringLiteral("About {name}"));
    QCOMPARE(en.appName(), QStringLiteral("Vantorel"));
}

// No application object is created, so the catalogues and the delegate must work without one.
QTEST_APPLESS_MAIN(TestCatalogue)
#include "tst_catalogue.moc"

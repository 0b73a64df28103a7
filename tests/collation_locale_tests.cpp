// The sort follows the collation locale that the environment names, spelled any way the C library
// accepts: every Latin-script Serbian, Croatian or Bosnian name sorts c, č, ć, d, dž, đ … z, ž, and
// the variables take precedence as the C library gives it (LC_ALL, LC_COLLATE, LANG).
//
// Each row runs this program again as a child with only that environment, since a program reads its
// locale as it starts; the child prints the order of the words.
#include "core/collation.h"
#include "format/cp1250.h"

#include <QCoreApplication>
#include <QProcess>
#include <QTest>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace {

const char* const kChildFlag = "--print-order";

const QString kWords = QString::fromUtf8("žaba zec đak dan džep dz ćup čaj cvet Čaša Dzak");
const QString kLatinOrder = QString::fromUtf8("cvet čaj Čaša ćup dan dz Dzak džep đak zec žaba");
// The root order of the languages that do not give these letters places of their own.
const QString kRootOrder = QString::fromUtf8("čaj Čaša ćup cvet đak dan dz Dzak džep žaba zec");

// In the child: the words in the order the collator gives, once as the list's sort makes it and
// once by comparing pairs, which must agree.
int PrintOrder() {
    const TextCollator collator;
    const QStringList words = kWords.split(u' ');
    std::vector<std::string> bytes;
    for (const QString& w : words)
        bytes.push_back(*toCp1250(w));
    const std::vector<std::string_view> views(bytes.begin(), bytes.end());
    QStringList byOrder;
    for (int i : collator.order(views))
        byOrder << words[i];
    QStringList byCompare = words;
    std::stable_sort(byCompare.begin(), byCompare.end(), [&](const QString& a, const QString& b) {
        return collator.compare(a, b) < 0;
    });
    std::printf("%s\n%s\n", byOrder.join(u' ').toUtf8().constData(),
                byCompare.join(u' ').toUtf8().constData());
    return 0;
}

class CollationLocaleTests : public QObject {
    Q_OBJECT

private slots:
    void sortFollowsTheEnvironment_data();
    void sortFollowsTheEnvironment();
    void posixNamesKeepTheirScript_data();
    void posixNamesKeepTheirScript();
};

void CollationLocaleTests::sortFollowsTheEnvironment_data() {
    QTest::addColumn<QString>("lcAll");
    QTest::addColumn<QString>("lcCollate");
    QTest::addColumn<QString>("lang");
    QTest::addColumn<QString>("expected");

    for (const char* lang : {"sr_RS.UTF-8@latin", "sr_RS@latin", "sr_RS.utf8@latin", "sr_ME.UTF-8",
                             "sr_ME", "hr_HR.UTF-8", "hr_HR", "bs_BA.UTF-8", "bs_BA"})
        QTest::newRow(lang) << QString() << QString() << QString::fromLatin1(lang) << kLatinOrder;
    QTest::newRow("LC_COLLATE over LANG") << QString() << QStringLiteral("sr_RS.UTF-8@latin")
                                          << QStringLiteral("en_US.UTF-8") << kLatinOrder;
    QTest::newRow("LC_ALL over both")
        << QStringLiteral("sr_ME.UTF-8") << QStringLiteral("en_US.UTF-8")
        << QStringLiteral("en_US.UTF-8") << kLatinOrder;
    QTest::newRow("English") << QString() << QString() << QStringLiteral("en_US.UTF-8")
                             << kRootOrder;
    QTest::newRow("LC_ALL English over Serbian Latin")
        << QStringLiteral("en_US.UTF-8") << QString() << QStringLiteral("sr_RS.UTF-8@latin")
        << kRootOrder;
}

void CollationLocaleTests::sortFollowsTheEnvironment() {
    QFETCH(QString, lcAll);
    QFETCH(QString, lcCollate);
    QFETCH(QString, lang);
    QFETCH(QString, expected);

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"LC_ALL", "LC_COLLATE", "LANG", "LANGUAGE", "LC_MESSAGES"})
        env.remove(QString::fromLatin1(name));
    if (!lcAll.isEmpty())
        env.insert(QStringLiteral("LC_ALL"), lcAll);
    if (!lcCollate.isEmpty())
        env.insert(QStringLiteral("LC_COLLATE"), lcCollate);
    env.insert(QStringLiteral("LANG"), lang);

    QProcess child;
    child.setProcessEnvironment(env);
    child.start(QCoreApplication::applicationFilePath(), {QString::fromLatin1(kChildFlag)});
    QVERIFY(child.waitForFinished(60000));
    QCOMPARE(child.exitCode(), 0);
    const QStringList lines =
        QString::fromUtf8(child.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 2);
    QCOMPARE(lines[0], expected);
    QCOMPARE(lines[1], expected);
}

void CollationLocaleTests::posixNamesKeepTheirScript_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("language");
    QTest::addColumn<int>("script");
    QTest::addColumn<int>("territory");

    QTest::newRow("sr_RS.UTF-8@latin") << "sr_RS.UTF-8@latin" << int(QLocale::Serbian)
                                       << int(QLocale::LatinScript) << int(QLocale::Serbia);
    QTest::newRow("sr_RS@latin") << "sr_RS@latin" << int(QLocale::Serbian)
                                 << int(QLocale::LatinScript) << int(QLocale::Serbia);
    QTest::newRow("sr_RS@cyrillic") << "sr_RS@cyrillic" << int(QLocale::Serbian)
                                    << int(QLocale::CyrillicScript) << int(QLocale::Serbia);
    QTest::newRow("sr_RS.UTF-8") << "sr_RS.UTF-8" << int(QLocale::Serbian)
                                 << int(QLocale::CyrillicScript) << int(QLocale::Serbia);
    QTest::newRow("sr_ME.UTF-8") << "sr_ME.UTF-8" << int(QLocale::Serbian)
                                 << int(QLocale::LatinScript) << int(QLocale::Montenegro);
    QTest::newRow("de_DE.UTF-8@euro") << "de_DE.UTF-8@euro" << int(QLocale::German)
                                      << int(QLocale::LatinScript) << int(QLocale::Germany);
    QTest::newRow("C.UTF-8") << "C.UTF-8" << int(QLocale::C) << int(QLocale::AnyScript)
                             << int(QLocale::AnyTerritory);
}

void CollationLocaleTests::posixNamesKeepTheirScript() {
    QFETCH(QString, name);
    QFETCH(int, language);
    QFETCH(int, script);
    QFETCH(int, territory);
    const QLocale locale = localeFromPosixName(name.toLatin1());
    QCOMPARE(int(locale.language()), language);
    QCOMPARE(int(locale.script()), script);
    QCOMPARE(int(locale.territory()), territory);
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc > 1 && qstrcmp(argv[1], kChildFlag) == 0)
        return PrintOrder();
    CollationLocaleTests tests;
    return QTest::qExec(&tests, argc, argv);
}

#include "collation_locale_tests.moc"

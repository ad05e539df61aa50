/*
 * Checks that the regional settings derived from a QLocale, or from the process environment, make
 * the vek formatting functions print numbers, dates and times the way that locale does. Named
 * locales run from a data table, while the environment case takes its expected total from a
 * variable. Results come back as Windows-1252 bytes and are turned into QString before the
 * comparison.
 */
#include "platform/core/text/DateTimeConversions.h"
#include "platform/core/text/NumberConversions.h"
#include "platform/qt/text/QtText.h"
#include "platform/qt/text/SystemRegionalSettings.h"

#include <QLocale>
#include <QTest>

class tst_SystemRegionalSettings : public QObject
{
    Q_OBJECT

private slots:
    void fromLocale_data();
    void fromLocale();
    void patternConversion_data();
    void patternConversion();
    void systemLocaleFromEnvironment();
};

void tst_SystemRegionalSettings::fromLocale_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("total");
    QTest::addColumn<QString>("date");
    QTest::addColumn<QString>("dateTime");

    QTest::newRow("Brazil") << QStringLiteral("pt_BR") << QStringLiteral("1.500,50")
                            << QStringLiteral("22/12/2026") << QStringLiteral("22/12/2026 14:05:09");
    QTest::newRow("UnitedStates") << QStringLiteral("en_US") << QStringLiteral("1,500.50")
                                  << QStringLiteral("12/22/2026")
                                  << QStringLiteral("12/22/2026 2:05:09 PM");
}

void tst_SystemRegionalSettings::fromLocale()
{
    QFETCH(QString, locale);
    QFETCH(QString, total);
    QFETCH(QString, date);
    QFETCH(QString, dateTime);

    const vek::RegionalSettings settings = vek::qt::regionalSettingsOf(QLocale(locale));
    // The day and the time of day are separate doubles that are added, so one date value serves
    // both the date and the date-time check.
    const double day = vek::encodeDate(2026, 12, 22);
    // The comma and point in the pattern are placeholders; the settings supply the real
    // characters, so 1500.5 gives 1.500,50 for pt_BR.
    QCOMPARE(vek::qt::fromCp1252(vek::formatFloat("##,##0.00", 1500.5, settings)), total);
    QCOMPARE(vek::qt::fromCp1252(vek::dateToStr(day, settings)), date);
    const QString shown = vek::qt::fromCp1252(
        vek::dateTimeToStr(day + vek::encodeTime(14, 5, 9, 0), settings));
    QCOMPARE(shown, dateTime);
}

void tst_SystemRegionalSettings::patternConversion_data()
{
    QTest::addColumn<QString>("qt");
    QTest::addColumn<QString>("platform");

    QTest::newRow("Date") << QStringLiteral("dd/MM/yyyy") << QStringLiteral("dd/MM/yyyy");
    // Minutes become nn, and the time zone marker t is dropped together with the blank before it.
    QTest::newRow("TwentyFourHours") << QStringLiteral("HH:mm:ss t") << QStringLiteral("hh:nn:ss");
    QTest::newRow("TwelveHours") << QStringLiteral("h:mm:ss AP") << QStringLiteral("h:nn:ss AMPM");
    // Literal text changes from single to double quotes, and the month pattern MMMM stays as it
    // is.
    QTest::newRow("Quoted") << QStringLiteral("d 'de' MMMM") << QStringLiteral("d \"de\" MMMM");
}

void tst_SystemRegionalSettings::patternConversion()
{
    QFETCH(QString, qt);
    QFETCH(QString, platform);
    QCOMPARE(vek::qt::fromCp1252(vek::qt::qtPatternToPlatform(qt)), platform);
}

// ctest runs this program a second time with LC_ALL=pt_BR.UTF-8 and VEK_EXPECT_TOTAL set.
void tst_SystemRegionalSettings::systemLocaleFromEnvironment()
{
    const QString expected = qEnvironmentVariable("VEK_EXPECT_TOTAL");
    // QSKIP leaves the function, so a run without the variable compares nothing.
    if (expected.isEmpty())
        QSKIP("run without a locale in the environment");
    const vek::RegionalSettings settings = vek::qt::systemRegionalSettings();
    QCOMPARE(vek::qt::fromCp1252(vek::formatFloat("##,##0.00", 1500.5, settings)), expected);
    QCOMPARE(vek::qt::fromCp1252(vek::dateToStr(vek::encodeDate(2026, 12, 22), settings)),
             QStringLiteral("22/12/2026"));
}

// A QCoreApplication is enough here because no widget is created.
QTEST_GUILESS_MAIN(tst_SystemRegionalSettings)
#include "tst_SystemRegionalSettings.moc"

/*
 * Checks that text widths in millimetres, as the measurer gives them, equal the width Qt reports
 * when it lays out the whole text at once. One half tests the decision whether a font's layout
 * works purely pair by pair, first on small handmade tables and then on the font that really
 * stands in for Arial. The other half measures chosen and generated Windows-1252 texts in several
 * fonts through both paths and compares the two doubles with ==, so a difference in the last bit
 * fails. The helpers build the fonts, the tables, the expected width and the failure text.
 */
#include "platform/core/report/ReportFont.h"
#include "platform/core/text/Cp1252.h"
#include "platform/qt/text/PairwiseLayout.h"
#include "platform/qt/text/QtText.h"
#include "platform/qt/text/QtTextMeasurer.h"

#include <QFont>
#include <QFontMetricsF>
#include <QRawFont>
#include <QTest>

#include <random>
#include <string>
#include <vector>

// Lets std::string be a column type of the test data, so that code page bytes reach the measurer
// without a detour through QString.
Q_DECLARE_METATYPE(std::string)

namespace {

vek::ReportFont reportFont(const char* family, double pointSize, bool bold, bool underline)
{
    vek::ReportFont font;
    font.family = family;
    font.pointSize = pointSize;
    font.bold = bold;
    font.underline = underline;
    return font;
}

/// The fonts of the deliveries report, and one whose layout has ligatures and marks.
std::vector<vek::ReportFont> fonts()
{
    return {reportFont("Arial", 8, false, false), reportFont("Arial", 9, true, true),
            reportFont("Arial", 12, true, false), reportFont("DejaVu Sans", 10, false, false)};
}

/// What Qt gives for the whole text laid out at once, at the measurer's reference size.
double wholeLayoutWidth(std::string_view text, const vek::ReportFont& font)
{
    // The pixel size replaces the font's own size, so the point size enters the result just once,
    // in the scaling below.
    QFont qtFont = vek::qt::qtFontOf(font);
    qtFont.setPixelSize(1000);
    // An advance of 5000 pixels at 12 points is 5 × 12 = 60 points, or about 21.17 mm. The order
    // of the operations matters: the tests compare exactly, and regrouping the factors can change
    // the last bit.
    return QFontMetricsF(qtFont).horizontalAdvance(vek::qt::fromCp1252(text)) / 1000 *
           font.pointSize * (25.4 / 72.0);
}

QString describe(std::string_view text, const vek::ReportFont& font, double measured,
                 double expected)
{
    // 17 significant digits tell any two different doubles apart; with fewer, a failing pair could
    // print as equal numbers.
    return QStringLiteral("'%1' in %2 %3: %4 mm, whole layout %5 mm")
        .arg(vek::qt::fromCp1252(text), vek::qt::fromCp1252(font.family))
        .arg(font.pointSize)
        .arg(measured, 0, 'g', 17)
        .arg(expected, 0, 'g', 17);
}

// Takes ints so that values above 127 can be listed without a narrowing error; each must fit in
// one byte.
QByteArray bytes(std::initializer_list<int> values)
{
    QByteArray result;
    for (const int value : values)
        result.append(static_cast<char>(value));
    return result;
}

/// A layout table header (version 1.0, script list, feature list at 10, lookup list at 12),
/// then feature count, then lookup list: one lookup of type, flags, one subtable at 8 whose
/// second value format is secondFormat.
QByteArray layoutTable(int features, int type, int flags, int secondFormat)
{
    // The parts take 12, 4, 8 and 8 bytes, 32 in all, with big-endian 16-bit numbers. Offsets
    // count from the start of their own part: the lookup lies at 12 + 4 = 16 and its subtable at
    // 16 + 8 = 24. Features, type and second format fill just a low byte, so they must stay below
    // 256.
    QByteArray table = bytes({0, 1, 0, 0, 0, 0, 0, 10, 0, 12, 0, features});
    table += bytes({0, 1, 0, 4});                           // one lookup, 4 bytes on
    table += bytes({0, type, flags >> 8, flags & 0xFF, 0, 1, 0, 8}); // the lookup
    table += bytes({0, 1, 0, 0, 0, 4, 0, secondFormat});    // its subtable
    return table;
}

} // namespace

class tst_QtTextMeasurer : public QObject
{
    Q_OBJECT

private slots:
    void pairwiseLayoutTables_data();
    void pairwiseLayoutTables();
    void reportFontsArePairwise();
    void widthsMatchWholeLayout_data();
    void widthsMatchWholeLayout();
    void generatedTextsMatchWholeLayout();
};

void tst_QtTextMeasurer::pairwiseLayoutTables_data()
{
    QTest::addColumn<QByteArray>("gsub");
    QTest::addColumn<QByteArray>("gpos");
    QTest::addColumn<bool>("kern");
    QTest::addColumn<bool>("apple");
    QTest::addColumn<bool>("pairwise");

    // It still holds a lookup, but with a feature count of 0 nothing applies it, so it counts as
    // having no substitution.
    const QByteArray noSubstitution = layoutTable(0, 1, 0, 0);
    const QByteArray pairs = layoutTable(0, 2, 0, 0);
    QTest::newRow("PairAdjustments") << noSubstitution << pairs << false << false << true;
    QTest::newRow("PairsBesideOldKernTable") << QByteArray() << pairs << true << false << true;
    QTest::newRow("NoLayoutTables") << QByteArray() << QByteArray() << false << false << true;
    // An old kern table rules the font out when it stands alone, but not beside positioning pairs,
    // as the row before last shows.
    QTest::newRow("OldKernTableOnly") << QByteArray() << QByteArray() << true << false << false;
    QTest::newRow("SubstitutionFeature") << layoutTable(1, 4, 0, 0) << pairs << false << false
                                         << false;
    QTest::newRow("MarkPositioning") << noSubstitution << layoutTable(0, 4, 0, 0) << false
                                     << false << false;
    QTest::newRow("PairsSkippingMarks") << noSubstitution << layoutTable(0, 2, 8, 0) << false
                                        << false << false;
    // Differs from the accepted pairs in the second value format alone: a pair that also changes
    // its second glyph is refused.
    QTest::newRow("PairsMovingSecondGlyph") << noSubstitution << layoutTable(0, 2, 0, 4)
                                            << false << false << false;
    // 18 bytes end right after the lookup's type at 16 and 17, so its flags are missing. A table
    // that breaks off must give false, not a read past its end.
    QTest::newRow("TruncatedPositioning") << noSubstitution << pairs.left(18) << false << false
                                          << false;
    // 11 bytes cut the feature count at 10 and 11 in half.
    QTest::newRow("TruncatedSubstitution") << noSubstitution.left(11) << pairs << false << false
                                           << false;
    QTest::newRow("AppleLayout") << noSubstitution << pairs << false << true << false;
}

void tst_QtTextMeasurer::pairwiseLayoutTables()
{
    QFETCH(QByteArray, gsub);
    QFETCH(QByteArray, gpos);
    QFETCH(bool, kern);
    QFETCH(bool, apple);
    QFETCH(bool, pairwise);

    QCOMPARE(vek::qt::hasPairwiseLayout(gsub, gpos, kern, apple), pairwise);
}

void tst_QtTextMeasurer::reportFontsArePairwise()
{
    // The report's font kerns by pairs and has no ligatures: its texts take the summed path.
    for (const bool bold : {false, true}) {
        QFont font = vek::qt::qtFontOf(reportFont("Arial", 10, bold, false));
        font.setPixelSize(1000);
        const QRawFont raw = QRawFont::fromFont(font);
        // Pins the font that the system substitutes for Arial; on a machine without Liberation
        // Sans this fails before the layout is looked at.
        QCOMPARE(raw.familyName(), QStringLiteral("Liberation Sans"));
        QVERIFY(vek::qt::hasPairwiseLayout(raw));
    }
}

void tst_QtTextMeasurer::widthsMatchWholeLayout_data()
{
    QTest::addColumn<std::string>("text");

    // The explicit std::string is needed: a bare literal would be stored as a QString and not
    // match the column's type.
    QTest::newRow("Name") << std::string("Cliente n\xFAmero 1234");
    QTest::newRow("Title") << std::string("RELAT\xD3RIO DE ENTREGAS");
    QTest::newRow("HeadingWithBlanks") << "Cliente" + std::string(65, ' ');
    QTest::newRow("Total") << std::string("1.234.567,89");
    QTest::newRow("Code") << std::string("01007");
    QTest::newRow("KerningPairs") << std::string("AVATAR WAY Ty. L'Yoyo F.P. \"Av\" To");
    QTest::newRow("Ligatures") << std::string("official waffle fjord");
    QTest::newRow("OneCharacter") << std::string("W");
    // The literals are split because a hex escape swallows every hex digit after it: the E after
    // \xD5 and the a after \xE7 would become part of the number.
    QTest::newRow("Accents") << std::string("DEVOLU\xC7\xD5" "ES Gon\xE7" "alves \xC2\xEA\xF4");
    QTest::newRow("Symbols") << std::string("\x80 \x85 \x89 \x93x\x94 \x96\x97 \x99 \x88\x98");
    QTest::newRow("NoBreakSpace") << std::string("A\xA0V \xA0 T\xA0o");
    QTest::newRow("Tab") << std::string("A\tV");
    QTest::newRow("SoftHyphen") << std::string("Ave\xADnida\xAD");
    QTest::newRow("Undefined") << std::string("A\x81V");
    QTest::newRow("Control") << std::string("A\x01V");
}

void tst_QtTextMeasurer::widthsMatchWholeLayout()
{
    QFETCH(std::string, text);

    // One measurer serves all fonts of a row, so a width kept for bold Arial 9 and wrongly
    // returned for bold Arial 12 would show up as a mismatch.
    const vek::qt::QtTextMeasurer measurer;
    for (const vek::ReportFont& font : fonts()) {
        // Twice: measured first, then from what the first time kept.
        for (int time = 0; time < 2; ++time) {
            const double measured = measurer.textWidth(text, font);
            const double expected = wholeLayoutWidth(text, font);
            QVERIFY2(measured == expected, qPrintable(describe(text, font, measured, expected)));
        }
    }
}

void tst_QtTextMeasurer::generatedTextsMatchWholeLayout()
{
    // Letters that kern, digits, punctuation, accented letters and symbols of the code page.
    const std::string alphabet = "AVWTYLPFJKRafeoyvwrt.,-'\"/:0123456789 \xA0\xC7\xC3\xD5\xE1"
                                 "\xE3\xE7\xE9\xF5\xFA\x80\x85\x88\x91\x92\x93\x94\x96\x98\x9C";
    // The fixed seed repeats the same texts on each run with the same standard library, so a
    // failure can be reproduced.
    std::mt19937 random(2026);
    // Both bounds are inclusive, hence the size minus one.
    std::uniform_int_distribution<std::size_t> letter(0, alphabet.size() - 1);
    std::uniform_int_distribution<int> length(1, 40);
    // Kept across the 150 rounds, so later texts are also measured with what earlier ones left
    // behind; with four fonts that makes 600 comparisons.
    const vek::qt::QtTextMeasurer measurer;
    for (int round = 0; round < 150; ++round) {
        std::string text;
        // The length is drawn once, when the loop starts, and is at least 1, so no text is empty.
        for (int i = length(random); i > 0; --i)
            text += alphabet[letter(random)];
        for (const vek::ReportFont& font : fonts()) {
            const double measured = measurer.textWidth(text, font);
            const double expected = wholeLayoutWidth(text, font);
            QVERIFY2(measured == expected, qPrintable(describe(text, font, measured, expected)));
        }
    }
}

QTEST_MAIN(tst_QtTextMeasurer)
#include "tst_QtTextMeasurer.moc"

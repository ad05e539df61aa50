// The report's pages on Win32 measured and painted through GDI: what a page shows read back
// from an enhanced metafile, the pages laid out with GDI's metrics, the page as PNG, and the
// print job's calls on a device context.

#include "platform/core/base/Zlib.h"
#include "platform/core/report/PreparedReportFile.h"
#include "platform/core/report/ReportPagination.h"
#include "platform/core/text/DateTime.h"
#include "platform/core/text/RegionalSettings.h"
#include "platform/win32/Win32Cp1252.h"
#include "platform/win32/report/GdiFonts.h"
#include "platform/win32/report/GdiReportPainter.h"
#include "platform/win32/report/GdiTextMeasurer.h"
#include "platform/win32/report/Win32QuickRep.h"
#include "platform/win32/report/Win32ReportPrint.h"
#include "report/RelatorioBands.h"
#include "screens/DeliveryTotals.h"
#include "support/DeliveryListCursor.h"
#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <windows.h>

namespace {

using vek::PreparedItem;
using vek::PreparedPage;
using vek::PreparedReport;
using vek::test::Delivery;

std::vector<Delivery> deliveries(int count)
{
    const char* const types[] = {"DN", "CH", "DP", "PR"};
    std::vector<Delivery> rows;
    for (int i = 0; i < count; ++i)
        rows.push_back({100 + i, "CLIENTE " + std::to_string(i), "CIDADE " + std::to_string(i % 7),
                        10.25 + i, types[i % 4], 5000 + i});
    return rows;
}

// The deliveries report over rows, measured with GDI, dated 2 January 2027.
std::unique_ptr<vek::win32::Win32QuickRep> reportOver(const std::vector<Delivery>& rows)
{
    auto report = std::make_unique<vek::win32::Win32QuickRep>();
    report->definition() = vek::relatorioDefinition();
    vek::DeliveryTotalTexts totals;
    totals.dinheiro = "1.111,11";
    totals.cheque = "2.222,22";
    totals.duplicata = "3.333,33";
    totals.promissoria = "4.444,44";
    totals.total = "11.111,10";
    vek::setRelatorioTotals(report->definition(), totals);
    report->setRegionalSettings(vek::RegionalSettings::portugueseBrazil());
    report->setClock([] { return vek::encodeDate(2027, 1, 2); });
    vek::ReportDataLink link;
    link.openCursor = [&rows] { return std::make_unique<vek::test::DeliveryListCursor>(rows); };
    report->setDataLink(std::move(link));
    return report;
}

// One text a metafile's EMR_EXTTEXTOUTW record draws, at its reference point (device pixels).
struct DrawnText
{
    std::wstring text;
    int x = 0;
    int y = 0;
};

int CALLBACK collectText(HDC, HANDLETABLE*, const ENHMETARECORD* record, int, LPARAM context)
{
    if (record->iType == EMR_EXTTEXTOUTW) {
        const auto* drawn = reinterpret_cast<const EMREXTTEXTOUTW*>(record);
        const auto* characters = reinterpret_cast<const wchar_t*>(
            reinterpret_cast<const char*>(record) + drawn->emrtext.offString);
        reinterpret_cast<std::vector<DrawnText>*>(context)->push_back(
            {std::wstring(characters, drawn->emrtext.nChars), drawn->emrtext.ptlReference.x,
             drawn->emrtext.ptlReference.y});
    }
    return 1;
}

// Paints page into an enhanced metafile and reads its texts back; size gets the page's size in
// the metafile's device pixels.
std::vector<DrawnText> textsOf(const PreparedPage& page, SIZE& size)
{
    const RECT frame = {0, 0, static_cast<LONG>(page.width * 100),
                        static_cast<LONG>(page.height * 100)};
    HDC dc = ::CreateEnhMetaFileW(nullptr, nullptr, &frame, nullptr);
    const vek::win32::GdiPagePlacement placement = vek::win32::devicePlacement(dc);
    vek::win32::paintPage(page, dc, placement);
    HENHMETAFILE metafile = ::CloseEnhMetaFile(dc);
    std::vector<DrawnText> texts;
    ::EnumEnhMetaFile(nullptr, metafile, &collectText, &texts, nullptr);
    ::DeleteEnhMetaFile(metafile);
    size.cx = static_cast<LONG>(page.width * placement.pixelsPerMillimetreX);
    size.cy = static_cast<LONG>(page.height * placement.pixelsPerMillimetreY);
    return texts;
}

bool drawn(const std::vector<DrawnText>& texts, const std::wstring& wanted)
{
    return std::any_of(texts.begin(), texts.end(),
                       [&](const DrawnText& text) { return text.text == wanted; });
}

std::wstring wide(const std::string& text)
{
    return vek::win32::wideFromCp1252(text);
}

} // namespace

// A page painted into a metafile draws every line of the list, its code, customer, city, value
// and type, the five totals beside their captions and the date of issue, all inside the paper.
TEST(ReportGdiTest, PaintedPageDrawsEveryLineAndEachTotalInsideThePaper)
{
    const std::vector<Delivery> rows = deliveries(6);
    const PreparedReport report = reportOver(rows)->prepare();
    ASSERT_EQ(report.pages.size(), 1u);
    SIZE size = {};
    const std::vector<DrawnText> texts = textsOf(report.pages[0], size);
    for (const Delivery& row : rows) {
        char code[16];
        std::snprintf(code, sizeof code, "%05lld", static_cast<long long>(row.codigo));
        char value[32];
        std::snprintf(value, sizeof value, "%.2f", row.valor);
        std::string valueText = value;
        std::replace(valueText.begin(), valueText.end(), '.', ',');
        SCOPED_TRACE(row.cliente);
        EXPECT_TRUE(drawn(texts, wide(code)));
        EXPECT_TRUE(drawn(texts, wide(row.cliente)));
        EXPECT_TRUE(drawn(texts, wide(row.cidade)));
        EXPECT_TRUE(drawn(texts, wide(valueText)));
        EXPECT_TRUE(drawn(texts, wide(row.tipo)));
    }
    for (const wchar_t* text :
         {L"RELAT\u00D3RIO DE ENTREGAS", L"T O T A I S", L"DINHEIRO ", L"CHEQUE", L"DUPLICATA",
          L"PROMISS\u00D3RIA", L"SOMA TOTAL", L"1.111,11", L"2.222,22", L"3.333,33", L"4.444,44",
          L"11.111,10", L" DEVOLU\u00C7\u00D5ES ", L"Emitido : 02/01/2027"})
        EXPECT_TRUE(drawn(texts, text)) << std::string(text, text + wcslen(text)).c_str();
    for (const DrawnText& text : texts) {
        EXPECT_GE(text.x, 0);
        EXPECT_GE(text.y, 0);
        EXPECT_LT(text.x, size.cx);
        EXPECT_LT(text.y, size.cy);
    }
    // Each total on its caption's line, to its right.
    const auto at = [&](const std::wstring& wanted) {
        return *std::find_if(texts.begin(), texts.end(),
                             [&](const DrawnText& text) { return text.text == wanted; });
    };
    const std::pair<const wchar_t*, const wchar_t*> lines[] = {
        {L"DINHEIRO ", L"1.111,11"},   {L"CHEQUE", L"2.222,22"},
        {L"DUPLICATA", L"3.333,33"},   {L"PROMISS\u00D3RIA", L"4.444,44"},
        {L"SOMA TOTAL", L"11.111,10"},
    };
    const int lineTolerance = static_cast<int>(size.cy / 279.4 * 1.2);
    for (const auto& [caption, total] : lines) {
        EXPECT_NEAR(at(caption).y, at(total).y, lineTolerance);
        EXPECT_GT(at(total).x, at(caption).x);
    }
}

// Laid out with GDI's metrics, a long list spans pages: each begins with the page header, every
// order is on exactly one page, the summary comes once after the last line, no band reaches
// below the bottom margin and no text leaves its band; right-aligned columns keep their edge.
TEST(ReportGdiTest, LongListSpansPagesWithEveryOrderOnceAndNoTextOutsideItsBand)
{
    const std::vector<Delivery> rows = deliveries(95);
    const PreparedReport report = reportOver(rows)->prepare();
    ASSERT_GE(report.pages.size(), 3u);
    const double bottom = vek::pageContentBottom(report.page);
    std::multiset<std::string> names;
    int summaries = 0;
    for (const PreparedPage& page : report.pages) {
        SCOPED_TRACE(page.number);
        ASSERT_FALSE(page.bands.empty());
        EXPECT_EQ(page.bands.front().kind, vek::ReportBandKind::PageHeader);
        for (const vek::PlacedBand& band : page.bands) {
            EXPECT_LE(band.top + band.height, bottom + 1e-6);
            summaries += band.kind == vek::ReportBandKind::Summary;
        }
        for (const PreparedItem& item : page.items) {
            // A text starts inside its band (some designed boxes reach half a millimetre past
            // the band's foot, as the form has them) and stays above the bottom margin.
            const bool inside =
                std::any_of(page.bands.begin(), page.bands.end(), [&](const auto& band) {
                    return item.y >= band.top - 1e-6 && item.y < band.top + band.height &&
                           item.x >= report.page.leftMargin - 1e-6;
                });
            EXPECT_LE(item.y + item.height, bottom + 1) << item.name << " " << item.text;
            EXPECT_TRUE(inside) << item.name << " " << item.text;
            if (item.kind == PreparedItem::Kind::Text && item.name == "QRDBText7")
                names.insert(item.text);
            if (item.kind == PreparedItem::Kind::Text && !item.text.empty()) {
                EXPECT_GT(item.width, 0) << item.text;
                if (item.alignment == vek::ReportAlignment::Right) {
                    EXPECT_NEAR(item.x + item.width, item.anchor, 1e-6) << item.text;
                }
            }
        }
    }
    EXPECT_EQ(summaries, 1);
    EXPECT_EQ(report.pages.back().bands.back().kind, vek::ReportBandKind::Summary);
    ASSERT_EQ(names.size(), rows.size());
    for (const Delivery& row : rows)
        EXPECT_EQ(names.count(row.cliente), 1u) << row.cliente;
}

// GDI's widths: twice a text is twice as wide, bold is wider, the size scales, nothing is
// nothing; and the title is about as wide as Arial's (Liberation Sans's) 12 pt bold makes it.
TEST(ReportGdiTest, MeasurerGivesTheFontsWidths)
{
    const vek::win32::GdiTextMeasurer measurer;
    vek::ReportFont regular;
    regular.pointSize = 10;
    vek::ReportFont bold = regular;
    bold.bold = true;
    vek::ReportFont large = regular;
    large.pointSize = 20;
    const double once = measurer.textWidth("Entregas", regular);
    EXPECT_NEAR(measurer.textWidth("EntregasEntregas", regular), 2 * once, 0.05);
    EXPECT_GT(measurer.textWidth("Entregas", bold), once * 1.03);
    EXPECT_NEAR(measurer.textWidth("Entregas", large), 2 * once, 0.01 * once);
    EXPECT_EQ(measurer.textWidth("", regular), 0);
    vek::ReportFont title = regular;
    title.pointSize = 12;
    title.bold = true;
    // Arial, or where the system has none its metric twin, not some other face.
    vek::ReportFont twin = title;
    twin.family = "Liberation Sans";
    const double arial = measurer.textWidth("RELAT\xD3RIO DE ENTREGAS", title);
    EXPECT_NEAR(arial, measurer.textWidth("RELAT\xD3RIO DE ENTREGAS", twin), 0.005 * arial);
    HDC dc = ::CreateCompatibleDC(nullptr);
    HFONT font = vek::win32::createReportFont(title, 100);
    const HGDIOBJ old = ::SelectObject(dc, font);
    wchar_t face[LF_FACESIZE] = {};
    ::GetTextFaceW(dc, LF_FACESIZE, face);
    ::SelectObject(dc, old);
    ::DeleteObject(font);
    ::DeleteDC(dc);
    EXPECT_TRUE(std::wstring(face) == L"Arial" || std::wstring(face) == L"Liberation Sans");
}

// The page as PNG: a valid file (signature, header, chunks' checks), its pixels inflate to
// the picture's rows, dark where the texts are and white where the page is empty.
TEST(ReportGdiTest, PagePngDecodesAndIsDarkWhereTextIs)
{
    const std::vector<Delivery> rows = deliveries(3);
    const PreparedReport report = reportOver(rows)->prepare();
    vek::test::TemporaryFolder folder;
    const std::string path = (folder.path() / "report-1.png").string();
    vek::win32::writePagePng(report.pages[0], path);
    // For a person to look at: VEK_REPORT_PICTURE names a file for the page.
    if (const char* picture = std::getenv("VEK_REPORT_PICTURE"))
        vek::win32::writePagePng(report.pages[0], picture);
    std::ifstream in(path, std::ios::binary);
    const std::string png((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_GT(png.size(), 8u);
    ASSERT_EQ(png.substr(0, 8), std::string("\x89PNG\r\n\x1A\n", 8));
    const auto big = [&](std::size_t at) {
        return (std::uint32_t{static_cast<unsigned char>(png[at])} << 24) |
               (std::uint32_t{static_cast<unsigned char>(png[at + 1])} << 16) |
               (std::uint32_t{static_cast<unsigned char>(png[at + 2])} << 8) |
               std::uint32_t{static_cast<unsigned char>(png[at + 3])};
    };
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::string compressed;
    std::vector<std::string> order;
    for (std::size_t at = 8; at + 12 <= png.size();) {
        const std::uint32_t length = big(at);
        ASSERT_LE(at + 12 + length, png.size());
        const std::string type = png.substr(at + 4, 4);
        const std::string data = png.substr(at + 8, length);
        const uLong check = ::crc32(0, reinterpret_cast<const Bytef*>(png.data() + at + 4),
                                    static_cast<uInt>(length + 4));
        EXPECT_EQ(big(at + 8 + length), check) << type;
        order.push_back(type);
        if (type == "IHDR") {
            width = big(at + 8);
            height = big(at + 12);
            EXPECT_EQ(data.substr(8), std::string("\x08\x02\x00\x00\x00", 5));
        }
        if (type == "IDAT")
            compressed += data;
        at += 12 + length;
    }
    ASSERT_FALSE(order.empty());
    EXPECT_EQ(order.front(), "IHDR");
    EXPECT_EQ(order.back(), "IEND");
    EXPECT_EQ(width, 864u);   // 215.9 mm at 4 pixels per millimetre
    EXPECT_EQ(height, 1118u); // 279.4 mm
    const std::string pixels = vek::inflateZlib(compressed);
    const std::size_t stride = std::size_t{width} * 3 + 1;
    ASSERT_EQ(pixels.size(), stride * height);
    const auto darkIn = [&](double x, double y, double w, double h) {
        int dark = 0;
        for (int row = static_cast<int>(y * 4); row < static_cast<int>((y + h) * 4); ++row) {
            EXPECT_EQ(pixels[stride * static_cast<std::size_t>(row)], '\0');
            for (int column = static_cast<int>(x * 4); column < static_cast<int>((x + w) * 4);
                 ++column) {
                const char* pixel = pixels.data() + stride * static_cast<std::size_t>(row) + 1 +
                                    3 * static_cast<std::size_t>(column);
                const int sum = static_cast<unsigned char>(pixel[0]) +
                                static_cast<unsigned char>(pixel[1]) +
                                static_cast<unsigned char>(pixel[2]);
                dark += sum < 3 * 128;
            }
        }
        return dark;
    };
    for (const PreparedItem& item : report.pages[0].items) {
        if (item.kind != PreparedItem::Kind::Text ||
            item.text.find_first_not_of(' ') == std::string::npos)
            continue;
        EXPECT_GT(darkIn(item.x, item.y, item.width, item.height), 4)
            << item.name << " " << item.text;
    }
    // Below the summary the paper is empty.
    EXPECT_EQ(darkIn(20, 150, 150, 100), 0);
}

// The print job's calls on a device context: StartDoc refused (a memory device context is no
// printer) ends in the printer's error, nothing half printed.
TEST(ReportGdiTest, PrinterThatRefusesTheJobIsAnError)
{
    const std::vector<Delivery> rows = deliveries(2);
    const PreparedReport report = reportOver(rows)->prepare();
    HDC memory = ::CreateCompatibleDC(nullptr);
    try {
        vek::win32::printReport(report, memory);
        ADD_FAILURE() << "printed on a memory device context";
    } catch (const vek::Exception& failure) {
        EXPECT_STREQ(failure.what(), "The printer cannot start the print job");
    }
    ::DeleteDC(memory);
}

namespace {

// What a print job did on its device context, for the recording calls below.
struct JobLog
{
    std::vector<std::string> calls;
    std::wstring title;
    int failingEndPage = 0; // 0: none fails
    int pages = 0;
};
JobLog* g_job = nullptr;

int WINAPI recordStartDoc(HDC, const DOCINFOW* document)
{
    g_job->calls.push_back("StartDoc");
    g_job->title = document->lpszDocName;
    return 1;
}
int WINAPI recordStartPage(HDC)
{
    g_job->calls.push_back("StartPage");
    return 1;
}
int WINAPI recordEndPage(HDC)
{
    g_job->calls.push_back("EndPage");
    return ++g_job->pages == g_job->failingEndPage ? 0 : 1;
}
int WINAPI recordEndDoc(HDC)
{
    g_job->calls.push_back("EndDoc");
    return 1;
}
int WINAPI recordAbortDoc(HDC)
{
    g_job->calls.push_back("AbortDoc");
    return 1;
}

} // namespace

// Wine offers no printer here (and StartDoc on a metafile fails), so the job's code runs on a
// metafile with calls that record: one job titled with the report, each chosen page between
// StartPage and EndPage with all its texts painted, and a page the printer fails on aborts
// the job with the printer's error.
TEST(ReportGdiTest, PrintJobPaintsEachChosenPageBetweenItsCalls)
{
    const std::vector<Delivery> rows = deliveries(95);
    const PreparedReport report = reportOver(rows)->prepare();
    ASSERT_GE(report.pages.size(), 3u);
    vek::win32::PrintJobCalls calls;
    calls.startDoc = &recordStartDoc;
    calls.startPage = &recordStartPage;
    calls.endPage = &recordEndPage;
    calls.endDoc = &recordEndDoc;
    calls.abortDoc = &recordAbortDoc;
    struct Row
    {
        const char* name;
        int first;
        int last;
        int failing;
        std::vector<std::string> calls;
        const char* error;
        std::size_t texts; // drawn texts: the pages' own
    };
    std::size_t pageTexts[4] = {};
    for (std::size_t i = 0; i < 3; ++i)
        for (const PreparedItem& item : report.pages[i].items)
            pageTexts[i] += item.kind == PreparedItem::Kind::Text && !item.text.empty();
    const std::vector<Row> table = {
        {"second page only",
         2,
         2,
         0,
         {"StartDoc", "StartPage", "EndPage", "EndDoc"},
         nullptr,
         pageTexts[1]},
        {"first two",
         1,
         2,
         0,
         {"StartDoc", "StartPage", "EndPage", "StartPage", "EndPage", "EndDoc"},
         nullptr,
         pageTexts[0] + pageTexts[1]},
        {"fails on the second",
         1,
         3,
         2,
         {"StartDoc", "StartPage", "EndPage", "StartPage", "EndPage", "AbortDoc"},
         "The printer failed on page 2",
         pageTexts[0] + pageTexts[1]},
    };
    for (const Row& row : table) {
        SCOPED_TRACE(row.name);
        JobLog log;
        log.failingEndPage = row.failing;
        g_job = &log;
        const RECT frame = {0, 0, 21590, 27940};
        HDC dc = ::CreateEnhMetaFileW(nullptr, nullptr, &frame, nullptr);
        std::string error;
        try {
            EXPECT_EQ(vek::win32::printReport(report, dc, row.first, row.last, {}, calls),
                      row.last - row.first + 1);
        } catch (const vek::Exception& failure) {
            error = failure.what();
        }
        HENHMETAFILE metafile = ::CloseEnhMetaFile(dc);
        std::vector<DrawnText> texts;
        ::EnumEnhMetaFile(nullptr, metafile, &collectText, &texts, nullptr);
        ::DeleteEnhMetaFile(metafile);
        g_job = nullptr;
        EXPECT_EQ(log.calls, row.calls);
        EXPECT_EQ(log.title, L"Rela\u00E7\u00E3o por Cidade");
        EXPECT_EQ(error, row.error ? row.error : "");
        EXPECT_EQ(texts.size(), row.texts);
    }
}

// Building and rendering the deliveries report to PDF, measured beside a baseline in the same
// run: a bare QPainter loop that draws the same texts (same fonts, colours and baselines) at the
// same places on a QPdfWriter of the same paper and resolution, into the same kind of file.
// The baseline's texts and positions are worked out before it is timed; the report's run
// includes building the pages from the rows. The baseline draws the texts only; the report
// also paints the few boxes of its summary, on the last page.
//
// The argument is a number of deliveries; each iteration times the baseline and the report at
// that number and at twice it, in turn, so that other work on the machine falls on all four
// alike. Counters (medians over the iterations): report_ms, baseline_ms and ratio (report over
// baseline) at the number, the same with 2x at twice the number, growth (report at twice the
// number over report at the number) and baseline_growth. When 10,000 ran, the goals are
// checked at the end: ratio at most 1.5 and growth at most 2.2, reported as bench/run reads
// them (BenchReport.h). A failed goal gives exit status 1.
//
// For profilers: `vek_report_bench --single=report|baseline ROWS` makes one run of one side
// and nothing else (run under valgrind --tool=callgrind with --toggle-collect=runReport* or
// --toggle-collect=runBaseline* to count that side alone).
#include "platform/core/report/ReportEngine.h"
#include "platform/core/text/DateTime.h"
#include "platform/core/text/RegionalSettings.h"
#include "platform/qt/report/ReportOutput.h"
#include "platform/qt/text/QtText.h"
#include "platform/qt/text/QtTextMeasurer.h"
#include "report/RelatorioBands.h"
#include "support/DeliveryListCursor.h"

#include "BenchReport.h"

#include <QColor>
#include <QFont>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using vek::test::Delivery;

constexpr int kResolution = 1200; // what writePdf uses

std::vector<Delivery> deliveries(int count)
{
    std::vector<Delivery> rows;
    rows.reserve(static_cast<std::size_t>(count));
    const char* types[] = {"DN", "CH", "DP", "PR"};
    for (int i = 0; i < count; ++i) {
        rows.push_back(Delivery{1000 + i * 7, "Cliente n\xFAmero " + std::to_string(i),
                                i % 3 ? "S\xE3o Paulo" : "Campinas", 10.0 + i * 1.37, types[i % 4],
                                i});
    }
    return rows;
}

vek::ReportDefinition definition()
{
    vek::ReportDefinition result = vek::relatorioDefinition();
    for (const char* name : {"QRLabel9", "QRLabel18", "QRLabel19", "QRLabel20", "QRLabel21"})
        result.component(name)->caption = "1.234.567,89";
    return result;
}

vek::PreparedReport buildReport(const std::vector<Delivery>& rows)
{
    vek::test::DeliveryListCursor cursor(rows);
    const vek::qt::QtTextMeasurer measurer;
    const vek::ReportEngine engine(definition(), measurer,
                                   vek::RegionalSettings::portugueseBrazil(),
                                   vek::encodeDate(2026, 12, 22));
    return engine.buildReport(cursor);
}

/// Both sides write this file, in a directory of this process's own.
const QString& pdfPath()
{
    static const QTemporaryDir directory;
    static const QString path = directory.filePath(QStringLiteral("report.pdf"));
    return path;
}

/// One text of the baseline: where its baseline starts (device units), its index in the font
/// table, and the text itself.
struct BareText
{
    QPointF origin;
    std::size_t font = 0;
    QString text;
};

struct BareFont
{
    QFont font;
    QColor color;
};

/// What the baseline draws: the texts of the built report, page by page, with nothing left to
/// work out while it is timed.
struct BareDocument
{
    std::vector<BareFont> fonts;
    std::vector<std::vector<BareText>> pages;
};

BareDocument bareDocumentOf(const vek::PreparedReport& report)
{
    // The fonts are measured on a writer like the timed one, as the report painter does.
    QPdfWriter probe(pdfPath());
    probe.setResolution(kResolution);
    const double scale = kResolution / 25.4;
    BareDocument document;
    std::vector<vek::ReportFont> known;
    std::vector<double> ascents;
    for (const vek::PreparedPage& page : report.pages) {
        document.pages.emplace_back();
        for (const vek::PreparedItem& item : page.items) {
            if (item.kind != vek::PreparedItem::Kind::Text || item.text.empty())
                continue;
            std::size_t index = static_cast<std::size_t>(
                std::find(known.begin(), known.end(), item.font) - known.begin());
            if (index == known.size()) {
                QFont font = vek::qt::qtFontOf(item.font);
                font.setPointSizeF(item.font.pointSize);
                known.push_back(item.font);
                ascents.push_back(QFontMetricsF(font, &probe).ascent());
                document.fonts.push_back(BareFont{font, QColor(vek::redOf(item.font.color),
                                                               vek::greenOf(item.font.color),
                                                               vek::blueOf(item.font.color))});
            }
            document.pages.back().push_back(
                BareText{QPointF(item.x * scale, item.y * scale + ascents[index]), index,
                         vek::qt::fromCp1252(item.text)});
        }
    }
    return document;
}

[[gnu::noinline]] void runBaseline(const BareDocument& document)
{
    QPdfWriter writer(pdfPath());
    writer.setResolution(kResolution);
    writer.setPageSize(QPageSize(QPageSize::Letter));
    writer.setPageMargins(QMarginsF(0, 0, 0, 0));
    QPainter painter(&writer);
    for (std::size_t p = 0; p < document.pages.size(); ++p) {
        if (p > 0)
            writer.newPage();
        std::size_t font = static_cast<std::size_t>(-1);
        for (const BareText& text : document.pages[p]) {
            if (text.font != font) {
                font = text.font;
                painter.setFont(document.fonts[font].font);
                painter.setPen(document.fonts[font].color);
            }
            painter.drawText(text.origin, text.text);
        }
    }
    painter.end();
}

[[gnu::noinline]] std::size_t runReport(const std::vector<Delivery>& rows)
{
    const vek::PreparedReport report = buildReport(rows);
    vek::qt::writePdf(report, pdfPath());
    return report.pages.size();
}

double seconds(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

double median(std::vector<double> samples)
{
    std::nth_element(samples.begin(),
                     samples.begin() + static_cast<std::ptrdiff_t>(samples.size() / 2),
                     samples.end());
    return samples[samples.size() / 2];
}

/// One size's rows and what the baseline draws for them.
struct Workload
{
    explicit Workload(int count)
        : rows(deliveries(count)), document(bareDocumentOf(buildReport(rows)))
    {}

    std::vector<Delivery> rows;
    BareDocument document;
};

/// Times of one baseline run and one report run, one right after the other.
struct Sample
{
    double baseline = 0;
    double report = 0;
};

// Both sides of one size, the one that goes first taking turns with turn.
Sample measure(const Workload& workload, std::size_t turn)
{
    Sample sample;
    vek::bench::inTurn(turn, {[&] {
                                  const Clock::time_point start = Clock::now();
                                  runBaseline(workload.document);
                                  sample.baseline = seconds(start);
                              },
                              [&] {
                                  const Clock::time_point start = Clock::now();
                                  benchmark::DoNotOptimize(runReport(workload.rows));
                                  sample.report = seconds(start);
                              }});
    return sample;
}

struct Goals
{
    double ratio = 0;  ///< report over baseline at the smaller size
    double growth = 0; ///< report at twice the size over report at the size
    double baselineGrowth = 0;
};

std::map<int, Goals> g_goals;

// Each iteration runs both sides at the size and at twice the size, one after the other (which
// side and which size goes first taking turns), and every quotient is taken within one
// iteration before the median over iterations: the load of the machine changes between
// iterations far more than within one.
void ReportToPdfAgainstBaseline(benchmark::State& state)
{
    const int count = static_cast<int>(state.range(0));
    const Workload small(count);
    const Workload large(2 * count);

    std::vector<double> ratios, largeRatios, growths, baselineGrowths;
    std::vector<double> reports, baselines, largeReports, largeBaselines;
    std::size_t turn = 0;
    for (auto _ : state) {
        Sample one;
        Sample two;
        vek::bench::inTurn(
            turn / 2, {[&] { one = measure(small, turn); }, [&] { two = measure(large, turn); }});
        ++turn;
        ratios.push_back(one.report / one.baseline);
        largeRatios.push_back(two.report / two.baseline);
        growths.push_back(two.report / one.report);
        baselineGrowths.push_back(two.baseline / one.baseline);
        reports.push_back(one.report);
        baselines.push_back(one.baseline);
        largeReports.push_back(two.report);
        largeBaselines.push_back(two.baseline);
    }
    const Goals goals{median(ratios), median(growths), median(baselineGrowths)};
    g_goals[count] = goals;
    state.SetItemsProcessed(state.iterations() * 3 * state.range(0));
    state.counters["report_ms"] = median(reports) * 1e3;
    state.counters["baseline_ms"] = median(baselines) * 1e3;
    state.counters["ratio"] = goals.ratio;
    state.counters["report2x_ms"] = median(largeReports) * 1e3;
    state.counters["baseline2x_ms"] = median(largeBaselines) * 1e3;
    state.counters["ratio2x"] = median(largeRatios);
    state.counters["growth"] = goals.growth;
    state.counters["baseline_growth"] = goals.baselineGrowth;
}

BENCHMARK(ReportToPdfAgainstBaseline)
    ->Arg(500)
    ->Arg(10000)
    ->Iterations(7)
    ->Unit(benchmark::kMillisecond);

bool checkGoals()
{
    if (!g_goals.count(10000)) {
        std::printf("goals not checked: 10000 deliveries did not run\n");
        return true;
    }
    const Goals& goals = g_goals[10000];
    const bool ratioMet =
        vek::bench::reportGoal("report to PDF, 10000 deliveries, over a bare QPainter loop",
                               vek::bench::fixed(goals.ratio), "<= 1.5", goals.ratio <= 1.5);
    const bool growthMet =
        vek::bench::reportGoal("report to PDF, 10000 -> 20000 deliveries, time grows",
                               vek::bench::fixed(goals.growth), "<= 2.2", goals.growth <= 2.2);
    vek::bench::reportFigure("bare QPainter loop, 10000 -> 20000 deliveries, time grows",
                             vek::bench::fixed(goals.baselineGrowth));
    return ratioMet && growthMet;
}

/// --single=report|baseline ROWS: one run of one side, for profilers.
int runSingle(const char* side, int count)
{
    const std::vector<Delivery> rows = deliveries(count);
    if (std::strcmp(side, "report") == 0) {
        std::printf("%zu pages\n", runReport(rows));
    } else if (std::strcmp(side, "baseline") == 0) {
        const BareDocument document = bareDocumentOf(buildReport(rows));
        runBaseline(document);
        std::printf("%zu pages\n", document.pages.size());
    } else {
        std::fprintf(stderr, "--single takes report or baseline\n");
        return 2;
    }
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv);
    int status = 0;
    if (argc == 3 && std::strncmp(argv[1], "--single=", 9) == 0) {
        status = runSingle(argv[1] + 9, std::atoi(argv[2]));
    } else {
        benchmark::Initialize(&argc, argv);
        if (benchmark::ReportUnrecognizedArguments(argc, argv))
            return 1;
        const std::size_t ran = benchmark::RunSpecifiedBenchmarks();
        benchmark::Shutdown();
        status = ran > 0 && checkGoals() ? 0 : 1;
    }
    return status;
}

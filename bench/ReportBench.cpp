// Building and rendering the deliveries report to PDF against a bare QPainter loop that draws
// the same texts at the same places on a QPdfWriter, in the same run.
#include "platform/core/DateTime.h"
#include "platform/core/RegionalSettings.h"
#include "platform/core/ReportEngine.h"
#include "platform/qt/QtText.h"
#include "platform/qt/QtTextMeasurer.h"
#include "platform/qt/ReportOutput.h"
#include "report/RelatorioBands.h"
#include "support/DeliveryListCursor.h"

#include <QDir>
#include <QFont>
#include <QGuiApplication>
#include <QPainter>
#include <QPdfWriter>

#include <benchmark/benchmark.h>

namespace {

using vek::test::Delivery;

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
    const vek::ReportEngine engine(definition(), measurer, vek::RegionalSettings::portugueseBrazil(),
                                   vek::encodeDate(2026, 12, 22));
    return engine.buildReport(cursor);
}

const QString& pdfPath()
{
    static const QString path = QDir::temp().filePath(QStringLiteral("vek-report-bench.pdf"));
    return path;
}

void ReportToPdf(benchmark::State& state)
{
    const std::vector<Delivery> rows = deliveries(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        const vek::PreparedReport report = buildReport(rows);
        vek::qt::writePdf(report, pdfPath());
        benchmark::DoNotOptimize(report.pages.size());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// The baseline: the same texts at the same places, drawn by a plain loop with one font per
// band kind and no report engine.
void BarePainterPdf(benchmark::State& state)
{
    const std::vector<Delivery> rows = deliveries(static_cast<int>(state.range(0)));
    const vek::PreparedReport report = buildReport(rows);
    std::vector<std::vector<std::pair<QPointF, QString>>> pages;
    std::vector<std::vector<QFont>> fonts;
    for (const vek::PreparedPage& page : report.pages) {
        pages.emplace_back();
        fonts.emplace_back();
        for (const vek::PreparedItem& item : page.items) {
            if (item.kind != vek::PreparedItem::Kind::Text || item.text.empty())
                continue;
            pages.back().emplace_back(QPointF(item.x, item.y), vek::qt::fromCp1252(item.text));
            QFont font = vek::qt::qtFontOf(item.font);
            font.setPointSizeF(item.font.pointSize);
            fonts.back().push_back(font);
        }
    }
    for (auto _ : state) {
        QPdfWriter writer(pdfPath());
        writer.setResolution(1200);
        writer.setPageSize(QPageSize(QPageSize::Letter));
        writer.setPageMargins(QMarginsF(0, 0, 0, 0));
        QPainter painter(&writer);
        const double scale = 1200 / 25.4;
        for (std::size_t p = 0; p < pages.size(); ++p) {
            if (p > 0)
                writer.newPage();
            for (std::size_t i = 0; i < pages[p].size(); ++i) {
                if (i == 0 || !(fonts[p][i] == fonts[p][i - 1]))
                    painter.setFont(fonts[p][i]);
                painter.drawText(QPointF(pages[p][i].first.x() * scale,
                                         pages[p][i].first.y() * scale + 100),
                                 pages[p][i].second);
            }
        }
        painter.end();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

BENCHMARK(BarePainterPdf)->Arg(10000)->Arg(20000)->Unit(benchmark::kMillisecond);
BENCHMARK(ReportToPdf)->Arg(10000)->Arg(20000)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    QFile::remove(pdfPath());
    return 0;
}

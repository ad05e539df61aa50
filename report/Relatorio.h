#pragma once

#include "platform/core/report/ReportDataLink.h"

#include <QWidget>

class QCloseEvent;

namespace vek {
class TClientDataSet;
struct ReportBand;
struct ReportComponent;
namespace qt {
class TQuickRep;
}
} // namespace vek

namespace vek {

/// What a form's close handler answers.
enum class TCloseAction { caNone, caHide, caFree, caMinimize };

/// The report form of the deliveries report. It is never shown: it carries QuickRep1, the
/// report with its page header QRBand1, detail QRBand2 and summary QRBand4, bound to the
/// delivery list. The caller sets the captions of the five totals, runs the preview and
/// closes the form; closing frees it once control is back in the event loop.
class Tform_Relatorio : public QWidget
{
    Q_OBJECT

public:
    /// Builds the layout, owned by owner (the deliveries screen), and binds the report to the
    /// delivery list through list.
    Tform_Relatorio(QWidget* owner, ReportDataLink list);
    /// Binds the report to the screen's delivery list CS_Dados (which must outlive the form):
    /// each build reads a copy of its records, and leaves it on its last record.
    Tform_Relatorio(QWidget* owner, TClientDataSet& CS_Dados);
    ~Tform_Relatorio() override;

    qt::TQuickRep* QuickRep1 = nullptr;
    ReportBand* QRBand1 = nullptr;
    ReportBand* QRBand2 = nullptr;
    ReportBand* QRBand4 = nullptr;
    /// The totals: cash, cheque, trade bill, promissory note and the sum of the four.
    ReportComponent* QRLabel9 = nullptr;
    ReportComponent* QRLabel18 = nullptr;
    ReportComponent* QRLabel19 = nullptr;
    ReportComponent* QRLabel20 = nullptr;
    ReportComponent* QRLabel21 = nullptr;

    /// Any component of the report by name; nullptr when there is none.
    ReportComponent* component(const std::string& name);

    /// The close handler: frees the form.
    void FormClose(TCloseAction& action);

protected:
    void closeEvent(QCloseEvent* event) override;
};

} // namespace vek

/*
 * Builds a hidden form around one report and ties that report to the delivery list. The
 * constructor installs the definition, binds the data and keeps pointers to the bands and labels
 * inside it; closing the form schedules its deletion.
 */
#include "report/Relatorio.h"

#include "platform/core/report/ClientDataSetCursor.h"
#include "platform/qt/report/TQuickRep.h"
#include "report/RelatorioBands.h"

#include <QCloseEvent>

namespace vek {
namespace {

// The pointer goes into the bands vector, so adding or removing bands would invalidate it; nullptr
// when no band has the name.
ReportBand* bandNamed(ReportDefinition& definition, const char* name)
{
    for (ReportBand& band : definition.bands) {
        if (band.name == name)
            return &band;
    }
    return nullptr;
}

} // namespace

Tform_Relatorio::Tform_Relatorio(QWidget* owner, ReportDataLink list) : QWidget(owner)
{
    setObjectName(QStringLiteral("form_Relatorio"));
    // An explicit hide keeps Qt from showing this child when its owner is shown.
    hide();
    QuickRep1 = new qt::TQuickRep(this);
    QuickRep1->setObjectName(QStringLiteral("QuickRep1"));
    QuickRep1->definition() = relatorioDefinition();
    QuickRep1->setDataLink(std::move(list));

    // The definition is complete: pointers into it stay valid for the form's life.
    ReportDefinition& definition = QuickRep1->definition();
    QRBand1 = bandNamed(definition, "QRBand1");
    QRBand2 = bandNamed(definition, "QRBand2");
    QRBand4 = bandNamed(definition, "QRBand4");
    QRLabel9 = definition.component("QRLabel9");
    QRLabel18 = definition.component("QRLabel18");
    QRLabel19 = definition.component("QRLabel19");
    QRLabel20 = definition.component("QRLabel20");
    QRLabel21 = definition.component("QRLabel21");
}

Tform_Relatorio::Tform_Relatorio(QWidget* owner, TClientDataSet& CS_Dados)
    : Tform_Relatorio(owner, reportDataLinkOf(CS_Dados))
{
}

Tform_Relatorio::~Tform_Relatorio() = default;

ReportComponent* Tform_Relatorio::component(const std::string& name)
{
    return QuickRep1->definition().component(name);
}

void Tform_Relatorio::FormClose(TCloseAction& action)
{
    action = TCloseAction::caFree;
}

void Tform_Relatorio::closeEvent(QCloseEvent* event)
{
    TCloseAction action = TCloseAction::caHide;
    FormClose(action);
    event->accept();
    // A direct delete would destroy the form while Qt is still inside its close call.
    if (action == TCloseAction::caFree)
        deleteLater();
}

} // namespace vek

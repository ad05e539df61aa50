#pragma once

#include "platform/core/report/ReportDefinition.h"

namespace vek {

struct DeliveryTotalTexts;

/// The deliveries report as designed: Letter portrait, 10 mm margins, Arial 10 pt, titled
/// "Relação por Cidade", with its page header QRBand1, detail QRBand2 over the fields Codigo,
/// Cliente, Cidade, Valor and Tipo, and summary QRBand4. The five total labels QRLabel9,
/// QRLabel18, QRLabel19, QRLabel20 and QRLabel21 carry their design-time text until the caller
/// sets them.
ReportDefinition relatorioDefinition();

/// Sets the captions of the five total labels of definition (a relatorioDefinition()): the
/// cash total into QRLabel9, cheque QRLabel18, trade bill QRLabel19, promissory note QRLabel20
/// and the grand total QRLabel21.
void setRelatorioTotals(ReportDefinition& definition, const DeliveryTotalTexts& totals);

} // namespace vek

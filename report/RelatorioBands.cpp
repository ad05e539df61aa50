/*
 * Builds the deliveries report as plain data, with positions and sizes in millimetres. Small
 * builders make single components, three band builders gather them, and relatorioDefinition puts
 * the bands under the page settings. Nothing is drawn and no record is read here: the detail
 * components hold just the names of the fields to print. setRelatorioTotals runs on the finished
 * definition and finds the total labels by name, so a label renamed in summary() must be renamed
 * there too.
 */
#include "report/RelatorioBands.h"

#include "screens/DeliveryTotals.h"

#include <string>
#include <utility>

namespace vek {
namespace {

// The lowest byte is red, the next green, the third blue: 128 * 65536 + 64 * 256 + 0 = 8404992.
constexpr ReportColor kDarkBlue = 8404992; // red 0, green 64, blue 128

ReportFont arial(double pointSize, bool bold, bool underline, ReportColor color)
{
    ReportFont font;
    font.family = "Arial";
    font.pointSize = pointSize;
    font.bold = bold;
    font.underline = underline;
    font.color = color;
    return font;
}

// Base of the fixed texts. Without a font the component has none of its own, which total() uses;
// alignment and transparency keep the defaults of ReportComponent unless the caller changes them
// afterwards.
ReportComponent label(std::string name, std::string caption, double left, double top,
                      double width, double height, std::optional<ReportFont> font)
{
    ReportComponent component;
    component.kind = ReportComponent::Kind::Label;
    component.name = std::move(name);
    component.caption = std::move(caption);
    component.left = left;
    component.top = top;
    component.width = width;
    component.height = height;
    component.font = std::move(font);
    return component;
}

ReportComponent heading(std::string name, std::string caption, double left, double width)
{
    return label(std::move(name), std::move(caption), left, 7.41, width, 4.23,
                 arial(9, true, true, kReportBlack));
}

ReportComponent field(std::string name, std::string fieldName, std::string mask, double left,
                      double width, ReportAlignment alignment)
{
    ReportComponent component;
    component.kind = ReportComponent::Kind::DBText;
    component.name = std::move(name);
    component.fieldName = std::move(fieldName);
    component.mask = std::move(mask);
    component.left = left;
    component.top = 1.06;
    component.width = width;
    component.height = 4.23;
    component.font = arial(8, false, false, kReportBlack);
    component.alignment = alignment;
    return component;
}

ReportComponent caption(std::string name, std::string text, double left, double top,
                        double width)
{
    return label(std::move(name), std::move(text), left, top, width, 4.23,
                 arial(9, true, false, kReportBlack));
}

// The five totals start with the same caption, so the component name is what tells them apart. The
// background is opaque and the text right-aligned, which lines the amounts up on their last digit
// whatever their length.
ReportComponent total(std::string name, double top)
{
    // Right edge at 143.93 mm, as the totals column is laid out.
    ReportComponent component = label(std::move(name), "QRLabel9", 128.59, top, 15.34, 4.50,
                                      std::nullopt);
    component.alignment = ReportAlignment::Right;
    component.transparent = false;
    return component;
}

ReportBand pageHeader()
{
    ReportBand band;
    band.kind = ReportBandKind::PageHeader;
    band.name = "QRBand1";
    band.height = 11.11;
    ReportComponent title = label("QRLabel1", "RELAT\xD3RIO DE ENTREGAS", 69.38, 2.38, 57.15,
                                  5.29, arial(12, true, false, kReportRed));
    title.alignment = ReportAlignment::Center;
    title.alignToBand = true;
    // Texts are Windows-1252 bytes written as hex escapes. A hex escape takes in as many hex
    // digits as follow it, so the literal of QRLabel4 is split before "digo": joined, the d would
    // become part of the escape. In QRLabel8 the o after the escape is no hex digit, so no split
    // is needed.
    band.components = {
        title,
        heading("QRLabel4", "C\xF3" "digo", 1.06, 10.58),
        // The trailing blanks carry the underline of the heading across its column.
        heading("QRLabel7", "Cliente" + std::string(65, ' '), 12.70, 62.18),
        heading("QRLabel2", "Cidade" + std::string(50, ' '), 78.58, 50.27),
        heading("QRLabel3", "Valor" + std::string(6, ' '), 131.50, 12.96),
        heading("QRLabel5", "Pagto" + std::string(4, ' '), 146.58, 12.17),
        heading("QRLabel6", "Tipo", 160.07, 6.61),
        heading("QRLabel8", "Devolu\xE7\xE3o", 168.28, 15.88),
    };
    return band;
}

ReportBand detail()
{
    ReportBand band;
    band.kind = ReportBandKind::Detail;
    band.name = "QRBand2";
    band.height = 6.61;
    // Five of the seven headings have a field beneath them; QRLabel5 and QRLabel8 have none. The
    // lefts differ slightly from those of the headings, so moving a column means changing both
    // bands.
    band.components = {
        // The designed widths of the right-aligned columns are rounded; these keep the right
        // edges where the layout puts them (codes at 11.11 mm, values at 144.73 mm).
        field("QRDBText2", "Codigo", "00000", 2.12, 8.99, ReportAlignment::Right),
        field("QRDBText7", "Cliente", "", 12.96, 8.73, ReportAlignment::Left),
        field("QRDBText3", "Cidade", "", 79.11, 9.00, ReportAlignment::Left),
        field("QRDBText4", "Valor", "0.00", 137.58, 7.15, ReportAlignment::Right),
        field("QRDBText1", "Tipo", "", 161.66, 5.56, ReportAlignment::Left),
    };
    return band;
}

ReportBand summary()
{
    ReportBand band;
    band.kind = ReportBandKind::Summary;
    band.name = "QRBand4";
    band.height = 29.10;

    ReportComponent totals = caption("QRLabel11", "T O T A I S", 88.90, 0.53, 15.35);
    totals.font = arial(9, true, false, kDarkBlue);

    // The literal is split before "ES" because E is a hex digit and would extend the escape. The
    // caption spans 9.00 to 13.23 mm from the top, across the box's top edge at 10.58, and must be
    // opaque to cover it.
    ReportComponent returns = caption("QRLabel22", " DEVOLU\xC7\xD5" "ES ", 152.66, 9.00, 22.75);
    returns.transparent = false;

    ReportComponent box;
    box.kind = ReportComponent::Kind::Shape;
    box.name = "QRShape1";
    box.left = 150.28;
    box.top = 10.58;
    box.width = 42.60;
    box.height = 12.96;

    ReportComponent issued;
    issued.kind = ReportComponent::Kind::SysData;
    issued.name = "QRSysData2";
    issued.caption = "Emitido : ";
    issued.left = 0;
    issued.top = 21.70;
    issued.width = 24.34;
    issued.height = 4.76;
    issued.transparent = false;

    // The box comes before its caption: the caption's white background hides the box's top
    // edge behind the text, so that it reads as the title of the box.
    band.components = {
        totals,
        caption("QRLabel10", "MOTORISTA : _______________________________", 1.32, 3.97, 78.32),
        caption("QRLabel13", "DINHEIRO ", 97.63, 4.50, 15.35),
        total("QRLabel9", 4.50),
        caption("QRLabel14", "CHEQUE", 97.63, 9.26, 12.70),
        total("QRLabel18", 9.26),
        box,
        returns,
        caption("QRLabel12", "ROTA/VENDEDOR:____________________________", 1.32, 11.91, 78.85),
        caption("QRLabel15", "DUPLICATA", 97.63, 14.02, 17.46),
        total("QRLabel19", 14.29),
        caption("QRLabel16", "PROMISS\xD3RIA", 97.63, 18.79, 21.96),
        total("QRLabel20", 19.31),
        issued,
        caption("QRLabel17", "SOMA TOTAL", 97.63, 23.81, 20.37),
        total("QRLabel21", 24.34),
    };
    return band;
}

} // namespace

// Returns a fresh definition by value, so a caller may change its captions without affecting
// another report. The paper is 215.9 by 279.4 mm; less the margins, 195.9 mm of width remain, and
// the box in the summary ends at 192.88.
ReportDefinition relatorioDefinition()
{
    ReportDefinition definition;
    ReportPageSettings& page = definition.page;
    page.paperName = "Letter";
    page.paperWidth = 215.9;
    page.paperLength = 279.4;
    page.orientation = ReportOrientation::Portrait;
    page.topMargin = page.bottomMargin = page.leftMargin = page.rightMargin = 10;
    page.font = arial(10, false, false, kReportBlack);
    page.title = "Rela\xE7\xE3o por Cidade";
    page.printer = ReportPrinterSettings{};
    definition.printIfEmpty = true;
    definition.firstPageHeader = true;
    definition.bands = {pageHeader(), detail(), summary()};
    return definition;
}

// The table pairs label names with pointers into totals, which are read before the call returns. A
// label that definition lacks is skipped silently, so a mistyped name shows up as a total still
// printing its placeholder caption.
void setRelatorioTotals(ReportDefinition& definition, const DeliveryTotalTexts& totals)
{
    const std::pair<const char*, const std::string*> labels[] = {
        {"QRLabel9", &totals.dinheiro},   {"QRLabel18", &totals.cheque},
        {"QRLabel19", &totals.duplicata}, {"QRLabel20", &totals.promissoria},
        {"QRLabel21", &totals.total},
    };
    for (const auto& [name, text] : labels) {
        if (ReportComponent* label = definition.component(name))
            label->caption = *text;
    }
}

} // namespace vek

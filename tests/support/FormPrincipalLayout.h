#pragma once

#include <QAbstractButton>
#include <QGroupBox>
#include <QLabel>
#include <QRect>
#include <QString>
#include <QTest>
#include <QWidget>

#include <vector>

namespace vek::test {

/// One widget of the deliveries screen as its definition places it: position and size in its
/// parent, its text (label, button or group box title; empty for the others) and whether its
/// Arial 11-pixel font is bold.
struct FormWidgetLayout
{
    const char* name;
    QRect geometry;
    QString text;
    bool bold;
};

/// Every widget of the deliveries screen, parents before their children.
inline std::vector<FormWidgetLayout> formPrincipalLayout()
{
    return {
        {"Grupo1", {10, 35, 719, 390}, {}, false},
        {"Label1", {9, 10, 44, 14}, QStringLiteral("Pedido :"), true},
        {"EPedido", {57, 8, 73, 22}, {}, false},
        {"Label2", {137, 10, 87, 14}, QStringLiteral("Data do Pedido :"), true},
        {"DBText1", {228, 10, 41, 14}, {}, false},
        {"Label6", {409, 10, 35, 14}, QStringLiteral("Valor :"), true},
        {"DBText2", {448, 10, 41, 14}, {}, false},
        {"GroupBox1", {8, 32, 703, 49}, QStringLiteral(" Dados do Cliente "), false},
        {"Label3", {8, 15, 48, 14}, QString::fromUtf8("CÓDIGO :"), true},
        {"Label4", {70, 15, 37, 14}, QStringLiteral("NOME :"), true},
        {"Label5", {401, 15, 45, 14}, QStringLiteral("CIDADE :"), true},
        {"DBText3", {10, 29, 44, 14}, {}, true},
        {"DBText4", {71, 29, 44, 14}, {}, true},
        {"DBText5", {401, 29, 44, 14}, {}, true},
        {"G1", {8, 80, 618, 43}, QStringLiteral("Tipo de Documento"), false},
        {"RDinheiro", {8, 17, 73, 17}, QStringLiteral("Dinheiro"), false},
        {"RCheque", {162, 17, 73, 17}, QStringLiteral("Cheque"), false},
        {"RDuplicata", {317, 17, 73, 17}, QStringLiteral("Duplicata"), false},
        {"RPromissoria", {472, 17, 73, 17}, QString::fromUtf8("Promissória"), false},
        {"BtAdicionar", {629, 88, 81, 32}, QStringLiteral("Adicionar"), false},
        {"Grade1", {8, 128, 703, 209}, {}, false},
        {"BtExcluir", {8, 346, 92, 32}, QStringLiteral("Exclui Item"), false},
        {"BtLimpar", {104, 346, 92, 32}, QStringLiteral("Limpa Lista"), false},
        {"BtImprimir", {618, 346, 92, 32}, QStringLiteral("Imprimir"), false},
    };
}

/// Checks one widget against its place in the layout: geometry in its parent (for a label with
/// a text, its left edge, top and height), its text (label, button or group box title) and its
/// Arial 11-pixel font, bold or not.
inline void checkWidgetLayout(const QWidget* widget, const QRect& geometry, const QString& text,
                              bool bold)
{
    if (qobject_cast<const QLabel*>(widget) && !text.isEmpty()) {
        // A label sizes itself to its text from its designed left edge (see the painted-text
        // checks of the screen's tests).
        QCOMPARE(widget->pos(), geometry.topLeft());
        QCOMPARE(widget->height(), geometry.height());
    } else {
        QCOMPARE(widget->geometry(), geometry);
    }
    if (auto* label = qobject_cast<const QLabel*>(widget))
        QCOMPARE(label->text(), text);
    else if (auto* button = qobject_cast<const QAbstractButton*>(widget))
        QCOMPARE(button->text(), text);
    else if (auto* group = qobject_cast<const QGroupBox*>(widget))
        QCOMPARE(group->title(), text);
    const QFont font = widget->font();
    QCOMPARE(font.family(), QStringLiteral("Arial"));
    QCOMPARE(font.pixelSize(), 11);
    QCOMPARE(font.bold(), bold);
}

} // namespace vek::test

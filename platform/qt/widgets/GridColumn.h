#pragma once

#include <QColor>
#include <QFont>
#include <QString>

namespace vek {

/// The title of a grid column: its text (the field's display label when empty), background
/// colour, font and the font's colour.
struct TColumnTitle
{
    QString caption;
    QColor color;
    QFont font;
    QColor fontColor;
};

/// One column of a TDBGrid, bound by name to a field of the grid's data set.
struct TColumn
{
    QString fieldName;
    TColumnTitle title;
    bool visible = true;
    int width = 0; ///< pixels; 0 takes the field's display width
};

} // namespace vek

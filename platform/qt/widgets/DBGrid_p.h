#pragma once

#include <QAbstractTableModel>
#include <QHeaderView>

namespace vek {
class TDBGrid;
}

namespace vek::detail {

/// The records of a grid's data set as a table model; columns are the grid's columns. Reads
/// other records than the current one through the data set's display record.
class DataSetTableModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    explicit DataSetTableModel(TDBGrid& grid);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    /// Rows the data set has now: its records plus the one being appended or inserted.
    int dataSetRows() const;
    int rowOfCurrentRecord() const;
    /// Follows the data set: a reset when the number of rows changed, else a repaint.
    void refresh();
    void refreshColumns();

private:
    TDBGrid& m_grid;
    int m_rows = 0;
    int m_columns = 0;
};

/// Column titles painted with each column's own colour, font and font colour.
class GridTitleHeader : public QHeaderView
{
    Q_OBJECT

public:
    explicit GridTitleHeader(TDBGrid& grid);
    QSize sizeHint() const override;

protected:
    void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override;

private:
    TDBGrid& m_grid;
};

} // namespace vek::detail

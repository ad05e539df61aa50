#pragma once

#include <QLabel>
#include <QPointer>

namespace vek {

class TDataSource;
class TField;

/// A read-only text that shows one field of the current record of a data source, as the field
/// displays it. Transparent, no focus. With autoSize on its width follows the text once there is
/// text; while the text is empty it keeps the size it was given.
class TDBText : public QLabel
{
    Q_OBJECT
    Q_PROPERTY(QString dataField READ dataField WRITE setDataField)
    Q_PROPERTY(bool autoSize READ autoSize WRITE setAutoSize)

public:
    explicit TDBText(QWidget* parent = nullptr);

    TDataSource* dataSource() const { return m_dataSource; }
    /// Not owned.
    void setDataSource(TDataSource* source);
    const QString& dataField() const { return m_dataField; }
    void setDataField(const QString& fieldName);
    bool autoSize() const { return m_autoSize; }
    void setAutoSize(bool autoSize);

    /// The bound field, or nullptr when the source, its data set or the field is missing.
    TField* field() const;

private:
    void refresh();

    QPointer<TDataSource> m_dataSource;
    QString m_dataField;
    bool m_autoSize = true;
};

} // namespace vek

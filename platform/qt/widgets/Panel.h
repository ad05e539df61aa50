#pragma once

#include <QWidget>

namespace vek {

/// A panel with the platform's two bevels: an outer and an inner one, each none, raised or
/// lowered, one pixel wide, drawn in the palette's light and dark colours. Takes no focus.
class TPanel : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(int bevelOuter READ bevelOuterValue WRITE setBevelOuterValue)
    Q_PROPERTY(int bevelInner READ bevelInnerValue WRITE setBevelInnerValue)

public:
    enum Bevel { bvNone = 0, bvLowered = 1, bvRaised = 2 };

    explicit TPanel(QWidget* parent = nullptr);

    Bevel bevelOuter() const { return m_bevelOuter; }
    void setBevelOuter(Bevel bevel);
    Bevel bevelInner() const { return m_bevelInner; }
    void setBevelInner(Bevel bevel);

    int bevelOuterValue() const { return m_bevelOuter; }
    void setBevelOuterValue(int bevel) { setBevelOuter(static_cast<Bevel>(bevel)); }
    int bevelInnerValue() const { return m_bevelInner; }
    void setBevelInnerValue(int bevel) { setBevelInner(static_cast<Bevel>(bevel)); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Bevel m_bevelOuter = bvRaised;
    Bevel m_bevelInner = bvNone;
};

} // namespace vek

#pragma once

#include "platform/core/report/TextMeasurer.h"

#include <memory>

class QFont;

namespace vek::qt {

/// The Qt font of a report font. Arial becomes Liberation Sans, which has the same metrics;
/// hinting is off so that widths scale exactly with the size. The size is left at Qt's
/// default: callers size it for their device.
QFont qtFontOf(const ReportFont& font);

/// Text widths from the real font metrics, in millimetres. Keeps a small cache of metrics:
/// use one instance per thread.
class QtTextMeasurer : public TextMeasurer
{
public:
    QtTextMeasurer();
    ~QtTextMeasurer() override;
    QtTextMeasurer(const QtTextMeasurer&) = delete;
    QtTextMeasurer& operator=(const QtTextMeasurer&) = delete;

    double textWidth(std::string_view text, const ReportFont& font) const override;

private:
    struct Cache;
    std::unique_ptr<Cache> m_cache;
};

} // namespace vek::qt

#pragma once

class QImage;
class QPainter;

namespace vek {
struct PreparedPage;
}

namespace vek::qt {

/// Paints the primitives of a built page onto the painter's device, which stands for the
/// paper: millimetres become device units through the device's resolution, and the painter's
/// own transform applies on top. The page background is not filled. Used alike by the
/// preview, the printer and PDF files.
void paintPage(const PreparedPage& page, QPainter& painter);

/// The page painted on white paper into an image of pixelsPerMillimetre.
QImage renderPage(const PreparedPage& page, double pixelsPerMillimetre);

} // namespace vek::qt

#pragma once

#include "data/WebSettings.h"

namespace vek {

/// The connection settings of web-server mode, owned by TInfoIBDatabase: whether the mode is
/// on and whether a wait window shows during a request, beside the request's web settings.
/// Direct mode and no wait window by default.
class TInfoMultiTierProps : public WebSettings
{
public:
    static const char* className() { return "TInfoMultiTierProps"; }

    /// Copies the eleven settings of source.
    void assign(const TInfoMultiTierProps& source) { *this = source; }

    bool active() const { return m_active; }
    void setActive(bool value) { m_active = value; }
    bool showWait() const { return m_showWait; }
    void setShowWait(bool value) { m_showWait = value; }

    bool operator==(const TInfoMultiTierProps&) const = default;

private:
    bool m_active = false;
    bool m_showWait = false;
};

} // namespace vek

#pragma once

#include <cstdint>
#include <string>

namespace vek {

/// The deliveries screen as CallProc drives it, without the toolkit. Texts are Windows-1252.
/// Every operation may throw; CallProc turns any failure into its one information box.
class PluginScreen
{
public:
    virtual ~PluginScreen() = default;

    /// The native window id of the screen.
    virtual std::uintptr_t windowId() const = 0;
    virtual void setCaption(const std::string& caption) = 0;

    /// The screen's database component AIBVEK.
    virtual void disconnectDatabase() = 0;
    virtual void setDatabaseName(const std::string& name) = 0;
    virtual void clearConnectionParams() = 0;
    virtual void addConnectionParam(const std::string& line) = 0;
    virtual void connectDatabase() = 0;

    /// The screen's width after it fills its parent.
    virtual int width() const = 0;
    /// The working panel Grupo1.
    virtual int panelWidth() const = 0;
    virtual void setPanelLeft(int left) = 0;
    virtual void showPanel() = 0;

    virtual void styleGridTitles() = 0;
    /// Moves the focus to the order field EPedido.
    virtual void focusOrderField() = 0;
    /// Shows the screen, not modally.
    virtual void show() = 0;
};

} // namespace vek

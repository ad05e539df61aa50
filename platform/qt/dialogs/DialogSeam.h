#pragma once

#include "platform/qt/dialogs/PrinterChoice.h"

#include <QString>

#include <memory>
#include <optional>

class QDialog;
class QWidget;

namespace vek::qt {

enum class SavedReportFormat { Pdf, PreparedReport };

/// Where and how the user chose to save a built report.
struct SaveTarget
{
    QString fileName;
    SavedReportFormat format = SavedReportFormat::Pdf;
};

/// A progress window of a long operation; closed when destroyed.
class ProgressWindow
{
public:
    virtual ~ProgressWindow() = default;
    /// done of total steps; answers false when the user asked to cancel.
    virtual bool setProgress(int done, int total) = 0;
};

/// Where the module's dialogs open (next to the message boxes' seam): the report preview, the
/// print and printer-setup dialogs, file dialogs, the page number prompt and progress
/// windows. The Qt implementation shows real dialogs; tests install one that answers at once.
/// Called on the user-interface thread only.
class DialogSeam
{
public:
    virtual ~DialogSeam() = default;
    /// Runs the dialog modally and returns its result code.
    virtual int exec(QDialog& dialog) = 0;
    /// Printer, copies, page range and orientation; returns false when cancelled.
    virtual bool printerSetup(QWidget* parent, PrinterChoice& choice, int pageCount) = 0;
    /// A file name and format to save a built report under; none when cancelled. A name given
    /// without an extension gets the chosen format's (".pdf", ".qrp").
    virtual std::optional<SaveTarget> saveReport(QWidget* parent, const QString& title) = 0;
    /// A saved report file to open; none when cancelled.
    virtual std::optional<QString> openReport(QWidget* parent) = 0;
    /// A page number from 1 to pageCount; none when cancelled.
    virtual std::optional<int> goToPage(QWidget* parent, int currentPage, int pageCount) = 0;
    /// Opens a progress window (owned by the caller).
    virtual std::unique_ptr<ProgressWindow> openProgress(QWidget* parent, const QString& caption) = 0;
};

/// Installs the seam (not owned; nullptr restores the real dialogs) and returns the previous.
DialogSeam* setDialogSeam(DialogSeam* seam);
/// The installed seam, or the one that shows real Qt dialogs.
DialogSeam& dialogSeam();

/// The seam that shows real Qt dialogs.
class QtDialogSeam : public DialogSeam
{
public:
    int exec(QDialog& dialog) override;
    bool printerSetup(QWidget* parent, PrinterChoice& choice, int pageCount) override;
    std::optional<SaveTarget> saveReport(QWidget* parent, const QString& title) override;
    std::optional<QString> openReport(QWidget* parent) override;
    std::optional<int> goToPage(QWidget* parent, int currentPage, int pageCount) override;
    std::unique_ptr<ProgressWindow> openProgress(QWidget* parent, const QString& caption) override;
};

} // namespace vek::qt

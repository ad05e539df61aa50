/*
 * Opens the module's dialogs through one replaceable object. Callers ask dialogSeam() for it and
 * get the installed seam or, failing that, a shared Qt implementation. The Qt methods that ask for
 * a choice block until the user answers and turn a cancel into false or an empty optional;
 * openProgress instead returns at once with a window the caller drives. The seam pointer is a
 * plain global without a lock, so installing and using it belong on one thread.
 */
#include "platform/qt/dialogs/DialogSeam.h"

#include <QApplication>
#include <QDialog>
#include <QFileDialog>
#include <QInputDialog>
#include <QPrintDialog>
#include <QPrinter>
#include <QProgressDialog>

namespace vek::qt {
namespace {

// Whoever installs a seam must keep it alive until another one, or nullptr, has replaced it here.
DialogSeam* g_seam = nullptr;

const QString kPdfFilter = QStringLiteral("PDF (*.pdf)");
// saveReport compares the dialog's selected filter with this text to find the format, so offer and
// comparison must share the constant.
const QString kReportFilter = QStringLiteral("Relat\u00F3rio preparado (*.qrp)");

class QtProgressWindow : public ProgressWindow
{
public:
    QtProgressWindow(QWidget* parent, const QString& caption)
        : m_dialog(caption, QStringLiteral("Cancelar"), 0, 0, parent)
    {
        m_dialog.setWindowModality(Qt::WindowModal);
        // Without this the dialog would hold itself back for Qt's default delay. Its range of 0 to
        // 0 shows a busy bar until the first setProgress.
        m_dialog.setMinimumDuration(0);
        m_dialog.show();
    }

    bool setProgress(int done, int total) override
    {
        // The maximum goes first, so that the new value is judged against the new range.
        m_dialog.setMaximum(total);
        m_dialog.setValue(done);
        // The caller's loop holds the thread, so a click on Cancelar is noticed only if events run
        // here, before the flag is read. Other queued handlers may run as well.
        QApplication::processEvents();
        return !m_dialog.wasCanceled();
    }

private:
    QProgressDialog m_dialog;
};

} // namespace

DialogSeam* setDialogSeam(DialogSeam* seam)
{
    DialogSeam* previous = g_seam;
    g_seam = seam;
    return previous;
}

DialogSeam& dialogSeam()
{
    static QtDialogSeam real;
    return g_seam ? *g_seam : real;
}

int QtDialogSeam::exec(QDialog& dialog)
{
    return dialog.exec();
}

bool QtDialogSeam::printerSetup(QWidget* parent, PrinterChoice& choice, int pageCount)
{
    QPrinter printer(QPrinter::HighResolution);
    applyPrinterChoice(printer, choice);
    QPrintDialog dialog(&printer, parent);
    // A page count of 0 still gives the valid range 1 to 1.
    dialog.setMinMax(1, std::max(1, pageCount));
    dialog.setOption(QAbstractPrintDialog::PrintPageRange, true);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    // Reached only on acceptance, so a cancelled dialog leaves the caller's choice as it was.
    choice = printerChoiceOf(printer);
    return true;
}

std::optional<SaveTarget> QtDialogSeam::saveReport(QWidget* parent, const QString& title)
{
    QFileDialog dialog(parent, QStringLiteral("Salvar"), title,
                       kPdfFilter + QStringLiteral(";;") + kReportFilter);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.selectNameFilter(kPdfFilter);
    // A name typed without an extension gets the chosen format's, before the dialog checks
    // whether that file exists.
    dialog.setDefaultSuffix(QStringLiteral("pdf"));
    QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog, [&dialog](const QString& filter) {
        dialog.setDefaultSuffix(filter == kReportFilter ? QStringLiteral("qrp") : QStringLiteral("pdf"));
    });
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    const QString fileName = dialog.selectedFiles().constFirst();
    if (fileName.isEmpty())
        return std::nullopt;
    // The selected filter decides the format, not the extension: "x.qrp" typed under the PDF
    // filter is returned as Pdf.
    return SaveTarget{fileName, dialog.selectedNameFilter() == kReportFilter
                                    ? SavedReportFormat::PreparedReport
                                    : SavedReportFormat::Pdf};
}

std::optional<QString> QtDialogSeam::openReport(QWidget* parent)
{
    const QString fileName =
        QFileDialog::getOpenFileName(parent, QStringLiteral("Abrir"), QString(), kReportFilter);
    if (fileName.isEmpty())
        return std::nullopt;
    return fileName;
}

std::optional<int> QtDialogSeam::goToPage(QWidget* parent, int currentPage, int pageCount)
{
    // getInt returns a number on cancel too, so only this flag tells a cancel from a chosen page.
    bool accepted = false;
    const int page = QInputDialog::getInt(parent, QStringLiteral("Ir para"),
                                          QStringLiteral("P\u00E1gina:"), currentPage, 1,
                                          std::max(1, pageCount), 1, &accepted);
    if (!accepted)
        return std::nullopt;
    return page;
}

std::unique_ptr<ProgressWindow> QtDialogSeam::openProgress(QWidget* parent, const QString& caption)
{
    return std::make_unique<QtProgressWindow>(parent, caption);
}

} // namespace vek::qt

/*
 * Stands in for the program's dialogs while a test runs: each override notes its call in a public
 * list or counter and hands back the answer the test has put in the matching field. Constructing
 * the object installs it and destroying it puts the previous seam back, so nested ones must go in
 * reverse order. An answer left empty is returned as no choice.
 */
#pragma once

#include "platform/qt/dialogs/DialogSeam.h"

#include <QDialog>

#include <functional>
#include <utility>
#include <vector>

namespace vek::test {

/// Answers every dialog at once and records what was asked; installed for its lifetime.
/// exec runs onExec (which may drive the dialog and close it) instead of a modal loop.
class RecordingDialogSeam : public qt::DialogSeam
{
public:
    RecordingDialogSeam() : m_previous(qt::setDialogSeam(this)) {}
    ~RecordingDialogSeam() override { qt::setDialogSeam(m_previous); }
    RecordingDialogSeam(const RecordingDialogSeam&) = delete;
    RecordingDialogSeam& operator=(const RecordingDialogSeam&) = delete;

    int exec(QDialog& dialog) override
    {
        // Counted before onExec runs, so the callback already sees its own dialog in execs.
        ++execs;
        if (onExec)
            onExec(dialog);
        // No event loop runs here: unless onExec calls accept, reject or done, a fresh QDialog
        // still reports 0, which is QDialog::Rejected.
        return dialog.result();
    }

    bool printerSetup(QWidget*, qt::PrinterChoice& choice, int pageCount) override
    {
        printerSetupPageCounts.push_back(pageCount);
        // The page count is already recorded here, so a refused setup is listed too; choice then
        // stays as the caller passed it.
        if (!printerAnswer)
            return false;
        choice = *printerAnswer;
        return true;
    }

    std::optional<qt::SaveTarget> saveReport(QWidget*, const QString& title) override
    {
        saveTitles.push_back(title);
        return saveAnswer;
    }

    std::optional<QString> openReport(QWidget*) override { return openAnswer; }

    std::optional<int> goToPage(QWidget*, int, int pageCount) override
    {
        goToPageCounts.push_back(pageCount);
        return pageAnswer;
    }

    class Progress : public qt::ProgressWindow
    {
    public:
        explicit Progress(std::vector<std::pair<int, int>>& steps) : m_steps(steps) {}
        bool setProgress(int done, int total) override
        {
            m_steps.emplace_back(done, total);
            return true;
        }

    private:
        // Refers to the seam's progressSteps, so the seam must outlive its progress windows.
        // Successive windows append to the same list, with nothing marking where one ends.
        std::vector<std::pair<int, int>>& m_steps;
    };

    std::unique_ptr<qt::ProgressWindow> openProgress(QWidget*, const QString& caption) override
    {
        progressCaptions.push_back(caption);
        return std::make_unique<Progress>(progressSteps);
    }

    std::function<void(QDialog&)> onExec;
    std::optional<qt::PrinterChoice> printerAnswer;
    std::optional<qt::SaveTarget> saveAnswer;
    std::optional<QString> openAnswer;
    std::optional<int> pageAnswer;

    int execs = 0;
    std::vector<int> printerSetupPageCounts;
    std::vector<QString> saveTitles;
    std::vector<int> goToPageCounts;
    std::vector<QString> progressCaptions;
    std::vector<std::pair<int, int>> progressSteps;

private:
    qt::DialogSeam* m_previous;
};

} // namespace vek::test

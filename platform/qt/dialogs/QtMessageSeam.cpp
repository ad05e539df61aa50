/*
 * Shows a message request as a Qt message box and answers in the request's own button codes.
 * show() converts the texts, picks an icon, adds the buttons whose bits are set and maps the
 * pressed one back through the same table.
 */
#include "platform/qt/dialogs/QtMessageSeam.h"

#include "platform/qt/text/QtText.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>

namespace vek::qt {
namespace {

QString displayText(const std::string& text)
{
    QString shown = fromCp1252(text);
    // Pairs go first: in the other order "a\r\nb" would end up with two line breaks instead of
    // one.
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    shown.replace(u'\r', u'\n');
    return shown;
}

} // namespace

int QtMessageSeam::show(const MessageRequest& request)
{
    QMessageBox::Icon icon = QMessageBox::Information;
    switch (request.kind) {
    case MessageKind::Information:
        icon = QMessageBox::Information;
        break;
    case MessageKind::Warning:
        icon = QMessageBox::Warning;
        break;
    case MessageKind::Error:
        icon = QMessageBox::Critical;
        break;
    case MessageKind::Confirmation:
        icon = QMessageBox::Question;
        break;
    }
    QMessageBox box(icon, fromCp1252(request.caption), displayText(request.text),
                    QMessageBox::NoButton, QApplication::activeWindow());
    struct Pair
    {
        int ours;
        QMessageBox::StandardButton theirs;
        const char16_t* caption; ///< as the users' system labels it
    };
    // The row order also decides the default button, since the first one added gets it: a request
    // for No and Cancel defaults to No.
    const Pair pairs[] = {{ButtonOk, QMessageBox::Ok, u"OK"},
                          {ButtonYes, QMessageBox::Yes, u"&Sim"},
                          {ButtonNo, QMessageBox::No, u"&N\u00E3o"},
                          {ButtonCancel, QMessageBox::Cancel, u"Cancelar"}};
    for (const Pair& pair : pairs) {
        if (!(request.buttons & pair.ours))
            continue;
        QPushButton* button = box.addButton(pair.theirs);
        button->setText(QString::fromUtf16(pair.caption));
        // The first button is the default one, as on the users' system: Enter answers Sim.
        if (!box.defaultButton())
            box.setDefaultButton(button);
    }
    const int answer = box.exec();
    for (const Pair& pair : pairs) {
        if (answer == pair.theirs)
            return pair.ours;
    }
    // A result that matches no row counts as Cancel if that was offered, otherwise as OK.
    return (request.buttons & ButtonCancel) ? ButtonCancel : ButtonOk;
}

void installQtMessageSeamIfNone()
{
    // Static, because the installed pointer must stay valid after this function returns.
    static QtMessageSeam seam;
    if (!messageSeam())
        setMessageSeam(&seam);
}

} // namespace vek::qt

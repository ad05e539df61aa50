/*
 * A small Qt form with one database object; the constructor wires both, and closing runs
 * disconnect, host notice and deletion in that order.
 */
#include "plugin/StandInScreen.h"

#include "data/InfoIBDatabase.h"
#include "plugin/HostNotifications.h"

#include <QCloseEvent>


namespace vek {

StandInScreen::StandInScreen(QWidget* parent)
    : QWidget(parent), m_database(std::make_unique<TInfoIBDatabase>(nullptr))
{
    // AIBVEK borrows the object m_database owns, so it must not be deleted.
    AIBVEK = m_database.get();
    AIBVEK->setName("AIBVEK");
    setObjectName(QStringLiteral("FormPrincipal"));
    setAttribute(Qt::WA_DeleteOnClose);
    resize(800, 544);
    Grupo1 = new QFrame(this);
    Grupo1->setObjectName(QStringLiteral("Grupo1"));
    Grupo1->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    Grupo1->setGeometry(10, 35, 719, 390);
    Grupo1->hide();
    EPedido = new QLineEdit(Grupo1);
    EPedido->setObjectName(QStringLiteral("EPedido"));
    EPedido->setGeometry(57, 8, 73, 22);
}

StandInScreen::~StandInScreen() = default;

void StandInScreen::closeEvent(QCloseEvent* event)
{
    // A failed disconnect is swallowed, so the host still gets its notice.
    try {
        AIBVEK->setConnected(false);
    } catch (...) {
    }
    NotifyHostClosed();
    event->accept();
}

} // namespace vek

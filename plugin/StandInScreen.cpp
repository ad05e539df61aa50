#include "plugin/StandInScreen.h"

#include "platform/core/Exception.h"
#include "plugin/HostNotifications.h"

#include <QCloseEvent>

#include <filesystem>

namespace vek {

void StandInDatabase::setConnected(bool connected)
{
    if (connected && !std::filesystem::is_regular_file(m_databaseName))
        throw EDatabaseError("Unable to connect to database '" + m_databaseName + "'");
    m_connected = connected;
}

StandInScreen::StandInScreen(QWidget* parent) : QWidget(parent)
{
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

void StandInScreen::closeEvent(QCloseEvent* event)
{
    try {
        AIBVEK.setConnected(false);
    } catch (...) {
    }
    NotifyHostClosed();
    event->accept();
}

} // namespace vek

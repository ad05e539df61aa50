/*
 * Turns SIGINT and SIGTERM into calls of a callback, through a signal descriptor that the Qt event
 * loop watches. The signals have to be blocked before the descriptor is of use, since an unblocked
 * one takes its normal action instead of waiting to be read. Separately, dismissModalWindow gets a
 * modal window out of the way in up to two calls, Escape first and then a forced end.
 */
#include "host/HostSignals.h"

#include "platform/core/base/Exception.h"

#include <QApplication>
#include <QDialog>
#include <QKeyEvent>
#include <QPointer>
#include <QSocketNotifier>

#include <csignal>

#include <sys/signalfd.h>
#include <unistd.h>

namespace vek {
namespace {

sigset_t closingSignals()
{
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    return set;
}

} // namespace

bool dismissModalWindow()
{
    // The window that last got Escape. QPointer turns null when that widget is destroyed, so a new
    // window at the same address starts with Escape again.
    static QPointer<QWidget> answered;
    QWidget* modal = QApplication::activeModalWidget();
    if (!modal)
        return false;
    if (modal == answered) {
        if (auto* dialog = qobject_cast<QDialog*>(modal))
            dialog->done(QDialog::Rejected);
        else
            modal->close();
        return true;
    }
    answered = modal;
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(modal, &escape);
    return true;
}

void HostSignals::blockBeforeThreadsStart()
{
    const sigset_t set = closingSignals();
    ::pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

HostSignals::HostSignals(std::function<void(int)> onSignal, QObject* parent)
    : QObject(parent), m_onSignal(std::move(onSignal))
{
    const sigset_t set = closingSignals();
    // Non-blocking, so that the loop in readSignals ends once nothing is pending; close-on-exec
    // keeps the descriptor out of programs the process starts.
    m_descriptor = ::signalfd(-1, &set, SFD_NONBLOCK | SFD_CLOEXEC);
    if (m_descriptor < 0)
        throw Exception("Cannot read the signals SIGINT and SIGTERM");
    m_notifier = new QSocketNotifier(m_descriptor, QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &HostSignals::readSignals);
}

HostSignals::~HostSignals()
{
    ::close(m_descriptor);
}

void HostSignals::readSignals()
{
    signalfd_siginfo info{};
    // One activation may find both signals waiting, so it reads until a read yields no full
    // record.
    while (::read(m_descriptor, &info, sizeof info) == static_cast<ssize_t>(sizeof info)) {
        if (m_onSignal)
            m_onSignal(static_cast<int>(info.ssi_signo));
    }
}

} // namespace vek

#pragma once

#include <QCoreApplication>
#include <QEvent>
#include <QList>
#include <QPointer>
#include <QTest>
#include <QWidget>

#include <memory>
#include <vector>

namespace vek::test {

/// The host application's windows that a test opens screens in: shown top-level widgets,
/// freed together by clear() or with the holder.
class HostWindows
{
public:
    /// Opens a shown host window of the given size, its native window made.
    QWidget* open(int width, int height = 600)
    {
        auto host = std::make_unique<QWidget>();
        host->resize(width, height);
        host->show();
        host->winId();
        m_hosts.push_back(std::move(host));
        return m_hosts.back().get();
    }

    /// Closes and frees every host window.
    void clear() { m_hosts.clear(); }

private:
    std::vector<std::unique_ptr<QWidget>> m_hosts;
};

/// Runs `open` and returns the direct child of `host` of type T that it added, or nullptr.
template <typename T, typename Open>
T* openedChild(QWidget* host, Open open)
{
    const QList<T*> before = host->findChildren<T*>(Qt::FindDirectChildrenOnly);
    open();
    for (T* child : host->findChildren<T*>(Qt::FindDirectChildrenOnly))
        if (!before.contains(child))
            return child;
    return nullptr;
}

/// Closes a screen and checks that it has freed itself once the deferred deletes have run.
inline void closeScreen(QWidget* screen)
{
    QPointer<QWidget> guard(screen);
    QVERIFY(screen->close());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY2(guard.isNull(), "a closed screen frees itself");
}

} // namespace vek::test

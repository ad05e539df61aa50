#pragma once

#include <QFrame>
#include <QLineEdit>
#include <QWidget>

#include <memory>

namespace vek {

class TInfoIBDatabase;

/// A minimal deliveries screen with what the entry points touch: the hidden panel Grupo1, the
/// order field EPedido and the database AIBVEK. Closing it disconnects, tells the host and
/// frees it.
class StandInScreen : public QWidget
{
    Q_OBJECT

public:
    explicit StandInScreen(QWidget* parent = nullptr);
    ~StandInScreen() override;

    void StyleGridTitles() {}

    QFrame* Grupo1;
    QLineEdit* EPedido;
    TInfoIBDatabase* AIBVEK;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    std::unique_ptr<TInfoIBDatabase> m_database;
};

} // namespace vek

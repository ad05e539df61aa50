#pragma once

#include <QFrame>
#include <QLineEdit>
#include <QWidget>

#include <string>
#include <vector>

namespace vek {

/// The database component of StandInScreen: a name and parameter lines. Connecting checks only
/// that the name is a file that exists.
class StandInDatabase
{
public:
    const std::string& databaseName() const { return m_databaseName; }
    void setDatabaseName(std::string name) { m_databaseName = std::move(name); }
    std::vector<std::string>& params() { return m_params; }
    bool connected() const { return m_connected; }
    /// Throws vek::EDatabaseError when the database cannot be reached.
    void setConnected(bool connected);

private:
    std::string m_databaseName;
    std::vector<std::string> m_params;
    bool m_connected = false;
};

/// A minimal deliveries screen with what the entry points touch: the hidden panel Grupo1, the
/// order field EPedido and the database AIBVEK. Closing it disconnects, tells the host and
/// frees it.
class StandInScreen : public QWidget
{
    Q_OBJECT

public:
    explicit StandInScreen(QWidget* parent = nullptr);

    void StyleGridTitles() {}

    QFrame* Grupo1;
    QLineEdit* EPedido;
    StandInDatabase AIBVEK;

protected:
    void closeEvent(QCloseEvent* event) override;
};

} // namespace vek

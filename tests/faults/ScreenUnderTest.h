#pragma once

#include "platform/core/dataset/FloatField.h"
#include "platform/core/dataset/IntegerField.h"
#include "platform/core/dataset/StringField.h"
#include "platform/core/text/DateTime.h"
#include "platform/core/text/RegionalSettings.h"
#include "screens/ErrorLog.h"
#include "screens/FormPrincipal.h"
#include "support/RecordingMessageSeam.h"
#include "support/ScopedVariable.h"
#include "support/TestEnvironment.h"

#include <QApplication>
#include <QLineEdit>
#include <QPointer>
#include <QRadioButton>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace vek::test {

/// One record of the delivery list, as text, for comparing whole lists.
inline std::string deliveryRow(TFormPrincipal& screen)
{
    std::ostringstream row;
    row << screen.CS_DadosCodigo->asInteger() << '|' << screen.CS_DadosCliente->asString() << '|'
        << screen.CS_DadosCidade->asString() << '|' << screen.CS_DadosValor->asFloat() << '|'
        << screen.CS_DadosTipo->asString() << '|' << screen.CS_DadosPedido->asInteger();
    return row.str();
}

inline std::vector<std::string> deliveryList(TFormPrincipal& screen)
{
    std::vector<std::string> rows;
    screen.CS_Dados.first();
    while (!screen.CS_Dados.eof()) {
        rows.push_back(deliveryRow(screen));
        screen.CS_Dados.next();
    }
    return rows;
}

inline std::string readWholeFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

/// The deliveries screen as the host opens it, on a database and a settings file the test
/// chooses, its error log and list journal in folders of the test, every box recorded. The
/// look-up and the add go through real key events.
class ScreenUnderTest
{
public:
    /// settings is the text of the settings file (empty: no file, direct mode).
    ScreenUnderTest(const std::string& name, const std::string& database, const std::string& user,
                    const std::string& password, const std::string& settings,
                    const std::string& logFolder = {})
        : m_logFolder(logFolder.empty() ? tempDir() + "/" + name + "-log" : logFolder),
          m_journalFolder(tempDir() + "/" + name + "-journal"),
          m_stateFolder(tempDir() + "/" + name + "-state")
    {
        std::filesystem::create_directories(m_logFolder);
        std::filesystem::create_directories(m_journalFolder);
        const std::string settingsFile = tempDir() + "/" + name + ".ini";
        std::filesystem::remove(settingsFile);
        if (!settings.empty())
            std::ofstream(settingsFile, std::ios::binary) << settings;
        m_iniVariable.emplace("VEK_INI", settingsFile);

        m_screen = new TFormPrincipal(nullptr, {});
        m_screen->setWindowTitle(QString::fromUtf8("Relatório de Entregas"));
        m_screen->setErrorLog(ErrorLog(
            m_logFolder, [] { return encodeDate(2026, 12, 22) + encodeTime(14, 5, 9, 0); },
            RegionalSettings::portugueseBrazil(), m_stateFolder));
        m_screen->setJournalFolders({m_journalFolder});
        m_screen->AIBVEK.setDatabaseName(database);
        m_screen->AIBVEK.params() = {"user_name=" + user, "password=" + password};
        m_screen->AIBVEK.setConnected(true);
        m_screen->Grupo1->show();
        m_screen->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(m_screen));
        m_screen->RecoverDeliveryList();
    }

    ~ScreenUnderTest() { delete m_screen; }
    ScreenUnderTest(const ScreenUnderTest&) = delete;
    ScreenUnderTest& operator=(const ScreenUnderTest&) = delete;

    TFormPrincipal& screen() { return *m_screen; }
    RecordingMessageSeam& boxes() { return m_boxes; }
    std::string logPath() const { return m_logFolder + "/" + ErrorLog::kFileName; }
    std::string log() const { return readWholeFile(logPath()); }
    const std::string& logFolder() const { return m_logFolder; }
    /// The log in the state folder, which takes the records the log folder cannot.
    std::string fallbackLog() const
    {
        return readWholeFile(m_stateFolder + "/" + ErrorLog::kFileName);
    }

    /// Types the order number into the order field and presses Enter, as a user does.
    void lookUp(const std::string& order)
    {
        focus(m_screen->EPedido);
        // After a failed look-up the field keeps its text: the user types over it.
        m_screen->EPedido->selectAll();
        QTest::keyClicks(m_screen->EPedido, QString::fromStdString(order));
        QTest::keyClick(m_screen->EPedido, Qt::Key_Return);
    }

    /// After a look-up: the order was found (the focus went on to the cash button) and the
    /// red texts show it.
    bool found() const { return QApplication::focusWidget() == m_screen->RDinheiro; }

    /// Looks the order up and adds it as cash; false when the look-up did not find it.
    bool lookUpAndAdd(const std::string& order)
    {
        lookUp(order);
        if (!found())
            return false;
        QTest::keyClick(m_screen->RDinheiro, Qt::Key_Return);
        return true;
    }

    /// The last box's text, empty when none was shown.
    std::string lastBox() const
    {
        std::string text =
            m_boxes.requests.empty() ? std::string("no box") : m_boxes.requests.back().text;
        QWidget* focused = QApplication::focusWidget();
        text += "; focus on ";
        text += focused ? focused->objectName().toStdString() : std::string("nothing");
        return text;
    }

private:
    void focus(QWidget* widget)
    {
        m_screen->activateWindow();
        widget->setFocus();
        for (int i = 0; i < 100 && !widget->hasFocus(); ++i)
            QTest::qWait(10);
    }

    RecordingMessageSeam m_boxes;
    std::string m_logFolder;
    std::string m_journalFolder;
    std::string m_stateFolder;
    std::optional<ScopedVariable> m_iniVariable;
    QPointer<TFormPrincipal> m_screen;
};

} // namespace vek::test

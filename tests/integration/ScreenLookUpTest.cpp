/*
 * Runs one look-up test twice, with the test parameter picking the mode. The fixture prepares a
 * database file, a settings path and, for web mode, a server process before it builds the form and
 * connects it. The test then drives the form's own transaction and query and reads the results
 * from the form's field objects.
 */
#include "data/InfoIBDatabase.h"
#include "data/InfoIBQuery.h"
#include "platform/core/dataset/DateTimeField.h"
#include "platform/core/dataset/FloatField.h"
#include "platform/core/dataset/IntegerField.h"
#include "platform/core/dataset/StringField.h"
#include "platform/core/text/DateTime.h"
#include "screens/FormPrincipal.h"

#include "support/DatabaseFile.h"
#include "support/RecordingMessageSeam.h"
#include "support/ScopedVariable.h"
#include "support/TestEnvironment.h"
#include "support/WebServerProcess.h"

#include <QApplication>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>

// The deliveries screen's own Qry_Pedidos, set up by the screen, running the look-up statement
// in direct mode and in web-server mode, as the settings file chooses.

namespace {

using vek::TFormPrincipal;
using vek::test::DatabaseFile;

// The web server checks it; the embedded engine of the direct mode takes any.
constexpr const char* kPassword = "Senha-da-Tela 5";

class ScreenLookUp : public ::testing::TestWithParam<bool>
{
protected:
    static void SetUpTestSuite()
    {
        // QApplication keeps a reference to argc and uses argv for as long as it lives, so these
        // are static rather than locals.
        static int argc = 1;
        static char name[] = "vek_screen_lookup_tests";
        static char* argv[] = {name, nullptr};
        if (!QApplication::instance())
            s_application = new QApplication(argc, argv);
    }

    void SetUp() override
    {
        m_file = std::make_unique<DatabaseFile>("screen-lookup");
        // Any leftover settings file is removed, so direct mode starts with none and cannot
        // inherit the web settings of an earlier run.
        m_settings = (std::filesystem::path(vek::test::tempDir()) / "VEK-screen.ini").string();
        std::filesystem::remove(m_settings);
        m_iniVariable.emplace("VEK_INI", m_settings);
        if (GetParam()) {
            m_server = std::make_unique<vek::test::WebServerProcess>(
                vek::test::ServedDatabases().database(m_file->path()).user("SYSDBA", kPassword));
            // The temporary stream closes at the end of this statement, so the settings are on
            // disk before the form is built.
            std::ofstream(m_settings, std::ios::binary)
                << "[General]\nWebServerActive=1\nURLBase=" << m_server->url() << "\n";
        }
        m_form = std::make_unique<TFormPrincipal>();
        m_form->AIBVEK.setDatabaseName(m_file->path());
        m_form->AIBVEK.params() = {"user_name=SYSDBA", std::string("password=") + kPassword};
        m_form->AIBVEK.setConnected(true);
    }

    void lookUp(int order)
    {
        m_form->Tr_Pedidos.setActive(false);
        m_form->Tr_Pedidos.setActive(true);
        m_form->Qry_Pedidos.params().paramByName("xpedido").setAsInteger(order);
        // The query is closed first so that opening it runs the statement again with the new
        // parameter, inside the transaction just restarted.
        m_form->Qry_Pedidos.close();
        m_form->Qry_Pedidos.openQuery();
    }

    static QApplication* s_application;
    // Members are destroyed in reverse order: the form goes first, while the server, the variable
    // and the database file still exist.
    std::unique_ptr<DatabaseFile> m_file;
    std::string m_settings;
    std::optional<vek::test::ScopedVariable> m_iniVariable;
    std::unique_ptr<vek::test::WebServerProcess> m_server;
    vek::test::RecordingMessageSeam m_boxes;
    std::unique_ptr<TFormPrincipal> m_form;
};

QApplication* ScreenLookUp::s_application = nullptr;

TEST_P(ScreenLookUp, QryPedidosReadsTheOrderIntoTheScreensFields)
{
    // Without this check, both runs could pass through the same mode unnoticed.
    EXPECT_EQ(m_form->AIBVEK.webMode(), GetParam());
    lookUp(1008);
    ASSERT_EQ(m_form->Qry_Pedidos.recordCount(), 1);
    EXPECT_EQ(m_form->Qry_PedidosPEDIDO->asInteger(), 1008);
    EXPECT_EQ(m_form->Qry_PedidosDATA->asDateTime(), vek::encodeDate(2026, 12, 8));
    EXPECT_EQ(m_form->Qry_PedidosCOD_CLIENTE->asInteger(), 8);
    // The literal is split because "e" is a hex digit and would otherwise be read as part of the
    // \xF5 escape.
    EXPECT_EQ(m_form->Qry_PedidosNOME_RAZAO->asString(), "Loja O'Brien Importa\xE7\xF5"
                                                         "es");
    EXPECT_EQ(m_form->Qry_PedidosCIDADE->asString(), "Curitiba");
    // The expected total is 6172.835, compared with a tolerance because it is a floating-point
    // product.
    EXPECT_NEAR(m_form->Qry_PedidosTOTAL->asFloat(), 5 * 1234.567, 1e-9);
    EXPECT_FALSE(m_form->Tr_Pedidos.active());
    EXPECT_TRUE(m_boxes.requests.empty());

    lookUp(1012); // the customer is missing: no row
    EXPECT_EQ(m_form->Qry_Pedidos.recordCount(), 0);
    // An empty result still leaves the query open.
    EXPECT_TRUE(m_form->Qry_Pedidos.active());
}

INSTANTIATE_TEST_SUITE_P(Modes, ScreenLookUp, ::testing::Values(false, true), [](const auto& info) {
    return std::string(info.param ? "WebServer" : "Direct");
});

} // namespace

// The deliveries screen's look-up through its behaviour and a recording face, with no toolkit:
// a real database file on the embedded engine, directly or through the reference web server.
#include "screens/behaviour/DeliveriesBehaviour.h"

#include "platform/core/base/MessageSeam.h"
#include "platform/core/dataset/FloatField.h"
#include "platform/core/dataset/IntegerField.h"
#include "platform/core/dataset/StringField.h"
#include "platform/core/text/DateTime.h"
#include "platform/core/text/RegionalSettings.h"

#include "support/DatabaseFile.h"
#include "support/OtherAttachments.h"
#include "support/RecordingDeliveriesFace.h"
#include "support/RecordingMessageSeam.h"
#include "support/RecordingWaitSeam.h"
#include "support/ScopedVariable.h"
#include "support/TemporaryFolder.h"
#include "support/TestEnvironment.h"
#include "support/WebServerProcess.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

namespace {

using vek::DeliveriesBehaviour;
using vek::DeliveriesControl;
using vek::OrderTexts;
using vek::test::DatabaseFile;
using vek::test::RecordingDeliveriesFace;

constexpr const char* kPassword = "Senha-da-Tela 5";
const std::string kBoxTail = "\r\rPara mais informa\xE7\xF5"
                             "es fale com o Administrador do Sistema";

enum class Outcome { Found, NotFound, NoNumber };

// One order number typed and Enter pressed in the order field.
struct LookUpCase
{
    const char* name;
    const char* typed;
    Outcome outcome;
    OrderTexts shown;
    const char* message; ///< the box's text
};

const OrderTexts kOrder1001{"01/12/2026", "195,36", "1", "Padaria S\xE3o Jo\xE3o Ltda",
                            "Ribeir\xE3o Preto"};

const LookUpCase kLookUpCases[] = {
    {"Found", "1001", Outcome::Found, kOrder1001, ""},
    {"LeadingBlank", " 1001", Outcome::NoNumber, {}, "' 1001' is not a valid integer value"},
    {"FoundWithPlus", "+1001", Outcome::Found, kOrder1001, ""},
    {"Unknown", "9999", Outcome::NotFound, {}, "Pedido n\xE3o encontrado."},
    {"WithoutCustomer", "1012", Outcome::NotFound, {}, "Pedido n\xE3o encontrado."},
    {"MinusZero", "-0", Outcome::NotFound, {}, "Pedido n\xE3o encontrado."},
    {"Letter", "12a", Outcome::NoNumber, {}, "'12a' is not a valid integer value"},
    {"Empty", "", Outcome::NoNumber, {}, "'' is not a valid integer value"},
    {"TrailingBlank", "1001 ", Outcome::NoNumber, {}, "'1001 ' is not a valid integer value"},
    {"PastInt32", "2147483648", Outcome::NoNumber, {}, "'2147483648' is not a valid integer value"},
};

std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The screen's behaviour on a database of its own, directly or through the reference web
// server, its error log and journal in a folder of the test, every box and wait window recorded.
class BehaviourOnDatabase
{
protected:
    void open(bool web)
    {
        vek::setApplicationTitle("VEK");
        m_file = std::make_unique<DatabaseFile>("behaviour-lookup");
        m_settings = (std::filesystem::path(vek::test::tempDir()) / "VEK-behaviour.ini").string();
        std::filesystem::remove(m_settings);
        m_iniVariable.emplace("VEK_INI", m_settings);
        if (web) {
            m_server = std::make_unique<vek::test::WebServerProcess>(
                vek::test::ServedDatabases().database(m_file->path()).user("SYSDBA", kPassword));
            std::ofstream(m_settings, std::ios::binary)
                << "[General]\nWebServerActive=1\nWebServerShowWait=1\nURLBase=" << m_server->url()
                << "\n";
        }
        m_face.screenCaption = "Relat\xF3rio de Entregas";
        m_face.activeName = "EPedido";
        m_screen = std::make_unique<DeliveriesBehaviour>(m_face,
                                                         vek::RegionalSettings::portugueseBrazil());
        m_face.behaviour = m_screen.get();
        m_screen->setErrorLog(vek::ErrorLog(
            m_logFolder.path().string(), [] { return vek::encodeDate(2026, 12, 22); },
            vek::RegionalSettings::portugueseBrazil()));
        m_screen->setJournalFolders({m_logFolder.path().string()});
        m_screen->AIBVEK.setDatabaseName(m_file->path());
        m_screen->AIBVEK.params() = {"user_name=SYSDBA", std::string("password=") + kPassword};
        m_screen->AIBVEK.setConnected(true);
        ASSERT_EQ(m_screen->AIBVEK.webMode(), web);
        // The user is in the order field, which its enter handler emptied.
        m_face.moveFocus(DeliveriesControl::EPedido);
        m_face.focusMoves.clear();
    }

    // Types text into the order field and presses Enter, as its key-down handler sees it.
    void typeAndEnter(const std::string& text)
    {
        m_face.order = text;
        vek::TKey key = vek::VK_RETURN;
        m_screen->EPedidoKeyDown(key, 0);
    }

    std::unique_ptr<DatabaseFile> m_file;
    std::string m_settings;
    std::optional<vek::test::ScopedVariable> m_iniVariable;
    std::unique_ptr<vek::test::WebServerProcess> m_server;
    vek::test::TemporaryFolder m_logFolder{"vek-behaviour-lookup"};
    vek::test::RecordingMessageSeam m_boxes;
    vek::test::RecordingWaitSeam m_waits;
    RecordingDeliveriesFace m_face;
    std::unique_ptr<DeliveriesBehaviour> m_screen;
};

class DeliveriesLookUp : public BehaviourOnDatabase,
                         public ::testing::TestWithParam<std::tuple<bool, LookUpCase>>
{
protected:
    void SetUp() override { open(web()); }
    void TearDown() override { m_screen.reset(); }

    bool web() const { return std::get<0>(GetParam()); }
    const LookUpCase& row() const { return std::get<1>(GetParam()); }
};

TEST_P(DeliveriesLookUp, ShowsTheOrderOrSaysWhyNot)
{
    std::vector<int> waitWindowsAtBoxes;
    m_boxes.onShow = [&] { waitWindowsAtBoxes.push_back(m_waits.openWindows()); };
    typeAndEnter(row().typed);
    // Through the web server the wait window is up during the request and gone before any box;
    // a text that is no number sends no request.
    const bool requested = web() && row().outcome != Outcome::NoNumber;
    ASSERT_EQ(m_waits.requests.size(), requested ? 1u : 0u);
    if (requested) {
        EXPECT_EQ(m_waits.requests[0].caption, "Aguarde...");
        EXPECT_EQ(m_waits.requests[0].text, "Conectando ao WebServer");
    }
    EXPECT_EQ(m_waits.openWindows(), 0);
    EXPECT_EQ(waitWindowsAtBoxes, std::vector<int>(m_boxes.requests.size(), 0));
    const std::string log = readFile(m_logFolder.file("VEKError.log"));
    EXPECT_EQ(m_face.shown, row().shown);
    switch (row().outcome) {
    case Outcome::Found:
        EXPECT_TRUE(m_boxes.requests.empty())
            << (m_boxes.requests.empty() ? "" : m_boxes.requests[0].text);
        // The focus goes to the payment-type group, and the field's own Enter goes on from
        // there (to RDinheiro).
        EXPECT_EQ(m_face.focusMoves, std::vector<DeliveriesControl>{DeliveriesControl::G1});
        EXPECT_EQ(m_face.orderFieldMovesFocus, true);
        EXPECT_EQ(m_screen->Qry_Pedidos.recordCount(), 1);
        EXPECT_TRUE(log.empty()) << log;
        break;
    case Outcome::NotFound:
        ASSERT_EQ(m_boxes.requests.size(), 1u);
        EXPECT_EQ(m_boxes.requests[0].kind, vek::MessageKind::Error);
        EXPECT_EQ(m_boxes.requests[0].caption, "VEK");
        EXPECT_EQ(m_boxes.requests[0].text, row().message);
        EXPECT_EQ(m_boxes.requests[0].buttons, vek::ButtonOk);
        // Back in the order field, the typed text kept and the Enter's move stopped.
        EXPECT_EQ(m_face.focusMoves, std::vector<DeliveriesControl>{DeliveriesControl::EPedido});
        EXPECT_EQ(m_face.orderFieldMovesFocus, false);
        EXPECT_EQ(m_face.order, row().typed);
        EXPECT_TRUE(m_screen->Qry_Pedidos.active());
        EXPECT_EQ(m_screen->Qry_Pedidos.recordCount(), 0);
        EXPECT_TRUE(log.empty()) << log;
        break;
    case Outcome::NoNumber:
        ASSERT_EQ(m_boxes.requests.size(), 1u);
        EXPECT_EQ(m_boxes.requests[0].kind, vek::MessageKind::Information);
        EXPECT_EQ(m_boxes.requests[0].text, row().message + kBoxTail);
        EXPECT_TRUE(m_face.focusMoves.empty());
        EXPECT_EQ(m_face.orderFieldMovesFocus, false);
        EXPECT_EQ(m_face.order, row().typed);
        EXPECT_FALSE(m_screen->Qry_Pedidos.active());
        EXPECT_NE(log.find("Tipo de Erro.........: EConvertError\r\n"), std::string::npos) << log;
        EXPECT_NE(log.find("Objeto com foco......: EPedido\r\n"), std::string::npos) << log;
        break;
    }
}

TEST_P(DeliveriesLookUp, EnterOnCashThenAddsTheShownOrder)
{
    typeAndEnter(row().typed);
    // The user moves on to the cash button (the found order's Enter does it) and presses Enter.
    m_face.moveFocus(DeliveriesControl::RDinheiro);
    char enter = '\r';
    m_screen->RDinheiroKeyPress(enter);
    ASSERT_EQ(m_screen->CS_Dados.recordCount(), 1);
    m_screen->CS_Dados.first();
    if (row().outcome == Outcome::Found) {
        EXPECT_EQ(m_screen->CS_DadosPedido->asInteger(), 1001);
        EXPECT_EQ(m_screen->CS_DadosCodigo->asInteger(), 1);
        EXPECT_EQ(m_screen->CS_DadosCliente->asString(), "Padaria S\xE3o Jo\xE3o Ltda");
        EXPECT_EQ(m_screen->CS_DadosValor->displayText(), "195,36");
    } else {
        // Nothing found: the record holds empty values.
        EXPECT_EQ(m_screen->CS_DadosPedido->asInteger(), 0);
        EXPECT_EQ(m_screen->CS_DadosCliente->asString(), "");
        EXPECT_EQ(m_screen->CS_DadosValor->displayText(), "0,00");
    }
    EXPECT_EQ(m_screen->CS_DadosTipo->asString(), "DN");
    EXPECT_EQ(m_face.focused, DeliveriesControl::EPedido);
    EXPECT_EQ(m_face.order, "");
}

INSTANTIATE_TEST_SUITE_P(Behaviour, DeliveriesLookUp,
                         ::testing::Combine(::testing::Values(false, true),
                                            ::testing::ValuesIn(kLookUpCases)),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param) ? "WebServer" : "Direct") +
                                    std::get<1>(info.param).name;
                         });

class DeliveriesLostAttachment : public BehaviourOnDatabase, public ::testing::Test
{
protected:
    void SetUp() override { open(false); }
    void TearDown() override { m_screen.reset(); }
};

TEST_F(DeliveriesLostAttachment, TheFailureIsShownAndTheNextLookUpConnectsAgain)
{
    typeAndEnter("1001");
    ASSERT_TRUE(m_boxes.requests.empty());
    // Another attachment ends the screen's, as a database shutdown would.
    vek::test::endOtherAttachments(m_file->path());
    m_face.moveFocus(DeliveriesControl::EPedido);
    m_face.focusMoves.clear();
    typeAndEnter("1004");
    ASSERT_EQ(m_boxes.requests.size(), 1u);
    EXPECT_EQ(m_boxes.requests[0].kind, vek::MessageKind::Information);
    EXPECT_NE(readFile(m_logFolder.file("VEKError.log")).find("Tipo de Erro.........: EIBError"),
              std::string::npos);
    // The lost attachment is let go, and no focus moved.
    EXPECT_FALSE(m_screen->AIBVEK.connected());
    EXPECT_TRUE(m_face.focusMoves.empty());

    m_boxes.requests.clear();
    typeAndEnter("1004");
    EXPECT_TRUE(m_boxes.requests.empty())
        << (m_boxes.requests.empty() ? "" : m_boxes.requests[0].text);
    EXPECT_EQ(m_screen->Qry_PedidosPEDIDO->asInteger(), 1004);
    EXPECT_EQ(m_face.focusMoves, std::vector<DeliveriesControl>{DeliveriesControl::G1});
}

} // namespace

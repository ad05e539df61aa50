// The deliveries screen's behaviour driven through a recording face: keys and clicks in, what
// the screen shows and where the focus goes out, with no toolkit in the program.
#include "screens/behaviour/DeliveriesBehaviour.h"

#include "platform/core/base/Exception.h"
#include "platform/core/base/ExceptionHook.h"
#include "platform/core/base/MessageSeam.h"
#include "platform/core/dataset/FloatField.h"
#include "platform/core/dataset/IntegerField.h"
#include "platform/core/dataset/StringField.h"
#include "platform/core/text/DateTime.h"
#include "platform/core/text/RegionalSettings.h"
#include "support/RecordingDeliveriesFace.h"
#include "support/RecordingMessageSeam.h"
#include "support/RowName.h"
#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using vek::DeliveriesBehaviour;
using vek::DeliveriesControl;
using vek::TKey;
using vek::test::RecordingDeliveriesFace;

// The escapes are single-byte Latin-1 characters, here an accented o, so lengths and comparisons
// work on bytes and not on UTF-8 sequences.
constexpr const char* kCaption = "Relat\xF3rio de Entregas";
const std::string kEmptyListMessage =
    "CS_Dados: N\xE3o \xE9 poss\xEDvel realizar esta opera\xE7\xE3o em um arquivo vazio";

// A file that cannot be opened gives an empty string, not an error. Binary mode keeps the "\r\n"
// line ends that the log checks look for.
std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void writeFile(const std::string& path, const std::string& bytes)
{
    // The temporary stream is closed at the end of this statement, so the bytes are in the file
    // before the caller reads it back.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// SetUp opens one screen on m_face. The tests call its handlers through screen() and read the
// outcome from the face's records, from the boxes in m_boxes and from the log and journal in
// m_folder. Further screens opened with open() share that folder and the notification counter, but
// each brings its own face.
class DeliveriesBehaviourTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The message boxes are expected to carry this title as their caption.
        vek::setApplicationTitle("VEK");
        m_behaviour = open(m_face);
    }

    // Ends the screen while its face, folder and boxes still exist. In tests that have already
    // freed the screen this does nothing.
    void TearDown() override { m_behaviour.reset(); }

    // A screen on the test's folders: its error log and its journal.
    std::unique_ptr<DeliveriesBehaviour> open(RecordingDeliveriesFace& face)
    {
        // The error log reports these two values as the focused object and the module.
        face.activeName = "EPedido";
        face.screenCaption = kCaption;
        auto behaviour = std::make_unique<DeliveriesBehaviour>(
            face, vek::RegionalSettings::portugueseBrazil(), [this] { ++m_closedNotifications; });
        // The screen takes the face in its constructor, so the face can get its pointer back only
        // now. It does not own the screen: the returned unique_ptr does.
        face.behaviour = behaviour.get();
        // A fixed date replaces the clock, so the log does not depend on the day of the run.
        behaviour->setErrorLog(vek::ErrorLog(
            m_folder.path().string(), [] { return vek::encodeDate(2026, 12, 22); },
            vek::RegionalSettings::portugueseBrazil()));
        behaviour->setJournalFolders({m_folder.path().string()});
        return behaviour;
    }

    // Usable only while m_behaviour holds a screen; the tests that free it in the middle of an
    // action must not call this afterwards.
    DeliveriesBehaviour& screen() { return *m_behaviour; }
    std::string journalPath() const { return m_folder.file("VEKEntregas.dat"); }
    std::string errorLog() const { return readFile(m_folder.file("VEKError.log")); }

    // Fills the list directly, without look-up or button. Codigo, Cliente and Cidade stay unset,
    // so rows() shows addRecord(1, 10, "DN") as "1|0|||10,00|DN".
    void addRecord(int pedido, double valor, const std::string& tipo)
    {
        screen().CS_Dados.append();
        screen().CS_DadosPedido->setAsInteger(pedido);
        screen().CS_DadosValor->setAsFloat(valor);
        screen().CS_DadosTipo->setAsString(tipo);
        screen().CS_Dados.post();
    }

    // The list as "Pedido|Codigo|Cliente|Cidade|Valor|Tipo" rows.
    std::vector<std::string> rows()
    {
        std::vector<std::string> result;
        vek::TClientDataSet& list = screen().CS_Dados;
        // The walk moves the list's own cursor and leaves it at the end, so a test that depends on
        // the current record must act before calling rows().
        for (list.first(); !list.eof(); list.next()) {
            result.push_back(std::to_string(screen().CS_DadosPedido->asInteger()) + "|" +
                             std::to_string(screen().CS_DadosCodigo->asInteger()) + "|" +
                             screen().CS_DadosCliente->asString() + "|" +
                             screen().CS_DadosCidade->asString() + "|" +
                             screen().CS_DadosValor->displayText() + "|" +
                             screen().CS_DadosTipo->asString());
        }
        return result;
    }

    vek::test::TemporaryFolder m_folder{"vek-behaviour"};
    vek::test::RecordingMessageSeam m_boxes;
    // Counts for every screen made by open(), not just the one in m_behaviour.
    int m_closedNotifications = 0;
    RecordingDeliveriesFace m_face;
    // Declared last and therefore destroyed first, before the face, the boxes and the folder it
    // was set up with.
    std::unique_ptr<DeliveriesBehaviour> m_behaviour;
};

// The arrows along the payment-type row, both ends included; the key is never consumed.
struct ArrowCase
{
    const char* name;
    DeliveriesControl button;
    TKey key;
    // Empty when the key must leave the focus where it is.
    std::optional<DeliveriesControl> focusTo;
};

// The row runs Dinheiro, Cheque, Duplicata, Promissoria and does not wrap: Left on the first and
// Right on the last stay put. Up, Down and Tab are not handled here either.
const ArrowCase kArrowCases[] = {
    {"RightOnDinheiro", DeliveriesControl::RDinheiro, vek::VK_RIGHT, DeliveriesControl::RCheque},
    {"LeftOnDinheiroStays", DeliveriesControl::RDinheiro, vek::VK_LEFT, std::nullopt},
    {"LeftOnCheque", DeliveriesControl::RCheque, vek::VK_LEFT, DeliveriesControl::RDinheiro},
    {"RightOnCheque", DeliveriesControl::RCheque, vek::VK_RIGHT, DeliveriesControl::RDuplicata},
    {"LeftOnDuplicata", DeliveriesControl::RDuplicata, vek::VK_LEFT, DeliveriesControl::RCheque},
    {"RightOnDuplicata", DeliveriesControl::RDuplicata, vek::VK_RIGHT,
     DeliveriesControl::RPromissoria},
    {"LeftOnPromissoria", DeliveriesControl::RPromissoria, vek::VK_LEFT,
     DeliveriesControl::RDuplicata},
    {"RightOnPromissoriaStays", DeliveriesControl::RPromissoria, vek::VK_RIGHT, std::nullopt},
    {"UpOnCheque", DeliveriesControl::RCheque, vek::VK_UP, std::nullopt},
    {"DownOnDuplicata", DeliveriesControl::RDuplicata, vek::VK_DOWN, std::nullopt},
    {"TabOnDinheiro", DeliveriesControl::RDinheiro, vek::VK_TAB, std::nullopt},
};

// The parameter comes in through WithParamInterface because the fixture already derives from
// ::testing::Test; TestWithParam would add a second Test base.
class DeliveriesArrows : public DeliveriesBehaviourTest,
                         public ::testing::WithParamInterface<ArrowCase>
{
};

TEST_P(DeliveriesArrows, MoveTheFocusAlongTheRow)
{
    const ArrowCase& row = GetParam();
    m_face.moveFocus(row.button);
    // Placing the focus on the starting button was itself recorded; dropping it leaves only the
    // moves the key causes.
    m_face.focusMoves.clear();
    // The handler gets a modifiable copy, so the check after the call can tell whether it changed
    // the key.
    TKey key = row.key;
    screen().paymentKeyDown(row.button, key, 0);
    EXPECT_EQ(key, row.key);
    if (row.focusTo) {
        EXPECT_EQ(m_face.focusMoves, std::vector<DeliveriesControl>{*row.focusTo});
        // The button that receives the focus from the keyboard becomes the selected one.
        EXPECT_EQ(m_face.checked, row.focusTo);
    } else {
        EXPECT_TRUE(m_face.focusMoves.empty());
        // The starting button was selected when moveFocus brought the focus to it, and a key that
        // moves nothing must leave that choice alone.
        EXPECT_EQ(m_face.checked, row.button);
    }
    EXPECT_TRUE(m_boxes.requests.empty());
}

INSTANTIATE_TEST_SUITE_P(Behaviour, DeliveriesArrows, ::testing::ValuesIn(kArrowCases),
                         vek::test::byName);

// A payment-type button that receives the focus is selected unless a mouse click brought it:
// the click selects through itself.
struct FocusCase
{
    const char* name;
    DeliveriesControl button;
    // True when a click brought the focus; the handler must then leave the selection untouched.
    bool byMouse;
    std::optional<DeliveriesControl> checked;
};

const FocusCase kFocusCases[] = {
    {"KeyboardSelectsDinheiro", DeliveriesControl::RDinheiro, false, DeliveriesControl::RDinheiro},
    {"KeyboardSelectsCheque", DeliveriesControl::RCheque, false, DeliveriesControl::RCheque},
    {"KeyboardSelectsDuplicata", DeliveriesControl::RDuplicata, false,
     DeliveriesControl::RDuplicata},
    {"KeyboardSelectsPromissoria", DeliveriesControl::RPromissoria, false,
     DeliveriesControl::RPromissoria},
    {"MouseLeavesTheChoiceToTheClick", DeliveriesControl::RCheque, true, std::nullopt},
};

class DeliveriesPaymentFocus : public DeliveriesBehaviourTest,
                               public ::testing::WithParamInterface<FocusCase>
{
};

TEST_P(DeliveriesPaymentFocus, SelectsTheButton)
{
    // The handler is called directly and nothing is selected beforehand, so an empty result in the
    // mouse row means that the handler itself selected nothing.
    screen().paymentFocused(GetParam().button, GetParam().byMouse);
    EXPECT_EQ(m_face.checked, GetParam().checked);
}

INSTANTIATE_TEST_SUITE_P(Behaviour, DeliveriesPaymentFocus, ::testing::ValuesIn(kFocusCases),
                         vek::test::byName);

// Add copies the look-up result (empty values before any look-up) with the selected type.
struct AddCase
{
    const char* name;
    std::optional<DeliveriesControl> selected;
    // The two-letter code expected in the record's Tipo field, empty when no button is selected.
    const char* tipo;
};

const AddCase kAddCases[] = {
    {"NoneSelectedLeavesTipoEmpty", std::nullopt, ""},
    {"Dinheiro", DeliveriesControl::RDinheiro, "DN"},
    {"Cheque", DeliveriesControl::RCheque, "CH"},
    {"Duplicata", DeliveriesControl::RDuplicata, "DP"},
    {"Promissoria", DeliveriesControl::RPromissoria, "PR"},
};

class DeliveriesAdd : public DeliveriesBehaviourTest, public ::testing::WithParamInterface<AddCase>
{
};

TEST_P(DeliveriesAdd, AppendsTheOrderWithTheSelectedType)
{
    m_face.checked = GetParam().selected;
    // Set directly instead of through moveFocus, which would select Promissoria as keyboard focus
    // does and spoil the selection under test.
    m_face.focused = DeliveriesControl::RPromissoria;
    m_face.order = "77";
    screen().BtAdicionarClick();
    // The typed 77 does not reach the record: no look-up has run, so Pedido is 0, the texts are
    // empty and the value shows as 0,00.
    EXPECT_EQ(rows(), std::vector<std::string>{std::string("0|0|||0,00|") + GetParam().tipo});
    // Ready for the next order: the order field focused and, entered, empty.
    EXPECT_EQ(m_face.focused, DeliveriesControl::EPedido);
    EXPECT_EQ(m_face.order, "");
    // The type stays selected for the next order.
    EXPECT_EQ(m_face.checked, GetParam().selected);
    EXPECT_TRUE(m_boxes.requests.empty());
}

INSTANTIATE_TEST_SUITE_P(Behaviour, DeliveriesAdd, ::testing::ValuesIn(kAddCases),
                         vek::test::byName);

TEST_F(DeliveriesBehaviourTest, FailedAddLeavesNoHalfRecordForTheNextMove)
{
    addRecord(1, 10, "DN");
    m_face.moveFocus(DeliveriesControl::RCheque);
    m_face.focusMoves.clear();
    // Makes the face fail with this text when the screen asks which type is selected, so the add
    // breaks off halfway.
    m_face.failOnChecked = "sem tipo";
    screen().BtAdicionarClick();
    ASSERT_EQ(m_boxes.requests.size(), 1u);
    // Only the first eight characters are compared, because the box adds the advice about the
    // administrator after the error's own text.
    EXPECT_EQ(m_boxes.requests[0].text.substr(0, 8), "sem tipo");
    // Back in browse state means the started record was dropped. Left pending, it could be posted
    // by the next move through the list and turn up as a second, empty order.
    EXPECT_EQ(screen().CS_Dados.state(), vek::TDataSetState::dsBrowse);
    EXPECT_TRUE(m_face.focusMoves.empty());
    // Print walks the list from its first record: only the record that was there counts.
    m_face.failOnChecked = nullptr;
    screen().BtImprimirClick();
    ASSERT_EQ(m_face.reports.size(), 1u);
    EXPECT_EQ(m_face.reports[0].records, 1);
    EXPECT_EQ(m_face.reports[0].totals.total, "10,00");
    EXPECT_EQ(rows(), std::vector<std::string>{"1|0|||10,00|DN"});
}

TEST_F(DeliveriesBehaviourTest, AddWhileTheOrderFieldHasTheFocusKeepsItsText)
{
    m_face.moveFocus(DeliveriesControl::EPedido);
    m_face.order = "1001";
    screen().BtAdicionarClick();
    EXPECT_EQ(screen().CS_Dados.recordCount(), 1);
    EXPECT_EQ(m_face.focused, DeliveriesControl::EPedido);
    // Clearing happens on entering the field. The focus is already there, so the add causes no
    // entry and 1001 stays, unlike in the tests that add from a payment button.
    EXPECT_EQ(m_face.order, "1001");
}

// Enter (character 13) on a payment-type button adds, one record per press; other characters
// do nothing.
struct KeyPressCase
{
    const char* name;
    char key;
    int records;
};

const KeyPressCase kKeyPressCases[] = {
    {"EnterAdds", '\r', 1},
    {"LetterDoesNothing", 'd', 0},
    {"BlankDoesNothing", ' ', 0},
    {"LineFeedDoesNothing", '\n', 0},
};

class DeliveriesPaymentKeyPress : public DeliveriesBehaviourTest,
                                  public ::testing::WithParamInterface<KeyPressCase>
{
};

TEST_P(DeliveriesPaymentKeyPress, AddsOnEnterOnly)
{
    m_face.moveFocus(DeliveriesControl::RCheque);
    char key = GetParam().key;
    // One handler serves the whole payment row: with the focus on Cheque the new record gets CH,
    // so the type comes from the selected button and not from the handler's name.
    screen().RDinheiroKeyPress(key);
    EXPECT_EQ(screen().CS_Dados.recordCount(), GetParam().records);
    if (GetParam().records > 0) {
        EXPECT_EQ(rows(), std::vector<std::string>{"0|0|||0,00|CH"});
        EXPECT_EQ(m_face.focused, DeliveriesControl::EPedido);
    } else {
        EXPECT_EQ(m_face.focused, DeliveriesControl::RCheque);
    }
}

INSTANTIATE_TEST_SUITE_P(Behaviour, DeliveriesPaymentKeyPress, ::testing::ValuesIn(kKeyPressCases),
                         vek::test::byName);

// Nothing filters out duplicates, so two equal rows are expected.
TEST_F(DeliveriesBehaviourTest, TheSameOrderTwiceGivesTwoRecordsBothCounted)
{
    m_face.moveFocus(DeliveriesControl::RDinheiro);
    char enter = '\r';
    screen().RDinheiroKeyPress(enter);
    // The first add sent the focus to the order field, so it has to return to the button before
    // the second press.
    m_face.moveFocus(DeliveriesControl::RDinheiro);
    screen().RDinheiroKeyPress(enter);
    EXPECT_EQ(rows(), (std::vector<std::string>{"0|0|||0,00|DN", "0|0|||0,00|DN"}));
}

TEST_F(DeliveriesBehaviourTest, OrderFieldEnterClearsItsText)
{
    m_face.order = "1001";
    screen().EPedidoEnter();
    EXPECT_EQ(m_face.order, "");
}

// Keys other than Enter in the order field do nothing: no look-up, no focus move.
struct OtherKeyCase
{
    const char* name;
    TKey key;
};

// Enter is left out because it is the key that starts a look-up. The value 0 is a key that has
// already been consumed.
const OtherKeyCase kOtherKeyCases[] = {
    {"Letter", 'A'},          {"Digit", '1'},  {"Tab", vek::VK_TAB}, {"Escape", vek::VK_ESCAPE},
    {"Right", vek::VK_RIGHT}, {"Consumed", 0},
};

class DeliveriesOrderFieldKeys : public DeliveriesBehaviourTest,
                                 public ::testing::WithParamInterface<OtherKeyCase>
{
};

TEST_P(DeliveriesOrderFieldKeys, DoNothing)
{
    m_face.order = "1001";
    TKey key = GetParam().key;
    screen().EPedidoKeyDown(key, 0);
    EXPECT_EQ(key, GetParam().key);
    EXPECT_FALSE(m_face.orderFieldMovesFocus.has_value());
    EXPECT_TRUE(m_face.focusMoves.empty());
    EXPECT_TRUE(m_boxes.requests.empty());
    // An inactive query shows that no look-up was started.
    EXPECT_FALSE(screen().Qry_Pedidos.active());
    EXPECT_EQ(m_face.order, "1001");
}

INSTANTIATE_TEST_SUITE_P(Behaviour, DeliveriesOrderFieldKeys, ::testing::ValuesIn(kOtherKeyCases),
                         vek::test::byName);

// Follows one error along its whole path: the dataset raises it, the installed hook shows a single
// information box, and the same message goes to the log with the exception class, the focused
// object and the screen's caption.
TEST_F(DeliveriesBehaviourTest, DeleteOnAnEmptyListGoesToTheHookAndTheLog)
{
    m_face.activeName = "BtExcluir";
    screen().BtExcluirClick();
    ASSERT_EQ(m_boxes.requests.size(), 1u);
    EXPECT_EQ(m_boxes.requests[0].kind, vek::MessageKind::Information);
    EXPECT_EQ(m_boxes.requests[0].caption, "VEK");
    // The literal is split after \xF5 because a hex escape takes in every hex digit that follows,
    // and the next letter, e, is one.
    EXPECT_EQ(m_boxes.requests[0].text, kEmptyListMessage +
                                            "\r\rPara mais informa\xE7\xF5"
                                            "es fale com o Administrador do Sistema");
    const std::string log = errorLog();
    EXPECT_NE(log.find("Tipo de Erro.........: EDatabaseError\r\n"), std::string::npos) << log;
    EXPECT_NE(log.find("Descri\xE7\xE3o............: " + kEmptyListMessage + "\r\n"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("Objeto com foco......: BtExcluir\r\n"), std::string::npos) << log;
    EXPECT_NE(log.find("M\xF3"
                       "dulo...............: " +
                       std::string(kCaption) + "\r\n"),
              std::string::npos)
        << log;
    EXPECT_TRUE(m_face.focusMoves.empty());
}

TEST_F(DeliveriesBehaviourTest, DeleteRemovesTheCurrentRecordWithoutAsking)
{
    addRecord(1, 10, "DN");
    addRecord(2, 20, "CH");
    addRecord(3, 30, "DP");
    // Posting leaves the last record current. Moving to the middle one proves that Delete takes
    // the current record and not simply the first or last.
    screen().CS_Dados.first();
    screen().CS_Dados.next(); // the row selected in the grid
    screen().BtExcluirClick();
    EXPECT_TRUE(m_boxes.requests.empty());
    EXPECT_EQ(rows(), (std::vector<std::string>{"1|0|||10,00|DN", "3|0|||30,00|DP"}));
}

TEST_F(DeliveriesBehaviourTest, ClearEmptiesTheListAndFocusesTheOrderField)
{
    addRecord(1, 10, "DN");
    addRecord(2, 20, "CH");
    // The focus must start outside the order field: only a real entry empties the field, so with
    // the focus already there the 55 would remain.
    m_face.moveFocus(DeliveriesControl::RDuplicata);
    m_face.order = "55";
    screen().BtLimparClick();
    EXPECT_EQ(screen().CS_Dados.recordCount(), 0);
    EXPECT_EQ(m_face.focused, DeliveriesControl::EPedido);
    EXPECT_EQ(m_face.order, "");
}

// Print hands the report the five totals of the list as the screen's settings format them.
struct PrintCase
{
    const char* name;
    // Value and type code of each order; the order numbers are assigned in the test.
    std::vector<std::pair<double, std::string>> records;
    vek::DeliveryTotalTexts totals;
};

// Only the four exact upper-case codes count, and the grand total is the sum of those four. In the
// second row 1500.5 + 20 gives 1.520,50 and the 99 without a type is left out; in the last, 1 -
// 0.5 gives 0,50 for DN and 9,50 overall.
const PrintCase kPrintCases[] = {
    {"EmptyList", {}, {"0,00", "0,00", "0,00", "0,00", "0,00"}},
    {"EmptyTipoCountsNowhere",
     {{1500.5, "DN"}, {20, "CH"}, {99, ""}},
     {"1.500,50", "20,00", "0,00", "0,00", "1.520,50"}},
    {"LowerCaseCodeCountsNowhere",
     {{10, "dn"}, {5, "PR"}},
     {"0,00", "0,00", "0,00", "5,00", "5,00"}},
    {"EveryType",
     {{1, "DN"}, {2, "CH"}, {3, "DP"}, {4, "PR"}, {-0.5, "DN"}},
     {"0,50", "2,00", "3,00", "4,00", "9,50"}},
};

class DeliveriesPrint : public DeliveriesBehaviourTest,
                        public ::testing::WithParamInterface<PrintCase>
{
};

TEST_P(DeliveriesPrint, ShowsTheReportWithTheTotals)
{
    int pedido = 1;
    for (const auto& [valor, tipo] : GetParam().records)
        addRecord(pedido++, valor, tipo);
    screen().BtImprimirClick();
    ASSERT_EQ(m_face.reports.size(), 1u);
    const vek::DeliveryTotalTexts& shown = m_face.reports[0].totals;
    const vek::DeliveryTotalTexts& expected = GetParam().totals;
    EXPECT_EQ(shown.dinheiro, expected.dinheiro);
    EXPECT_EQ(shown.cheque, expected.cheque);
    EXPECT_EQ(shown.duplicata, expected.duplicata);
    EXPECT_EQ(shown.promissoria, expected.promissoria);
    EXPECT_EQ(shown.total, expected.total);
    // The record count covers the whole list, including orders whose type enters no total.
    EXPECT_EQ(m_face.reports[0].records, static_cast<int>(GetParam().records.size()));
    EXPECT_TRUE(m_boxes.requests.empty());
}

INSTANTIATE_TEST_SUITE_P(Behaviour, DeliveriesPrint, ::testing::ValuesIn(kPrintCases),
                         vek::test::byName);

TEST_F(DeliveriesBehaviourTest, InputDuringThePreviewIsDroppedAndTheCloseWaitsForIt)
{
    // Starts the journal, so that its absence at the end shows that the close removed it.
    screen().RecoverDeliveryList();
    addRecord(1, 10, "DN");
    // Starts as true, so the false expected later also proves that the callback ran.
    bool closedAtOnce = true;
    // Runs inside the outer BtImprimirClick, while the preview counts as open. Each handler called
    // here must return without effect, and the close request must be refused for now.
    m_face.onReport = [&] {
        m_face.onReport = nullptr;
        m_face.moveFocus(DeliveriesControl::RCheque);
        // Removes the move the test has just made, so that any remaining entry would come from a
        // handler that should have ignored its input.
        m_face.focusMoves.clear();
        screen().BtAdicionarClick();
        char enter = '\r';
        screen().RDinheiroKeyPress(enter);
        screen().BtExcluirClick();
        screen().BtLimparClick();
        screen().BtImprimirClick();
        TKey key = vek::VK_RETURN;
        screen().EPedidoKeyDown(key, 0);
        closedAtOnce = screen().closeRequested();
        EXPECT_EQ(m_closedNotifications, 0);
    };
    screen().BtImprimirClick();
    EXPECT_FALSE(closedAtOnce);
    // One report means the print asked for during the preview was dropped as well, not queued.
    EXPECT_EQ(m_face.reports.size(), 1u);
    EXPECT_EQ(rows(), std::vector<std::string>{"1|0|||10,00|DN"});
    EXPECT_TRUE(m_face.focusMoves.empty());
    EXPECT_TRUE(m_boxes.requests.empty());
    EXPECT_FALSE(screen().Qry_Pedidos.active());
    // The close asked for during the preview is carried out once it is over.
    EXPECT_EQ(m_face.closeRequests, 1);
    EXPECT_TRUE(m_face.closedByRequest);
    EXPECT_EQ(m_closedNotifications, 1);
    EXPECT_FALSE(fs::exists(journalPath()));
}

TEST_F(DeliveriesBehaviourTest, ScreenFreedDuringThePreviewEndsTheActionCleanly)
{
    addRecord(1, 10, "DN");
    // Destroys the screen while its own BtImprimirClick is still on the stack. When the report
    // returns, the handler must notice this and leave without touching any member.
    m_face.onReport = [this] { m_behaviour.reset(); };
    m_behaviour->BtImprimirClick();
    EXPECT_EQ(m_behaviour, nullptr);
    EXPECT_EQ(m_face.closeRequests, 0);
}

TEST_F(DeliveriesBehaviourTest, ScreenFreedDuringTheHooksBoxEndsTheActionCleanly)
{
    // The same on the error path: Delete on an empty list raises an error, and the screen
    // disappears while the hook's box for it is showing.
    m_boxes.onShow = [this] { m_behaviour.reset(); };
    m_behaviour->BtExcluirClick();
    EXPECT_EQ(m_behaviour, nullptr);
    EXPECT_EQ(m_boxes.requests.size(), 1u);
    EXPECT_EQ(m_face.closeRequests, 0);
}

TEST_F(DeliveriesBehaviourTest, CloseDisconnectsEndsTheJournalAndTellsTheHost)
{
    screen().RecoverDeliveryList();
    addRecord(1, 10, "DN");
    ASSERT_TRUE(fs::exists(journalPath()));
    EXPECT_TRUE(screen().closeRequested());
    EXPECT_EQ(m_closedNotifications, 1);
    EXPECT_FALSE(screen().AIBVEK.connected());
    EXPECT_FALSE(fs::exists(journalPath()));
    // Here the host starts the close by calling closeRequested, so the screen has no need to ask
    // its face for one, unlike after a preview.
    EXPECT_EQ(m_face.closeRequests, 0);
}

TEST_F(DeliveriesBehaviourTest, TheNewestScreenHoldsTheHookUntilItGoes)
{
    RecordingDeliveriesFace newerFace;
    std::unique_ptr<DeliveriesBehaviour> newer = open(newerFace);
    // Changed after the screen was opened: the log must show the values of the moment of the
    // error, not those from when the screen was built.
    newerFace.screenCaption = "Segunda";
    newerFace.activeName = "RCheque";
    // Thrown outside both screens, so only the installed hook decides whose caption and focus are
    // logged.
    vek::guarded([] { throw vek::EConvertError("'x' is not a valid integer value"); });
    EXPECT_NE(errorLog().find("M\xF3"
                              "dulo...............: Segunda\r\n"),
              std::string::npos);
    EXPECT_NE(errorLog().find("Objeto com foco......: RCheque\r\n"), std::string::npos);
    EXPECT_NE(errorLog().find("Tipo de Erro.........: EConvertError\r\n"), std::string::npos);

    // The older screen going does not take the newer one's hook away.
    m_behaviour.reset();
    // Both screens have set a hook. The older one may only take down its own, and after the newer
    // one goes no handler is left.
    EXPECT_TRUE(vek::hasExceptionHandler());
    newer.reset();
    EXPECT_FALSE(vek::hasExceptionHandler());
}

// A list that a screen which did not close left in the journal is offered back.
struct RecoveryCase
{
    const char* name;
    int orders; ///< left in the journal
    // The button the recorded box returns to the screen.
    int answer;
    const char* question;
    // Expected list after the answer, in the format of rows().
    std::vector<std::string> rows;
};

// Refusing leaves the list empty, and a single order changes the wording to the singular. The
// value appears as 1500,50 here because rows() uses the field's display text, while the report's
// totals group the thousands.
const RecoveryCase kRecoveryCases[] = {
    {"YesLoadsTheList",
     2,
     vek::ButtonYes,
     "Recuperar a lista de entregas anterior (2 pedidos)?",
     {"7|0|||1500,50|DN", "8|0|||20,00|CH"}},
    {"NoDropsIt", 2, vek::ButtonNo, "Recuperar a lista de entregas anterior (2 pedidos)?", {}},
    {"OneOrderInTheSingular",
     1,
     vek::ButtonYes,
     "Recuperar a lista de entregas anterior (1 pedido)?",
     {"7|0|||1500,50|DN"}},
};

class DeliveriesRecovery : public DeliveriesBehaviourTest,
                           public ::testing::WithParamInterface<RecoveryCase>
{
protected:
    // A journal with one or two records whose screen ended without its close.
    void makeOrphan(int orders = 2)
    {
        std::string bytes;
        {
            RecordingDeliveriesFace face;
            // The fixture's own screen is open too, but it has not called RecoverDeliveryList, so
            // this one can take over the journal in the shared folder.
            std::unique_ptr<DeliveriesBehaviour> crashed = open(face);
            crashed->RecoverDeliveryList();
            crashed->CS_Dados.append();
            crashed->CS_DadosPedido->setAsInteger(7);
            crashed->CS_DadosValor->setAsFloat(1500.5);
            crashed->CS_DadosTipo->setAsString("DN");
            crashed->CS_Dados.post();
            if (orders > 1) {
                crashed->CS_Dados.append();
                crashed->CS_DadosPedido->setAsInteger(8);
                crashed->CS_DadosValor->setAsFloat(20);
                crashed->CS_DadosTipo->setAsString("CH");
                crashed->CS_Dados.post();
            }
            // Read while the screen is alive and written back after it has gone, so the file looks
            // as it did in the middle of work, whatever the destructor does to it.
            bytes = readFile(journalPath());
        }
        // A failed ASSERT leaves only this helper, not the test that called it, and it needs a
        // function returning void.
        ASSERT_FALSE(bytes.empty());
        writeFile(journalPath(), bytes);
    }
};

TEST_P(DeliveriesRecovery, AsksOnceAndDoesAsAnswered)
{
    makeOrphan(GetParam().orders);
    // Has to be set first: the question is asked and answered within RecoverDeliveryList.
    m_boxes.answer = GetParam().answer;
    screen().RecoverDeliveryList();
    ASSERT_EQ(m_boxes.requests.size(), 1u);
    EXPECT_EQ(m_boxes.requests[0].kind, vek::MessageKind::Confirmation);
    EXPECT_EQ(m_boxes.requests[0].caption, "VEK");
    EXPECT_EQ(m_boxes.requests[0].text, GetParam().question);
    EXPECT_EQ(m_boxes.requests[0].buttons, vek::ButtonYes | vek::ButtonNo);
    EXPECT_EQ(rows(), GetParam().rows);
    // From now on the journal is this screen's: every change of the list goes to it.
    addRecord(9, 1, "PR");
    // Expects the recovered rows plus the new one: three after Yes with two orders, but one after
    // No, since the refused orders must not remain in the file.
    const std::vector<vek::Record> kept =
        vek::DeliveryJournal::decode(readFile(journalPath()), screen().CS_Dados);
    EXPECT_EQ(kept.size(), GetParam().rows.size() + 1);
}

INSTANTIATE_TEST_SUITE_P(Behaviour, DeliveriesRecovery, ::testing::ValuesIn(kRecoveryCases),
                         vek::test::byName);

// Shares the fixture for makeOrphan but is no parameterised test, so GetParam() is not available
// and the default of two orders applies.
TEST_F(DeliveriesRecovery, ScreenFreedWhileAskingLeavesTheJournalForTheNext)
{
    makeOrphan();
    const std::string before = readFile(journalPath());
    m_boxes.onShow = [this] { m_behaviour.reset(); };
    m_behaviour->RecoverDeliveryList();
    EXPECT_EQ(m_behaviour, nullptr);
    // With no answer given the file must stay byte for byte the same, so that the next screen can
    // offer the list again.
    EXPECT_EQ(readFile(journalPath()), before);
}

TEST_F(DeliveriesBehaviourTest, NoJournalLeftAsksNothing)
{
    screen().RecoverDeliveryList();
    EXPECT_TRUE(m_boxes.requests.empty());
    EXPECT_EQ(screen().CS_Dados.recordCount(), 0);
}

TEST_F(DeliveriesBehaviourTest, AnEmptyListAfterAPrintRemovesTheJournal)
{
    screen().RecoverDeliveryList();
    addRecord(1, 10, "DN");
    screen().BtImprimirClick();
    // Printing alone does not end the journal while the list still holds an order; deleting the
    // last one does.
    ASSERT_TRUE(fs::exists(journalPath()));
    screen().BtExcluirClick();
    EXPECT_FALSE(fs::exists(journalPath()));
}

} // namespace

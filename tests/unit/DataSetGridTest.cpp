// The data-aware grid's rules without a toolkit: rows and records, moving off a new record, the
// grid's keys and its losing the focus.
#include "platform/core/dataset/DataSetGrid.h"

#include "platform/core/dataset/ClientDataSet.h"
#include "platform/core/dataset/FloatField.h"
#include "platform/core/dataset/IntegerField.h"
#include "support/RecordingMessageSeam.h"
#include "support/RowName.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

using vek::DataSetGrid;
using vek::GridKey;
using vek::TDataSetState;

// Gives each test an open list of three posted records, Pedido 1, 2 and 3 with Valor 1.5, 2.5 and
// 3.5, and a grid on that list. Tests that depend on the position set it themselves with setRecNo,
// which counts from 1, while grid rows count from 0.
class DataSetGridTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_pedido = &m_list.addIntegerField("Pedido");
        m_valor = &m_list.addFloatField("Valor");
        m_valor->setDisplayFormat("0.00");
        m_list.createDataSet();
        for (int pedido : {1, 2, 3}) {
            m_list.append();
            m_pedido->setAsInteger(pedido);
            m_valor->setAsFloat(pedido + 0.5);
            m_list.post();
        }
    }

    std::vector<int> pedidos()
    {
        // Reading the list moves its cursor, so the position is saved and restored for checks that
        // follow on the current record. The tests call this outside of an insert, because a new
        // record is not something to walk away from while its state is being checked.
        std::vector<int> result;
        const int position = m_list.recNo();
        for (m_list.first(); !m_list.eof(); m_list.next())
            result.push_back(m_pedido->asInteger());
        m_list.setRecNo(position);
        return result;
    }

    // Declared before m_grid, which takes its address: members are built in this order and
    // destroyed in reverse, so the list outlives the grid.
    vek::TClientDataSet m_list{"CS_Dados"};
    vek::TIntegerField* m_pedido = nullptr;
    vek::TFloatField* m_valor = nullptr;
    DataSetGrid m_grid{&m_list};
    vek::test::RecordingMessageSeam m_boxes;
};

TEST_F(DataSetGridTest, RowsFollowTheRecordsAndTheOneBeingInserted)
{
    m_list.setRecNo(2);
    EXPECT_EQ(m_grid.rows(), 3);
    EXPECT_EQ(m_grid.rowOfCurrentRecord(), 1);
    m_list.insert(); // before the second record
    EXPECT_EQ(m_grid.rows(), 4);
    EXPECT_EQ(m_grid.rowOfCurrentRecord(), 1);
    // The new record takes row 1 and has no record index yet, hence -1. The rows below it shift by
    // one: row 2 shows index 1 and row 3 shows index 2.
    EXPECT_EQ((std::vector<int>{m_grid.recordOfRow(0), m_grid.recordOfRow(1), m_grid.recordOfRow(2),
                                m_grid.recordOfRow(3)}),
              (std::vector<int>{0, -1, 1, 2}));
    m_list.cancel();
    m_list.close();
    EXPECT_EQ(m_grid.rows(), 0);
    EXPECT_EQ(m_grid.rowOfCurrentRecord(), -1);
    EXPECT_EQ(DataSetGrid(nullptr).rows(), 0);
}

TEST_F(DataSetGridTest, CellsShowOtherRecordsAndLeaveTheCurrentOne)
{
    m_list.setRecNo(3);
    // The last argument chooses between the display format, "1.50", and the plain text, "1.5".
    // Reading row 0 must leave the list on record 3, which the Pedido check below confirms.
    EXPECT_EQ(m_grid.cellText(*m_valor, 0, false), "1.50");
    EXPECT_EQ(m_grid.cellText(*m_valor, 0, true), "1.5");
    EXPECT_EQ(m_pedido->asInteger(), 3);
    EXPECT_TRUE(DataSetGrid::alignsRight(*m_valor));
    // With true the written value is posted at once and the list is back in browse state; with
    // false, as in the second call, the record stays in edit state.
    DataSetGrid::writeCell(*m_valor, "9.25", true);
    EXPECT_EQ(m_list.state(), TDataSetState::dsBrowse);
    EXPECT_DOUBLE_EQ(m_valor->asFloat(), 9.25);
    DataSetGrid::writeCell(*m_pedido, "7", false);
    EXPECT_EQ(m_list.state(), TDataSetState::dsEdit);
}

// Moving off the new record being added keeps it only when something was typed into it.
struct MoveCase
{
    const char* name;
    bool insertBeforeSecond; ///< else appended at the end
    bool typed;
    int toRow;
    std::vector<int> pedidos;
    int currentPedido;
};

// The target row is counted while the new record still has its row. After an insert before record
// 2 the rows show 1, new, 2, 3, so row 3 is Pedido 3. If the untouched record is dropped, just
// rows 0 to 2 remain and the target has to become row 2 to reach the same Pedido.
const MoveCase kMoveCases[] = {
    {"AppendedUntouchedIsDropped", false, false, 0, {1, 2, 3}, 1},
    {"AppendedTypedIsPosted", false, true, 0, {1, 2, 3, 9}, 1},
    {"InsertedUntouchedRowsBelowMoveUp", true, false, 3, {1, 2, 3}, 3},
    {"InsertedTypedKeepsItsRow", true, true, 3, {1, 9, 2, 3}, 3},
    {"InsertedUntouchedRowAbove", true, false, 0, {1, 2, 3}, 1},
};

// Uses WithParamInterface because DataSetGridTest already derives from ::testing::Test;
// TestWithParam would bring that base in a second time.
class DataSetGridMove : public DataSetGridTest, public ::testing::WithParamInterface<MoveCase>
{
};

TEST_P(DataSetGridMove, PostsOrDropsTheNewRecord)
{
    m_list.setRecNo(2);
    if (GetParam().insertBeforeSecond)
        m_list.insert();
    else
        m_list.append();
    bool pendingWritten = false;
    // The callback stands for an editor handing over its pending text. The value 9 is set only in
    // here, so moveToRow has to run it before deciding whether the record counts as typed into;
    // otherwise the typed cases would lose their record.
    m_grid.moveToRow(GetParam().toRow, [&] {
        pendingWritten = true;
        if (GetParam().typed)
            m_pedido->setAsInteger(9);
    });
    EXPECT_TRUE(pendingWritten);
    EXPECT_EQ(m_list.state(), TDataSetState::dsBrowse);
    EXPECT_EQ(pedidos(), GetParam().pedidos);
    EXPECT_EQ(m_pedido->asInteger(), GetParam().currentPedido);
}

INSTANTIATE_TEST_SUITE_P(Grid, DataSetGridMove, ::testing::ValuesIn(kMoveCases), vek::test::byName);

// The grid's keys on its records.
struct KeyCase
{
    const char* name;
    GridKey key;
    bool onLastRow;
    bool editing;
    bool confirm;
    int answer; ///< to "Excluir registro?"; 0 when none is expected
    bool used;
    // Not compared in the cases that end in dsInsert.
    std::vector<int> pedidos;
    TDataSetState state;
};

// Each case starts on record 2, so a delete leaves 1 and 3. Without editing, Delete is still used
// up but changes nothing, while Insert is passed on as unused. DownOnTheLastRowAppends sets the
// last-row flag although record 2 is current, so the key has to go by the flag and not by the
// list's position.
const KeyCase kKeyCases[] = {
    {"DeleteConfirmed",
     GridKey::DeleteRecord,
     false,
     true,
     true,
     vek::ButtonOk,
     true,
     {1, 3},
     TDataSetState::dsBrowse},
    {"DeleteRefused",
     GridKey::DeleteRecord,
     false,
     true,
     true,
     vek::ButtonCancel,
     true,
     {1, 2, 3},
     TDataSetState::dsBrowse},
    {"DeleteWithoutQuestion",
     GridKey::DeleteRecord,
     false,
     true,
     false,
     0,
     true,
     {1, 3},
     TDataSetState::dsBrowse},
    {"DeleteWhileNotEditingIsUsedUp",
     GridKey::DeleteRecord,
     false,
     false,
     true,
     0,
     true,
     {1, 2, 3},
     TDataSetState::dsBrowse},
    {"InsertAddsARecord",
     GridKey::InsertRecord,
     false,
     true,
     true,
     0,
     true,
     {1, 2, 3},
     TDataSetState::dsInsert},
    {"InsertWhileNotEditing",
     GridKey::InsertRecord,
     false,
     false,
     true,
     0,
     false,
     {1, 2, 3},
     TDataSetState::dsBrowse},
    {"DownOnTheLastRowAppends",
     GridKey::Down,
     true,
     true,
     true,
     0,
     true,
     {1, 2, 3},
     TDataSetState::dsInsert},
    {"DownElsewhereMoves",
     GridKey::Down,
     false,
     true,
     true,
     0,
     false,
     {1, 2, 3},
     TDataSetState::dsBrowse},
    {"EscapeInBrowseIsNotUsed",
     GridKey::Escape,
     false,
     true,
     true,
     0,
     false,
     {1, 2, 3},
     TDataSetState::dsBrowse},
    {"OtherKey", GridKey::Other, true, true, true, 0, false, {1, 2, 3}, TDataSetState::dsBrowse},
};

class DataSetGridKeys : public DataSetGridTest, public ::testing::WithParamInterface<KeyCase>
{
};

TEST_P(DataSetGridKeys, ActOnTheRecords)
{
    m_list.setRecNo(2);
    m_boxes.answer = GetParam().answer;
    EXPECT_EQ(
        m_grid.key(GetParam().key, GetParam().onLastRow, GetParam().editing, GetParam().confirm),
        GetParam().used);
    EXPECT_EQ(m_list.state(), GetParam().state);
    if (m_list.state() != TDataSetState::dsInsert) {
        EXPECT_EQ(pedidos(), GetParam().pedidos);
    }
    if (GetParam().answer) {
        // Asserted before the request is indexed, since an empty list of requests has no element
        // 0.
        ASSERT_EQ(m_boxes.requests.size(), 1u);
        EXPECT_EQ(m_boxes.requests[0].text, "Excluir registro?");
        EXPECT_EQ(m_boxes.requests[0].buttons, vek::ButtonOk | vek::ButtonCancel);
    } else {
        EXPECT_TRUE(m_boxes.requests.empty());
    }
}

INSTANTIATE_TEST_SUITE_P(Grid, DataSetGridKeys, ::testing::ValuesIn(kKeyCases), vek::test::byName);

TEST_F(DataSetGridTest, EscapeDropsTheChangeBeingMade)
{
    m_list.setRecNo(2);
    m_grid.startEditing();
    m_pedido->setAsInteger(20);
    // Escape counts as used here because a change is open; the EscapeInBrowseIsNotUsed case shows
    // the opposite. The 20 is discarded and Pedido 2 returns.
    EXPECT_TRUE(m_grid.key(GridKey::Escape, false, true, true));
    EXPECT_EQ(m_list.state(), TDataSetState::dsBrowse);
    EXPECT_EQ(pedidos(), (std::vector<int>{1, 2, 3}));
}

TEST_F(DataSetGridTest, RevertedEditorDropsTheChange)
{
    m_list.setRecNo(2);
    m_grid.startEditing();
    m_pedido->setAsInteger(20);
    // Has the same effect as Escape on an open change, but is called directly, with no key
    // involved.
    m_grid.editingReverted();
    EXPECT_EQ(m_list.state(), TDataSetState::dsBrowse);
    EXPECT_EQ(pedidos(), (std::vector<int>{1, 2, 3}));
}

TEST_F(DataSetGridTest, DeleteOnAnEmptyListGoesToTheHook)
{
    m_list.emptyDataSet();
    // No confirmation is asked for, so the one box recorded is the failure message, which carries
    // the list's name. The failure has to end in that box: an exception leaving this call would
    // fail the test.
    m_grid.deleteCurrentRecord(false);
    ASSERT_EQ(m_boxes.requests.size(), 1u);
    EXPECT_NE(m_boxes.requests[0].text.find("CS_Dados: "), std::string::npos);
}

// Leaving the grid drops a new record nobody typed into, when the grid says so.
struct LeaveCase
{
    const char* name;
    bool cancelOnExit;
    bool typed;
    TDataSetState state;
};

// Only the untouched record with the option on is dropped. A typed one stays in insert state:
// leaving the grid neither cancels nor posts it.
const LeaveCase kLeaveCases[] = {
    {"UntouchedIsDropped", true, false, TDataSetState::dsBrowse},
    {"TypedStays", true, true, TDataSetState::dsInsert},
    {"KeptWithoutTheOption", false, false, TDataSetState::dsInsert},
};

class DataSetGridLeave : public DataSetGridTest, public ::testing::WithParamInterface<LeaveCase>
{
};

TEST_P(DataSetGridLeave, DropsAnUntouchedNewRecord)
{
    m_list.append();
    if (GetParam().typed)
        m_pedido->setAsInteger(9);
    m_grid.focusLeft(GetParam().cancelOnExit);
    EXPECT_EQ(m_list.state(), GetParam().state);
}

INSTANTIATE_TEST_SUITE_P(Grid, DataSetGridLeave, ::testing::ValuesIn(kLeaveCases),
                         vek::test::byName);

} // namespace

/*
 * Checks TClientDataSet as a list filled by code: values and conversions of its fields, editing
 * and cursor movement, failures and the events sent to listeners. Nearly all tests start from the
 * DeliveryList fixture, which is open and empty, and change it by append, edit or insert, field
 * writes, and post or cancel. Tables of lambdas drive the value and failure cases, each on a fresh
 * list. Moving the cursor ends a pending edit, so the order of calls matters in many of these
 * tests.
 */
#include "platform/core/dataset/ClientDataSet.h"

#include "platform/core/base/Exception.h"
#include "platform/core/dataset/BooleanField.h"
#include "platform/core/dataset/DataSetListener.h"
#include "platform/core/dataset/DateTimeField.h"
#include "platform/core/dataset/FloatField.h"
#include "platform/core/dataset/IntegerField.h"
#include "platform/core/dataset/LargeintField.h"
#include "platform/core/dataset/StringField.h"
#include "screens/DeliveryList.h"
#include "support/ExpectThrowKind.h"
#include "support/RowName.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using vek::TClientDataSet;
using vek::TDataSetState;

/// The delivery list (Codigo, Cliente (40), Cidade (30), Valor, Tipo (2), Pedido), plus a date
/// field.
struct DeliveryList
{
    // The initialisers run in the order in which the members are declared: the data set first,
    // then the delivery fields, then the references to them. The date field is added last, which
    // makes it the seventh, and all fields must exist before createDataSet opens the data set.
    DeliveryList()
        : data("CS_Dados"), fields(vek::addDeliveryListFields(data)), codigo(fields.codigo),
          cliente(fields.cliente), cidade(fields.cidade), valor(fields.valor), tipo(fields.tipo),
          pedido(fields.pedido), dia(data.addDateField("Dia"))
    {
        // Gives the decimal comma and the day/month/year order that the expected texts use.
        data.setRegionalSettings(vek::RegionalSettings::portugueseBrazil());
        data.createDataSet();
    }

    // The order number goes into Pedido, not Codigo. Codigo, Cidade and Dia stay null. The order
    // of the four writes is pinned by the listener test, which expects the field names in this
    // sequence.
    void add(int order, const std::string& customer, double value, const std::string& type)
    {
        data.append();
        pedido.setAsInteger(order);
        cliente.setAsString(customer);
        valor.setAsFloat(value);
        tipo.setAsString(type);
        data.post();
    }

    // Moves the cursor, so a check of the current record has to come before this call. Being
    // navigation, its first step also posts a changed pending record or drops an untouched new
    // one.
    std::vector<int> orders()
    {
        std::vector<int> result;
        for (data.first(); !data.eof(); data.next())
            result.push_back(pedido.asInteger());
        return result;
    }

    TClientDataSet data;
    vek::DeliveryListFields fields;
    vek::TIntegerField& codigo;
    vek::TStringField& cliente;
    vek::TStringField& cidade;
    vek::TFloatField& valor;
    vek::TStringField& tipo;
    vek::TIntegerField& pedido;
    vek::TDateField& dia;
};

// ---- Values written through one accessor and read back as text and as shown.

struct ValueCase
{
    const char* name;
    // Runs between append and post, when fields accept values.
    std::function<void(DeliveryList&)> write;
    // Runs after post, so it reads the stored record and not the input.
    std::function<std::string(DeliveryList&)> read;
    const char* expected;
};

// Sizes count bytes: 45 letters shrink to 40 in Cliente, and three one-byte characters to two in
// Tipo. Halves round away from zero: 2.5 becomes 3 and 7.5 becomes 8, where rounding to even would
// give 2 for the first. Empty text written to a number makes it null, not zero.
const ValueCase kValues[] = {
    {"TextCutToSize",
     [](DeliveryList& l) { l.cliente.setAsString(std::string(45, 'A') + ""); },
     [](DeliveryList& l) { return l.cliente.asString(); }, "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA"},
    {"TextAtSizeKept", [](DeliveryList& l) { l.tipo.setAsString("DN"); },
     [](DeliveryList& l) { return l.tipo.asString(); }, "DN"},
    {"TextCutKeepsAccentedBytes",
     [](DeliveryList& l) { l.tipo.setAsString("\xC7\xC3O"); },
     [](DeliveryList& l) { return l.tipo.asString(); }, "\xC7\xC3"},
    {"FloatDisplayFormat", [](DeliveryList& l) { l.valor.setAsFloat(1500.5); },
     [](DeliveryList& l) { return l.valor.displayText(); }, "1500,50"},
    {"FloatPlainText", [](DeliveryList& l) { l.valor.setAsFloat(1500.5); },
     [](DeliveryList& l) { return l.valor.asString(); }, "1500,5"},
    {"FloatFromRegionalText", [](DeliveryList& l) { l.valor.setAsString("12,25"); },
     [](DeliveryList& l) { return l.valor.displayText(); }, "12,25"},
    {"FloatAsIntegerRounds", [](DeliveryList& l) { l.valor.setAsFloat(2.5); },
     [](DeliveryList& l) { return std::to_string(l.valor.asInteger()); }, "3"},
    {"IntegerFromText", [](DeliveryList& l) { l.pedido.setAsString("-42"); },
     [](DeliveryList& l) { return l.pedido.asString(); }, "-42"},
    {"IntegerFromFloatRounds", [](DeliveryList& l) { l.pedido.setAsFloat(7.5); },
     [](DeliveryList& l) { return l.pedido.asString(); }, "8"},
    {"IntegerEmptyTextIsNull", [](DeliveryList& l) { l.pedido.setAsString(""); },
     [](DeliveryList& l) { return std::string(l.pedido.isNull() ? "null" : "set"); }, "null"},
    {"NullReadsEmpty", [](DeliveryList&) {},
     [](DeliveryList& l) {
         // A null gives empty text but zero as a number. The three empty texts, 0 and 0.000000, as
         // std::to_string prints a double, join to "|||0|0.000000".
         return l.cliente.asString() + "|" + l.valor.displayText() + "|" + l.pedido.asString() + "|"
                + std::to_string(l.pedido.asInteger()) + "|" + std::to_string(l.valor.asFloat());
     },
     "|||0|0.000000"},
    {"DateShortFormat", [](DeliveryList& l) { l.dia.setAsDateTime(vek::encodeDate(2026, 12, 22)); },
     [](DeliveryList& l) { return l.dia.displayText(); }, "22/12/2026"},
    {"DateFromRegionalText", [](DeliveryList& l) { l.dia.setAsString("05/03/2024"); },
     [](DeliveryList& l) { return l.dia.asString(); }, "05/03/2024"},
    {"DateOwnDisplayFormat",
     [](DeliveryList& l) {
         // The format belongs to this field object. Each case has its own list, so it does not
         // carry over to the other date cases.
         l.dia.setDisplayFormat("yyyy-mm-dd");
         l.dia.setAsDateTime(vek::encodeDate(2024, 3, 5));
     },
     [](DeliveryList& l) { return l.dia.displayText(); }, "2024-03-05"},
    {"StringHoldsNumberText", [](DeliveryList& l) { l.cidade.setAsInteger(17); },
     [](DeliveryList& l) { return std::to_string(l.cidade.asInteger() + 1); }, "18"},
};

class ClientDataSetValues : public ::testing::TestWithParam<ValueCase>
{
};

TEST_P(ClientDataSetValues, ReadBackAfterPost)
{
    DeliveryList list;
    list.data.append();
    GetParam().write(list);
    list.data.post();
    EXPECT_EQ(GetParam().read(list), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Table, ClientDataSetValues, ::testing::ValuesIn(kValues),
                         vek::test::byName);

// ---- Operations that fail, with the failure's kind and exact message.

struct FailureCase
{
    const char* name;
    std::function<void(DeliveryList&)> action;
    // Compared with className(), since all failures are caught through their common base class.
    const char* kind;
    const char* message;
};

// Failures of the data set begin with its name, CS_Dados. Failures of a conversion name only the
// offending text, and the refused date access names only the field.
const FailureCase kFailures[] = {
    {"DeleteOnEmpty", [](DeliveryList& l) { l.data.deleteRecord(); }, "EDatabaseError",
     "CS_Dados: N\xE3o \xE9 poss\xEDvel realizar esta opera\xE7\xE3o em um arquivo vazio"},
    {"DeleteAfterEmptying",
     [](DeliveryList& l) {
         // A list that was filled and then emptied must fail just as one that never had a record.
         l.add(1, "A", 1, "DN");
         l.data.emptyDataSet();
         l.data.deleteRecord();
     },
     "EDatabaseError",
     "CS_Dados: N\xE3o \xE9 poss\xEDvel realizar esta opera\xE7\xE3o em um arquivo vazio"},
    {"WriteInBrowse", [](DeliveryList& l) { l.pedido.setAsInteger(1); }, "EDatabaseError",
     "CS_Dados: Dataset not in edit or insert mode"},
    {"PostInBrowse", [](DeliveryList& l) { l.data.post(); }, "EDatabaseError",
     "CS_Dados: Dataset not in edit or insert mode"},
    {"NavigateClosed",
     [](DeliveryList& l) {
         l.data.close();
         l.data.first();
     },
     "EDatabaseError", "CS_Dados: Cannot perform this operation on a closed dataset"},
    {"AddFieldWhileOpen", [](DeliveryList& l) { l.data.addIntegerField("Extra"); },
     "EDatabaseError", "CS_Dados: Cannot perform this operation on an open dataset"},
    {"UnknownField", [](DeliveryList& l) { l.data.fieldByName("Nome"); }, "EDatabaseError",
     "CS_Dados: Field 'Nome' not found"},
    {"IntegerFromBadText",
     [](DeliveryList& l) {
         // Without append the write would already fail for not being in edit or insert mode, and
         // the conversion would never be reached.
         l.data.append();
         l.pedido.setAsString("12a");
     },
     "EConvertError", "'12a' is not a valid integer value"},
    {"FloatFromBadText",
     [](DeliveryList& l) {
         l.data.append();
         l.valor.setAsString("1.5x");
     },
     "EConvertError", "'1.5x' is not a valid floating point value"},
    {"DateFromBadText",
     [](DeliveryList& l) {
         l.data.append();
         // Well formed, but February has no day 31: the check covers the calendar and not only the
         // pattern.
         l.dia.setAsString("31/02/2024");
     },
     "EConvertError", "'31/02/2024' is not a valid date"},
    {"IntegerAsDate", [](DeliveryList& l) { l.pedido.asDateTime(); }, "EDatabaseError",
     "Cannot access field 'Pedido' as type DateTime"},
};

class ClientDataSetFailures : public ::testing::TestWithParam<FailureCase>
{
};

TEST_P(ClientDataSetFailures, RaiseTheirMessage)
{
    DeliveryList list;
    try {
        GetParam().action(list);
        // Reached only when the action returns normally. It records the failure without throwing a
        // vek::Exception, so the handler below does not run.
        ADD_FAILURE() << "no failure";
    } catch (const vek::Exception& failure) {
        EXPECT_STREQ(failure.className(), GetParam().kind);
        EXPECT_EQ(std::string(failure.what()), GetParam().message);
    }
}

INSTANTIATE_TEST_SUITE_P(Table, ClientDataSetFailures, ::testing::ValuesIn(kFailures),
                         vek::test::byName);

TEST(ClientDataSet, DeleteOnEmptyIsADatabaseFailure)
{
    DeliveryList list;
    EXPECT_THROW_KIND(list.data.deleteRecord(), vek::EDatabaseError,
                      "CS_Dados: N\xE3o \xE9 poss\xEDvel realizar esta opera\xE7\xE3o em um arquivo vazio");
    // The refused delete must not leave the data set in another state.
    EXPECT_EQ(list.data.state(), TDataSetState::dsBrowse);
}

// ---- Cursor and editing.

TEST(ClientDataSet, StartsActiveAndEmpty)
{
    DeliveryList list;
    EXPECT_TRUE(list.data.active());
    EXPECT_EQ(list.data.recordCount(), 0);
    // With no records, both ends are reached at once, and the record number is 0 because counting
    // starts at 1.
    EXPECT_TRUE(list.data.bof());
    EXPECT_TRUE(list.data.eof());
    EXPECT_EQ(list.data.recNo(), 0);
    EXPECT_TRUE(list.orders().empty());
}

TEST(ClientDataSet, SameOrderTwiceGivesTwoRecordsInAppendOrder)
{
    DeliveryList list;
    list.add(1001, "Ana", 10, "DN");
    list.add(1001, "Ana", 10, "DN");
    list.add(1002, "Bia", 20, "CH");
    EXPECT_EQ(list.data.recordCount(), 3);
    EXPECT_EQ(list.orders(), (std::vector<int>{1001, 1001, 1002}));
    // Walking to the end leaves the last record current.
    EXPECT_TRUE(list.data.eof());
    EXPECT_EQ(list.data.recNo(), 3);
    EXPECT_EQ(list.pedido.asInteger(), 1002);
}

TEST(ClientDataSet, PostedRecordBecomesCurrent)
{
    DeliveryList list;
    list.add(1, "A", 1, "DN");
    list.add(2, "B", 2, "CH");
    EXPECT_EQ(list.data.recNo(), 2);
    // eof means that a move went past the last record. Being on the last record after a post does
    // not set it, whereas the walk in orders() does.
    EXPECT_FALSE(list.data.eof());
    EXPECT_EQ(list.tipo.asString(), "CH");
}

TEST(ClientDataSet, CancelDropsNewRecordAndEdits)
{
    DeliveryList list;
    list.add(1, "A", 1, "DN");
    list.data.append();
    list.pedido.setAsInteger(2);
    // A new record is not counted until it is posted.
    EXPECT_EQ(list.data.recordCount(), 1);
    list.data.cancel();
    EXPECT_EQ(list.data.state(), TDataSetState::dsBrowse);
    EXPECT_EQ(list.orders(), (std::vector<int>{1}));

    // orders() has left the only record current, so this edits it.
    list.data.edit();
    list.cliente.setAsString("Changed");
    // Pending input can be read through the field before post; cancel then brings the stored value
    // back.
    EXPECT_EQ(list.cliente.asString(), "Changed");
    list.data.cancel();
    EXPECT_EQ(list.cliente.asString(), "A");
}

TEST(ClientDataSet, EditChangesCurrentRecordOnPost)
{
    DeliveryList list;
    list.add(1, "A", 1, "DN");
    list.add(2, "B", 2, "CH");
    list.data.first();
    list.data.edit();
    EXPECT_EQ(list.data.state(), TDataSetState::dsEdit);
    list.tipo.setAsString("dn");
    list.data.post();
    // The count stays at two: post replaced the record being edited and did not add one.
    EXPECT_EQ(list.data.recordCount(), 2);
    list.data.first();
    EXPECT_EQ(list.tipo.asString(), "dn");
}

TEST(ClientDataSet, EditOnEmptyAppends)
{
    DeliveryList list;
    list.data.edit();
    // With no record to edit, edit() begins a new one, so callers need not test for an empty list
    // first.
    EXPECT_EQ(list.data.state(), TDataSetState::dsInsert);
}

TEST(ClientDataSet, NavigationPostsChangedInputAndDropsUntouchedNewRecord)
{
    DeliveryList list;
    list.add(1, "A", 1, "DN");
    list.data.append();
    // Nothing was written to the new record, so moving away drops it and no blank record is left
    // behind.
    list.data.first();
    EXPECT_EQ(list.data.recordCount(), 1);

    list.data.append();
    list.pedido.setAsInteger(2);
    // The write above marked the record as changed, so the same move now posts it.
    list.data.first();
    EXPECT_EQ(list.orders(), (std::vector<int>{1, 2}));
}

TEST(ClientDataSet, InsertGoesBeforeCurrent)
{
    DeliveryList list;
    list.add(1, "A", 1, "DN");
    list.add(3, "C", 3, "DN");
    list.data.last();
    // Record 3 is current at position 2. The new record takes that position and pushes order 3 to
    // position 3, where append would have put the new one at the end.
    list.data.insert();
    list.pedido.setAsInteger(2);
    list.data.post();
    EXPECT_EQ(list.data.recNo(), 2);
    EXPECT_EQ(list.orders(), (std::vector<int>{1, 2, 3}));
}

struct DeleteCase
{
    const char* name;
    int deleteAt; ///< record number made current before deleting
    std::vector<int> remaining;
    int currentAfter; ///< order number current after the delete
};

// From 10, 20, 30: deleting position 2 makes 30 current, since the follower moves up into the gap.
// Deleting position 3 leaves no follower, so the cursor steps back to 20.
const DeleteCase kDeletes[] = {
    {"First", 1, {20, 30}, 20},
    {"Middle", 2, {10, 30}, 30},
    {"LastMovesBack", 3, {10, 20}, 20},
};

class ClientDataSetDelete : public ::testing::TestWithParam<DeleteCase>
{
};

TEST_P(ClientDataSetDelete, NextRecordBecomesCurrent)
{
    DeliveryList list;
    list.add(10, "A", 1, "DN");
    list.add(20, "B", 2, "CH");
    list.add(30, "C", 3, "DP");
    list.data.setRecNo(GetParam().deleteAt);
    list.data.deleteRecord();
    // Has to come before orders(), which moves the cursor.
    EXPECT_EQ(list.pedido.asInteger(), GetParam().currentAfter);
    EXPECT_EQ(list.orders(), GetParam().remaining);
}

INSTANTIATE_TEST_SUITE_P(Table, ClientDataSetDelete, ::testing::ValuesIn(kDeletes),
                         vek::test::byName);

TEST(ClientDataSet, DeleteWhileAppendingCancelsTheNewRecord)
{
    DeliveryList list;
    list.add(1, "A", 1, "DN");
    list.data.append();
    // The delete applies to the pending new record and only cancels it; order 1, already posted,
    // must remain.
    list.data.deleteRecord();
    EXPECT_EQ(list.orders(), (std::vector<int>{1}));
}

TEST(ClientDataSet, EmptyDataSetRemovesEverythingAndStaysOpen)
{
    DeliveryList list;
    list.add(1, "A", 1, "DN");
    list.add(2, "B", 2, "DN");
    // Leaves a new record pending, so that emptying also has to drop it and return to browse
    // state.
    list.data.append();
    list.data.emptyDataSet();
    EXPECT_TRUE(list.data.active());
    EXPECT_EQ(list.data.state(), TDataSetState::dsBrowse);
    EXPECT_EQ(list.data.recordCount(), 0);
    EXPECT_TRUE(list.data.eof());
    list.add(3, "C", 3, "DN");
    EXPECT_EQ(list.orders(), (std::vector<int>{3}));
}

TEST(ClientDataSet, ClosingKeepsRecordsAndClosedFieldsReadNull)
{
    DeliveryList list;
    list.add(1, "A", 1, "DN");
    list.data.close();
    // A closed data set has no current record. Its fields read as null and do not fail, as
    // navigation would.
    EXPECT_TRUE(list.pedido.isNull());
    EXPECT_EQ(list.cliente.asString(), "");
    list.data.open();
    // The records were made by code and never loaded, yet they come back after a close.
    EXPECT_EQ(list.orders(), (std::vector<int>{1}));
}

TEST(ClientDataSet, FieldsAreFoundByNameIgnoringCaseAndKeepTheirOrder)
{
    DeliveryList list;
    EXPECT_EQ(&list.data.fieldByName("VALOR"), &list.valor);
    EXPECT_EQ(list.data.findField("nada"), nullptr);
    ASSERT_EQ(list.data.fieldCount(), 7);
    // Field indexes start at 0, so 5 is the sixth field added.
    EXPECT_EQ(list.data.field(5).fieldName(), "Pedido");
    // The literal is split because a hex escape takes in every hex digit after it: the d of "digo"
    // would become part of the character code.
    EXPECT_EQ(list.codigo.displayLabel(), "C\xF3" "digo");
    // Without a label of its own a field shows its name.
    EXPECT_EQ(list.cidade.displayLabel(), "Cidade");
    EXPECT_EQ(list.cliente.displayWidth(), 40);
}

struct TypeCase
{
    const char* name;
    vek::TFieldType type;
    // Zero for types that have no declared length.
    int size;
    const char* text; ///< written with setAsString, read back with asString
};

// No regional settings are given to this data set, so the texts use its defaults: a decimal point,
// month before day and a 12-hour clock. The integer cases hold the highest 32-bit and the lowest
// 64-bit value, where a narrower conversion would show.
const TypeCase kTypes[] = {
    {"Smallint", vek::ftSmallint, 0, "-7"},
    {"Integer", vek::ftInteger, 0, "2147483647"},
    {"Largeint", vek::ftLargeint, 0, "-9223372036854775808"},
    {"String", vek::ftString, 5, "abcde"},
    {"FixedChar", vek::ftFixedChar, 2, "DN"},
    {"Float", vek::ftFloat, 0, "0.125"},
    {"Currency", vek::ftCurrency, 0, "12.5"},
    {"Boolean", vek::ftBoolean, 0, "True"},
    {"Date", vek::ftDate, 0, "12/22/2026"},
    {"DateTime", vek::ftDateTime, 0, "12/22/2026 10:30:00 AM"},
};

class ClientDataSetTypes : public ::testing::TestWithParam<TypeCase>
{
};

TEST_P(ClientDataSetTypes, FieldOfTypeRoundTripsText)
{
    TClientDataSet data("Data");
    // The reference is taken while the data set is closed, and must still be good after
    // createDataSet.
    vek::TField& field = data.addField("F", GetParam().type, GetParam().size);
    EXPECT_EQ(field.dataType(), GetParam().type);
    data.createDataSet();
    data.append();
    field.setAsString(GetParam().text);
    data.post();
    EXPECT_EQ(field.asString(), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(Table, ClientDataSetTypes, ::testing::ValuesIn(kTypes), vek::test::byName);

TEST(ClientDataSet, TypeWithoutFieldClassIsRefused)
{
    TClientDataSet data("Data");
    EXPECT_THROW_KIND(data.addField("B", vek::ftADT), vek::EDatabaseError,
                      "Data: Field 'B' is of an unknown type");
    EXPECT_EQ(vek::fieldTypeName(vek::ftFMTBcd), "ftFMTBcd");
    // Pins the number of field types, so that adding or removing one shows up here.
    EXPECT_EQ(vek::kFieldTypeCount, 38);
}

// ---- Notifications.

class RecordingListener : public vek::DataSetListener
{
public:
    // The field is null for events that do not concern a single field, so the names are recorded
    // only when there is one.
    void dataSetEvent(TClientDataSet&, vek::DataEvent event, const vek::TField* field) override
    {
        events.push_back(event);
        if (field)
            fields.push_back(field->fieldName());
    }
    std::vector<vek::DataEvent> events;
    std::vector<std::string> fields;
};

TEST(ClientDataSet, ListenersHearChangesScrollsAndStates)
{
    using vek::DataEvent;
    DeliveryList list;
    RecordingListener listener;
    list.data.addListener(&listener);
    list.add(1, "A", 1, "DN");
    EXPECT_EQ(listener.fields, (std::vector<std::string>{"Pedido", "Cliente", "Valor", "Tipo"}));
    // append sends UpdateState and RecordChange, the four writes send one FieldChange each, and
    // post sends UpdateRecord, UpdateState and DataSetChange: nine events in this order.
    const std::vector<DataEvent> added = {
        DataEvent::UpdateState,  DataEvent::RecordChange, DataEvent::FieldChange,
        DataEvent::FieldChange,  DataEvent::FieldChange,  DataEvent::FieldChange,
        DataEvent::UpdateRecord, DataEvent::UpdateState,  DataEvent::DataSetChange};
    EXPECT_EQ(listener.events, added);

    list.add(2, "B", 2, "DN");
    listener.events.clear();
    list.data.first();
    list.data.deleteRecord();
    // Record 2 was current, so first() really moves and sends a scroll. The delete sends a single
    // change and no state event, as the data set stays in browse state.
    EXPECT_EQ(listener.events, (std::vector<DataEvent>{DataEvent::DataSetScroll, DataEvent::DataSetChange}));

    listener.events.clear();
    // Events are dropped while controls are disabled, not queued: emptying and adding a record
    // lead to one DataSetChange when they are enabled again.
    list.data.disableControls();
    list.data.emptyDataSet();
    list.add(3, "C", 3, "DN");
    EXPECT_TRUE(listener.events.empty());
    list.data.enableControls();
    EXPECT_EQ(listener.events, (std::vector<DataEvent>{DataEvent::DataSetChange}));
    // The listener is destroyed before the list, being declared after it. The list tells its
    // listeners of its own destruction, so it must no longer hold this pointer by then.
    list.data.removeListener(&listener);
}

TEST(ClientDataSet, UpdateRecordLetsListenerWritePendingInputBeforePost)
{
    struct Writer : vek::DataSetListener
    {
        vek::TStringField* field = nullptr;
        void dataSetEvent(TClientDataSet&, vek::DataEvent event, const vek::TField*) override
        {
            // UpdateRecord arrives at the start of post, while the record still accepts values;
            // this is the moment for a control to hand over typed text. The write itself sends a
            // FieldChange back into this method, which the test of the event lets pass. Text
            // already present is not overwritten.
            if (event == vek::DataEvent::UpdateRecord && field->asString().empty())
                field->setAsString("typed");
        }
    };
    DeliveryList list;
    Writer writer;
    // Must be set before post, because the handler uses the pointer without a null check.
    writer.field = &list.cidade;
    list.data.addListener(&writer);
    list.data.append();
    list.data.post();
    EXPECT_EQ(list.cidade.asString(), "typed");
    list.data.removeListener(&writer);
}

TEST(ClientDataSet, DestructionTellsListeners)
{
    // Declared outside the inner block so that it outlives the data set and can still receive the
    // last event.
    RecordingListener listener;
    {
        TClientDataSet data("X");
        data.addListener(&listener);
    }
    // The data set was never opened, so its destruction sends this one event and no change of
    // state.
    EXPECT_EQ(listener.events, (std::vector<vek::DataEvent>{vek::DataEvent::Destroying}));
}

} // namespace

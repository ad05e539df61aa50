#include "screens/DeliveryJournal.h"

#include "platform/core/base/Exception.h"
#include "platform/core/dataset/ClientDataSet.h"
#include "platform/core/dataset/FloatField.h"
#include "platform/core/dataset/IntegerField.h"
#include "platform/core/dataset/StringField.h"

#include "screens/DeliveryList.h"
#include "support/ExpectThrowKind.h"
#include "support/FileSizeLimit.h"
#include "support/RowName.h"
#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using vek::DeliveryJournal;
using vek::Record;
using vek::test::readBytes;
using vek::test::TemporaryFolder;
using vek::test::writeBytes;

using vek::test::byName;

// The delivery list's fields, as the screen makes them.
std::unique_ptr<vek::TClientDataSet> makeList()
{
    auto list = std::make_unique<vek::TClientDataSet>("CS_Dados");
    vek::addDeliveryListFields(*list);
    list->createDataSet();
    return list;
}

// Adds one record and posts it, which is the moment an attached journal writes. Codigo is derived
// from the order number, so order 1001 gets 10010.
void add(vek::TClientDataSet& list, int pedido, const std::string& cliente, double valor,
         const std::string& tipo)
{
    list.append();
    list.fieldByName("Codigo").setAsInteger(pedido * 10);
    list.fieldByName("Cliente").setAsString(cliente);
    list.fieldByName("Cidade").setAsString("S\xE3o Paulo");
    list.fieldByName("Valor").setAsFloat(valor);
    list.fieldByName("Tipo").setAsString(tipo);
    list.fieldByName("Pedido").setAsInteger(pedido);
    list.post();
}

// Every record of the list, field by field, as stored.
std::vector<std::vector<vek::FieldValue>> contents(vek::TClientDataSet& list)
{
    std::vector<std::vector<vek::FieldValue>> rows;
    for (int r = 0; r < list.recordCount(); ++r) {
        // Records are picked by setDisplayRecord() and not by first() and next(); the -1 after the
        // loop ends that before the list goes back to the test.
        list.setDisplayRecord(r);
        std::vector<vek::FieldValue> row;
        for (int f = 0; f < list.fieldCount(); ++f)
            row.push_back(list.field(f).value());
        rows.push_back(row);
    }
    list.setDisplayRecord(-1);
    return rows;
}

// What a journal file holds, read back into a list of its own.
std::vector<std::vector<vek::FieldValue>> journalContents(const std::string& path)
{
    // Goes through decode() and load() as a recovery does, so a comparison with the live list
    // checks writing and reading together. The list under test is not touched.
    auto list = makeList();
    DeliveryJournal::load(*list, DeliveryJournal::decode(readBytes(path), *list));
    return contents(*list);
}

class DeliveryJournalTest : public ::testing::Test
{
protected:
    // The callback keeps a pointer to the fixture, so the journals must not outlive it; the tests
    // hold them as locals. An entry reads as the class name, a colon and the message.
    DeliveryJournal::FailureLog recorder()
    {
        return [this](const vek::Exception& failure) {
            failures.push_back(std::string(failure.className()) + ": " + failure.what());
        };
    }

    TemporaryFolder folder{"vek-journal"};
    std::vector<std::string> failures;
    std::unique_ptr<vek::TClientDataSet> list = makeList();
    // Built from folder, which must therefore stay declared above it: members are initialized in
    // the order of declaration.
    std::string journalPath = folder.file("VEKEntregas.dat");
};

TEST_F(DeliveryJournalTest, EveryChangeRewritesTheWholeList)
{
    DeliveryJournal journal(recorder(), vek::FlushToDisk::No);
    EXPECT_TRUE(journal.open({folder.path().string()}, *list).empty());
    EXPECT_EQ(journal.path(), journalPath);
    journal.attach(*list);
    EXPECT_FALSE(fs::exists(journalPath)); // nothing to keep yet

    // The name is split into pieces because a hex escape takes in as many hex digits as follow: in
    // one literal, \x93 would swallow the C, a and f of the next word.
    add(*list, 1001,
        "Jo\xE3o \x93"
        "Caf\xE9\x94",
        1500.5, "DN");
    EXPECT_EQ(journalContents(journalPath), contents(*list));
    add(*list, 1002, "Maria", 20, "CH");
    add(*list, 1001, "Jo\xE3o", 1500.5, "DN"); // the same order twice: two records
    ASSERT_EQ(journalContents(journalPath).size(), 3u);

    // An edit in place counts once posted, not while it is being typed.
    list->first();
    list->edit();
    list->fieldByName("Tipo").setAsString("dn");
    // Reads the file while the edit is still open; [0][4] is Tipo of the first record.
    EXPECT_EQ(std::get<std::string>(journalContents(journalPath)[0][4]), "DN");
    list->post();
    EXPECT_EQ(std::get<std::string>(journalContents(journalPath)[0][4]), "dn");

    // A value set to null comes back null, not 0.
    list->edit();
    list->fieldByName("Valor").clear();
    list->post();
    EXPECT_TRUE(std::holds_alternative<std::monostate>(journalContents(journalPath)[0][3]));

    // Deletes the record just edited, leaving the two added after it.
    list->deleteRecord();
    EXPECT_EQ(journalContents(journalPath), contents(*list));
    ASSERT_EQ(journalContents(journalPath).size(), 2u);

    list->emptyDataSet(); // cleared without printing: an empty list, still on disk
    EXPECT_TRUE(fs::exists(journalPath));
    EXPECT_TRUE(journalContents(journalPath).empty());
    EXPECT_TRUE(failures.empty());
}

// One kind of change of a list of three records, made by the user's steps.
struct ListChange
{
    std::string name;
    std::function<void(vek::TClientDataSet&)> make;
    bool appended; ///< written as changes after the list, else the list whole
};

void editValor(vek::TClientDataSet& list, int recNo, double valor)
{
    list.setRecNo(recNo);
    list.edit();
    list.fieldByName("Valor").setAsFloat(valor);
    list.post();
}

const ListChange kListChanges[] = {
    {"Add", [](vek::TClientDataSet& list) { add(list, 4, "D", 4, "PR"); }, true},
    {"InsertBeforeTheSecond",
     [](vek::TClientDataSet& list) {
         list.setRecNo(2);
         list.insert();
         list.fieldByName("Pedido").setAsInteger(99);
         list.fieldByName("Cliente").setAsString("Inserido");
         list.post();
     },
     true},
    {"EditTheSecond", [](vek::TClientDataSet& list) { editValor(list, 2, -7.5); }, true},
    {"EditToNull",
     [](vek::TClientDataSet& list) {
         list.setRecNo(3);
         list.edit();
         list.fieldByName("Cliente").clear();
         list.post();
     },
     true},
    {"DeleteTheFirst",
     [](vek::TClientDataSet& list) {
         list.first();
         list.deleteRecord();
     },
     true},
    {"DeleteTheLast",
     [](vek::TClientDataSet& list) {
         list.last();
         list.deleteRecord();
     },
     true},
    {"Clear", [](vek::TClientDataSet& list) { list.emptyDataSet(); }, true},
    {"ClearThenAdd",
     [](vek::TClientDataSet& list) {
         list.emptyDataSet();
         add(list, 5, "E", 5, "DN");
     },
     true},
    {"SeveralWithControlsDisabled",
     [](vek::TClientDataSet& list) {
         list.disableControls();
         add(list, 6, "F", 6, "DN");
         editValor(list, 1, 0.25);
         list.last();
         list.deleteRecord();
         list.enableControls();
     },
     true},
    {"NewData",
     [](vek::TClientDataSet& list) {
         const vek::DataPacket packet = list.data();
         list.setData(packet);
     },
     false},
};

class DeliveryJournalChange : public DeliveryJournalTest,
                              public ::testing::WithParamInterface<ListChange>
{
};

// Each change goes after the list on disk, the bytes before it untouched, and the journal
// reads back as the list stands.
TEST_P(DeliveryJournalChange, ReadsBackAsTheList)
{
    DeliveryJournal journal(recorder(), vek::FlushToDisk::No);
    journal.open({folder.path().string()}, *list);
    journal.attach(*list);
    for (int i = 1; i <= 3; ++i)
        add(*list, i, "Cliente " + std::to_string(i), i * 1.5, "DN");
    const std::string before = readBytes(journalPath);
    GetParam().make(*list);
    const std::string after = readBytes(journalPath);
    EXPECT_EQ(journalContents(journalPath), contents(*list));
    if (GetParam().appended) {
        EXPECT_GT(after.size(), before.size());
        EXPECT_EQ(after.substr(0, before.size()), before);
    } else {
        EXPECT_EQ(after, DeliveryJournal::encode(*list));
    }
    EXPECT_TRUE(failures.empty());
}

INSTANTIATE_TEST_SUITE_P(DeliveryJournal, DeliveryJournalChange, ::testing::ValuesIn(kListChanges),
                         byName);

// A crash may cut the journal at any byte of a change being written: read at every length, it
// gives the list as of the last change that is whole by then, never a part of one.
TEST_F(DeliveryJournalTest, CutAtAnyByteGivesTheListAsOfTheLastWholeChange)
{
    DeliveryJournal journal(recorder(), vek::FlushToDisk::No);
    journal.open({folder.path().string()}, *list);
    journal.attach(*list);
    add(*list, 1, "A", 1, "DN");
    // The list after each change, and the journal's length once it was written.
    std::vector<std::pair<std::size_t, std::vector<std::vector<vek::FieldValue>>>> states;
    states.emplace_back(fs::file_size(journalPath), contents(*list));
    const std::vector<std::function<void()>> steps = {
        [&] { add(*list, 2, "B", 2, "CH"); },
        [&] { editValor(*list, 1, 42); },
        [&] {
            list->first();
            list->deleteRecord();
        },
        [&] { add(*list, 3, "C\xE7", 3, "PR"); },
        [&] { list->emptyDataSet(); },
        [&] { add(*list, 4, "D", 4, "DP"); },
    };
    for (const auto& step : steps) {
        step();
        states.emplace_back(fs::file_size(journalPath), contents(*list));
    }
    const std::string whole = readBytes(journalPath);
    ASSERT_EQ(whole.size(), states.back().first);
    std::size_t state = 0;
    for (std::size_t length = states.front().first; length <= whole.size(); ++length) {
        while (state + 1 < states.size() && states[state + 1].first <= length)
            ++state;
        auto read = makeList();
        DeliveryJournal::load(
            *read, DeliveryJournal::decode(std::string_view(whole).substr(0, length), *read));
        ASSERT_EQ(contents(*read), states[state].second) << "cut at " << length;
    }
    // A change whose bytes were altered ends the journal just as well.
    std::string altered = whole;
    altered[altered.size() - 6] = static_cast<char>(altered[altered.size() - 6] ^ 0x01);
    EXPECT_EQ(journalContents(journalPath), states.back().second);
    writeBytes(journalPath, altered);
    EXPECT_EQ(journalContents(journalPath), states[states.size() - 2].second);
}

// A journal of the whole list alone, as earlier versions wrote it, comes back; the changes that
// follow go after it.
TEST_F(DeliveryJournalTest, WholeListOfEarlierVersionsComesBack)
{
    for (int i = 1; i <= 3; ++i)
        add(*list, i, "Cliente", i, "DN");
    writeBytes(journalPath, DeliveryJournal::encode(*list));
    auto next = makeList();
    DeliveryJournal journal(recorder(), vek::FlushToDisk::No);
    DeliveryJournal::load(*next, journal.open({folder.path().string()}, *next));
    EXPECT_EQ(contents(*next), contents(*list));
    journal.attach(*next);
    add(*next, 4, "Novo", 4, "CH");
    EXPECT_EQ(journalContents(journalPath), contents(*next));
    EXPECT_TRUE(failures.empty());
}

// Changes without end keep the file within the list and its room for changes: past the room
// the list is written whole, and reads back the same.
TEST_F(DeliveryJournalTest, ManyChangesKeepTheFileBounded)
{
    DeliveryJournal journal(recorder(), vek::FlushToDisk::No);
    journal.open({folder.path().string()}, *list);
    journal.attach(*list);
    for (int i = 1; i <= 3; ++i)
        add(*list, i, "Cliente", i, "DN");
    const std::uint64_t listBytes = DeliveryJournal::encode(*list).size();
    std::uint64_t last = fs::file_size(journalPath);
    editValor(*list, 1, -1);
    const std::uint64_t oneChange = fs::file_size(journalPath) - last;
    std::uint64_t largest = 0;
    int shrinks = 0;
    last += oneChange;
    const int edits = static_cast<int>(3 * DeliveryJournal::kMinChangeBytes / oneChange);
    for (int step = 0; step < edits; ++step) {
        editValor(*list, 1 + step % 3, step);
        const std::uint64_t size = fs::file_size(journalPath);
        largest = std::max(largest, size);
        shrinks += size < last ? 1 : 0;
        last = size;
    }
    EXPECT_LE(largest, listBytes + DeliveryJournal::kMinChangeBytes + oneChange);
    EXPECT_GE(shrinks, 2);
    EXPECT_EQ(journalContents(journalPath), contents(*list));
    EXPECT_TRUE(failures.empty());
}

TEST_F(DeliveryJournalTest, OrphanComesBackAsItWas)
{
    // Added before a journal is attached, so nothing is written for it. It still comes back below,
    // because the write for order 8 stores the whole list.
    add(*list, 7, "Ant\xF4nio", 99.99, "");
    {
        DeliveryJournal crashed(recorder(), vek::FlushToDisk::No);
        crashed.open({folder.path().string()}, *list);
        crashed.attach(*list);
        // Forty characters fill Cliente to its declared size, and the amount is negative: both
        // must come back unchanged.
        add(*list, 8, std::string(40, 'x'), -3.25, "PR");
        // Destroyed without close(): as when the process dies, the lock goes, the file stays.
    }
    const auto before = contents(*list);
    auto next = makeList();
    DeliveryJournal journal(recorder(), vek::FlushToDisk::No);
    const std::vector<Record> records = journal.open({folder.path().string()}, *next);
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(journal.path(), journalPath);
    DeliveryJournal::load(*next, records);
    EXPECT_EQ(contents(*next), before);
    // load() leaves the list on its first record, not on the last one it appended.
    EXPECT_EQ(next->recNo(), 1);
    journal.attach(*next);
    add(*next, 9, "Novo", 1, "CH");
    // The two recovered records and the new one: after a recovery the journal continues with the
    // complete list.
    EXPECT_EQ(journalContents(journalPath).size(), 3u);
    EXPECT_TRUE(failures.empty());
}

TEST_F(DeliveryJournalTest, TwoOpenScreensKeepOneJournalEach)
{
    DeliveryJournal first(recorder(), vek::FlushToDisk::No);
    DeliveryJournal second(recorder(), vek::FlushToDisk::No);
    first.open({folder.path().string()}, *list);
    auto otherList = makeList();
    second.open({folder.path().string()}, *otherList);
    EXPECT_EQ(first.path(), journalPath);
    // Both journals live in this one process, so the lock has to hold between two opens of the
    // same process too. A lock that belongs to the process as a whole, as fcntl() record locks do,
    // would let the second one in.
    EXPECT_EQ(second.path(), folder.file("VEKEntregas2.dat"));
    first.attach(*list);
    second.attach(*otherList);
    add(*list, 1, "Primeira", 1, "DN");
    add(*otherList, 2, "Segunda", 2, "CH");
    add(*otherList, 3, "Segunda", 3, "CH");
    EXPECT_EQ(journalContents(first.path()).size(), 1u);
    EXPECT_EQ(journalContents(second.path()).size(), 2u);

    // The first closes cleanly; a third screen takes the free first name, not the held second.
    first.close();
    EXPECT_FALSE(fs::exists(journalPath));
    EXPECT_FALSE(fs::exists(journalPath + ".lock"));
    auto thirdList = makeList();
    DeliveryJournal third(recorder(), vek::FlushToDisk::No);
    EXPECT_TRUE(third.open({folder.path().string()}, *thirdList).empty());
    EXPECT_EQ(third.path(), journalPath);
}

// Screens A and B were open when the host died: the next screen takes A's orphan, the one after
// it B's.
TEST_F(DeliveryJournalTest, EachOrphanIsOfferedToTheNextScreen)
{
    auto listA = makeList();
    auto listB = makeList();
    {
        DeliveryJournal a(recorder(), vek::FlushToDisk::No);
        DeliveryJournal b(recorder(), vek::FlushToDisk::No);
        a.open({folder.path().string()}, *listA);
        b.open({folder.path().string()}, *listB);
        a.attach(*listA);
        b.attach(*listB);
        add(*listA, 1, "A", 1, "DN");
        add(*listB, 2, "B", 2, "DN");
        // One record for A and two for B, so that the counts below tell which orphan was taken.
        add(*listB, 3, "B", 3, "DN");
    }
    auto live = makeList();
    DeliveryJournal c(recorder(), vek::FlushToDisk::No);
    // c stays open to the end of the test. Its lock on the first name is what sends d on to the
    // second.
    EXPECT_EQ(c.open({folder.path().string()}, *live).size(), 1u);
    auto listD = makeList();
    DeliveryJournal d(recorder(), vek::FlushToDisk::No);
    EXPECT_EQ(d.open({folder.path().string()}, *listD).size(), 2u);
    EXPECT_EQ(d.path(), folder.file("VEKEntregas2.dat"));
}

TEST_F(DeliveryJournalTest, DeclinedOrphanIsRemoved)
{
    {
        DeliveryJournal crashed(recorder(), vek::FlushToDisk::No);
        crashed.open({folder.path().string()}, *list);
        crashed.attach(*list);
        add(*list, 1, "A", 1, "DN");
    }
    auto next = makeList();
    DeliveryJournal journal(recorder(), vek::FlushToDisk::No);
    ASSERT_EQ(journal.open({folder.path().string()}, *next).size(), 1u);
    // Drops the orphan but not the name: the journal stays open, and the add() below writes to the
    // same path.
    journal.discard();
    EXPECT_FALSE(fs::exists(journalPath));
    journal.attach(*next);
    EXPECT_FALSE(fs::exists(journalPath)); // an empty list needs no file
    add(*next, 2, "B", 2, "DN");
    EXPECT_EQ(journalContents(journalPath).size(), 1u);
}

// The screen closed while its question was still open: the orphan stays for the next screen.
TEST_F(DeliveryJournalTest, UnansweredOrphanOutlivesTheClose)
{
    {
        DeliveryJournal crashed(recorder(), vek::FlushToDisk::No);
        crashed.open({folder.path().string()}, *list);
        crashed.attach(*list);
        add(*list, 1, "A", 1, "DN");
    }
    auto next = makeList();
    {
        DeliveryJournal journal(recorder(), vek::FlushToDisk::No);
        ASSERT_EQ(journal.open({folder.path().string()}, *next).size(), 1u);
        // Neither load(), discard() nor attach() has followed open(), so the orphan is still
        // undecided and close() must leave the file. After attach(), close() removes it, as the
        // tests of a clean end show.
        journal.close();
    }
    DeliveryJournal again(recorder(), vek::FlushToDisk::No);
    EXPECT_EQ(again.open({folder.path().string()}, *next).size(), 1u);
}

TEST_F(DeliveryJournalTest, PrintedThenClearedRemovesTheJournal)
{
    DeliveryJournal journal(recorder(), vek::FlushToDisk::No);
    journal.open({folder.path().string()}, *list);
    journal.attach(*list);
    add(*list, 1, "A", 1, "DN");
    list->emptyDataSet(); // no print: the empty list stays on disk
    EXPECT_TRUE(fs::exists(journalPath));
    EXPECT_EQ(journalContents(journalPath).size(), 0u);

    add(*list, 2, "B", 2, "DN");
    journal.listPrinted();
    list->first(); // the report's walk changes nothing
    add(*list, 3, "C", 3, "DN");
    EXPECT_EQ(journalContents(journalPath).size(), 2u);
    list->emptyDataSet(); // a change came between: the print still ends the list
    EXPECT_FALSE(fs::exists(journalPath));
    add(*list, 4, "D", 4, "DN");
    EXPECT_EQ(journalContents(journalPath).size(), 1u);
    add(*list, 5, "E", 5, "DN");
    EXPECT_EQ(journalContents(journalPath).size(), 2u);
    journal.close();
    EXPECT_FALSE(fs::exists(journalPath));
    EXPECT_FALSE(fs::exists(journalPath + ".tmp"));
    EXPECT_FALSE(fs::exists(journalPath + ".lock"));
    add(*list, 6, "F", 6, "DN"); // closed: nothing more is written
    EXPECT_FALSE(fs::exists(journalPath));
}

// One way a journal file can be unreadable. spoil gets the bytes of a good journal and returns
// what is put on disk; reason is the part of the logged message that differs from row to row.
struct UnreadableCase
{
    std::string name;
    std::function<std::string(const std::string&)> spoil;
    std::string reason;
};

const UnreadableCase kUnreadable[] = {
    {"Truncated", [](const std::string& good) { return good.substr(0, good.size() - 7); },
     "Record file cut short"},
    {"Corrupted",
     [](const std::string& good) {
         std::string bad = good;
         bad[bad.size() / 2] = static_cast<char>(bad[bad.size() / 2] ^ 0x20);
         return bad;
     },
     "Record file checksum does not match"},
    {"AnotherVersion",
     [](const std::string& good) {
         std::string bad = good;
         bad[4] = 2;
         return bad;
     },
     "Record file of version 2, expected 1"},
    {"Empty", [](const std::string&) { return std::string(); }, "Record file cut short"},
    {"ChangeOfARecordBeyondTheList",
     [](const std::string& good) {
         return good + DeliveryJournal::encodeChange(DeliveryJournal::kDeleted, 3);
     },
     "Journal change of record 3 of a list of 3"},
    {"ChangeOfAnUnknownKind",
     [](const std::string& good) {
         return good + DeliveryJournal::encodeChange(DeliveryJournal::ChangeKind{9}, 0);
     },
     "Journal change of an unknown kind"},
    {"ChangeOfAnotherFieldCount",
     [](const std::string& good) {
         const std::vector<vek::FieldValue> values(2, std::int64_t{1});
         return good + DeliveryJournal::encodeChange(DeliveryJournal::kAdded, 0, &values);
     },
     "Journal change of another field count"},
    {"ChangeWithAValueOfAnotherType",
     [](const std::string& good) {
         const std::vector<vek::FieldValue> values(6, std::string("x"));
         return good + DeliveryJournal::encodeChange(DeliveryJournal::kEdited, 1, &values);
     },
     "Journal value of another type in field 'Codigo'"},
    {"AnotherFieldList",
     [](const std::string&) {
         vek::TClientDataSet other("other");
         other.addIntegerField("Codigo");
         other.createDataSet();
         return DeliveryJournal::encode(other);
     },
     "Journal of another field list"},
};

// WithParamInterface adds the parameter to a fixture that already is a ::testing::Test;
// TestWithParam would bring in that base a second time.
class DeliveryJournalUnreadable : public DeliveryJournalTest,
                                  public ::testing::WithParamInterface<UnreadableCase>
{
};

// Logged once, set aside as .bad with its bytes, nothing loaded, and the screen goes on with a
// fresh journal under the same name.
TEST_P(DeliveryJournalUnreadable, IsLoggedAndSetAside)
{
    for (int i = 1; i <= 3; ++i)
        add(*list, i, "Cliente", i, "DN");
    const std::string bad = GetParam().spoil(DeliveryJournal::encode(*list));
    writeBytes(journalPath, bad);

    auto next = makeList();
    DeliveryJournal journal(recorder(), vek::FlushToDisk::No);
    EXPECT_TRUE(journal.open({folder.path().string()}, *next).empty());
    ASSERT_EQ(failures.size(), 1u);
    // The whole message is compared: it has to name the file, the reason and the place where the
    // bytes can still be found.
    EXPECT_EQ(failures[0], "EReadError: The delivery list in " + journalPath + " cannot be read: " +
                               GetParam().reason + "; set aside as " + journalPath + ".bad");
    EXPECT_EQ(readBytes(journalPath + ".bad"), bad);
    // The file was moved, not copied, which frees the name for the new journal.
    EXPECT_FALSE(fs::exists(journalPath));
    EXPECT_EQ(journal.path(), journalPath);
    journal.attach(*next);
    add(*next, 9, "Novo", 9, "CH");
    EXPECT_EQ(journalContents(journalPath).size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(DeliveryJournal, DeliveryJournalUnreadable,
                         ::testing::ValuesIn(kUnreadable), byName);

TEST_F(DeliveryJournalTest, ValueOfAnotherTypeIsRefusedWhole)
{
    vek::TClientDataSet wrong("CS_Dados");
    vek::addDeliveryListFields(wrong);
    wrong.createDataSet();
    add(wrong, 1, "A", 1, "DN");
    std::string bytes = DeliveryJournal::encode(wrong);
    // Rewritten by hand: Pedido as text.
    vek::RecordWriter writer(DeliveryJournal::kMagic, DeliveryJournal::kVersion);
    auto records = vek::readRecordFile(bytes, DeliveryJournal::kMagic, DeliveryJournal::kVersion);
    records[1][5] = std::string("1");
    for (const Record& record : records) {
        writer.beginRecord(static_cast<std::uint32_t>(record.size()));
        for (const auto& value : record)
            writer.addValue(value);
    }
    EXPECT_THROW(DeliveryJournal::decode(writer.finish(), *list), vek::EReadError);
}

TEST_F(DeliveryJournalTest, OrderNumberBeyondThirtyTwoBitsIsRefused)
{
    vek::TClientDataSet wide("CS_Dados");
    vek::addDeliveryListFields(wide);
    wide.createDataSet();
    vek::RecordWriter writer(DeliveryJournal::kMagic, DeliveryJournal::kVersion);
    auto records = vek::readRecordFile(DeliveryJournal::encode(wide), DeliveryJournal::kMagic,
                                       DeliveryJournal::kVersion);
    records.push_back({std::int64_t{1}, std::string("A"), std::string("B"), 1.0, std::string("DN"),
                       std::int64_t{1} << 40});
    for (const Record& record : records) {
        writer.beginRecord(static_cast<std::uint32_t>(record.size()));
        for (const auto& value : record)
            writer.addValue(value);
    }
    EXPECT_THROW_KIND(DeliveryJournal::decode(writer.finish(), *list), vek::EReadError,
                      "Journal value out of range in field 'Pedido'");
}

TEST_F(DeliveryJournalTest, LoadIsAllOrNothing)
{
    std::vector<Record> records(2, Record{std::int64_t{1}, std::string("A"), std::string("B"), 1.0,
                                          std::string("DN"), std::int64_t{1}});
    // Spoils the second record and leaves the first one good, so load() fails when a record may
    // already have been added; that one has to go again.
    records[1][5] = std::int64_t{1} << 40; // no 32-bit order number
    EXPECT_THROW(DeliveryJournal::load(*list, records), vek::EDatabaseError);
    EXPECT_EQ(list->recordCount(), 0);
    // The failed record must not leave the list in an unfinished append either.
    EXPECT_EQ(list->state(), vek::TDataSetState::dsBrowse);
}

TEST_F(DeliveryJournalTest, UnwritableFolderFallsBackToTheNext)
{
    const std::string notAFolder = folder.file("plain");
    // A regular file in the place of a folder fails for each user alike, even for root, whom
    // permission bits would not stop.
    writeBytes(notAFolder, "x");
    const std::string state = folder.file("state/vek");
    DeliveryJournal journal(recorder(), vek::FlushToDisk::No);
    journal.open({notAFolder, state}, *list);
    // Neither state nor state/vek existed: open() creates the missing levels. Moving on to a later
    // folder is not a failure, so nothing is logged.
    EXPECT_EQ(journal.path(), state + "/VEKEntregas.dat");
    EXPECT_TRUE(failures.empty());
}

TEST_F(DeliveryJournalTest, NoFolderToWriteIsLoggedOnceAndTheListWorks)
{
    const std::string notAFolder = folder.file("plain");
    writeBytes(notAFolder, "x");
    DeliveryJournal journal(recorder(), vek::FlushToDisk::No);
    // The second path lies beneath a regular file, so it cannot be created either. The message
    // names this last folder tried.
    journal.open({notAFolder, notAFolder + "/state"}, *list);
    EXPECT_FALSE(journal.hasFile());
    journal.attach(*list);
    add(*list, 1, "A", 1, "DN");
    // Two changes with no file to write: the list accepts them, and the log keeps the single entry
    // made by open().
    add(*list, 2, "B", 2, "DN");
    EXPECT_EQ(list->recordCount(), 2);
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_EQ(failures[0],
              "EInOutError: The delivery list will not be kept on disk: Cannot create " +
                  notAFolder + "/state: Not a directory");
}

// A write that fails is logged once per run of failures; the next write that works ends the run.
struct FullDisk
{
    std::string name;
    rlim_t roomForTheChange; ///< bytes of the next change that still fit
};

const FullDisk kFullDisks[] = {
    {"NothingFits", 0},
    {"PartFits", 10},
};

class DeliveryJournalFullDisk : public DeliveryJournalTest,
                                public ::testing::WithParamInterface<FullDisk>
{
};

// Appends that fail (as on a full disk, all of a change or part of it) are logged once per run
// of failures and leave the journal as it was, without a piece of a change; once there is
// room, the next change writes the whole list.
TEST_P(DeliveryJournalFullDisk, FailingWritesAreLoggedOncePerRun)
{
    DeliveryJournal journal(recorder(), vek::FlushToDisk::No);
    journal.open({folder.path().string()}, *list);
    journal.attach(*list);
    add(*list, 1, "A", 1, "DN");
    const auto oneRecord = fs::file_size(journalPath);
    {
        const vek::test::FileSizeLimit limit(static_cast<rlim_t>(oneRecord) +
                                             GetParam().roomForTheChange);
        add(*list, 2, "B", 2, "DN");
        add(*list, 3, "C", 3, "DN");
    }
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_EQ(failures[0], "EInOutError: The delivery list cannot be kept on disk: " + journalPath +
                               ": File too large");
    EXPECT_EQ(fs::file_size(journalPath), oneRecord); // the last whole list, nothing after it
    EXPECT_EQ(journalContents(journalPath).size(), 1u);
    add(*list, 4, "D", 4, "DN");
    EXPECT_EQ(journalContents(journalPath), contents(*list));
    EXPECT_EQ(fs::file_size(journalPath), DeliveryJournal::encode(*list).size());
    {
        const vek::test::FileSizeLimit limit(static_cast<rlim_t>(fs::file_size(journalPath)));
        add(*list, 5, "E", 5, "DN");
    }
    EXPECT_EQ(failures.size(), 2u);
    EXPECT_EQ(journalContents(journalPath).size(), 4u);
}

INSTANTIATE_TEST_SUITE_P(DeliveryJournal, DeliveryJournalFullDisk, ::testing::ValuesIn(kFullDisks),
                         byName);

// What a journal name can hold besides a regular file, made at path.
struct ForeignJournal
{
    std::string name;
    std::string kind;
    std::function<void(const std::string& path)> make;
};

// kind has to match the words of the logged message. The link points to an existing regular file,
// so a check that followed links would take it for a proper journal. ASSERT_EQ needs a function
// returning void, and on failure it leaves just the lambda.
const ForeignJournal kForeignJournals[] = {
    {"NamedPipe", "a named pipe",
     [](const std::string& path) { ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0); }},
    {"Folder", "a folder", [](const std::string& path) { fs::create_directory(path); }},
    {"Symlink", "a symbolic link",
     [](const std::string& path) { fs::create_symlink("/etc/passwd", path); }},
};

class DeliveryJournalForeign : public DeliveryJournalTest,
                               public ::testing::WithParamInterface<ForeignJournal>
{
};

// The journal's own name held by something else at opening: set aside and logged, nothing
// loaded, and the journal goes on under its own name. Bounded: a pipe that blocked the open
// would end the test by the alarm.
TEST_P(DeliveryJournalForeign, AtOpeningIsSetAside)
{
    GetParam().make(journalPath);
    DeliveryJournal journal(recorder(), vek::FlushToDisk::No);
    ::alarm(20);
    EXPECT_TRUE(journal.open({folder.path().string()}, *list).empty());
    ::alarm(0);
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_EQ(failures[0], "EInOutError: " + journalPath + " was " + GetParam().kind +
                               ", not a regular file; set aside as " + journalPath + ".bad");
    EXPECT_EQ(journal.path(), journalPath);
    journal.attach(*list);
    add(*list, 1, "A", 1, "DN");
    add(*list, 2, "B", 2, "CH");
    // symlink_status() looks at the name itself, where status() would follow a link and report the
    // file behind it.
    EXPECT_EQ(fs::symlink_status(journalPath).type(), fs::file_type::regular);
    EXPECT_EQ(journalContents(journalPath).size(), 2u);
    EXPECT_EQ(failures.size(), 1u);
    journal.close();
    EXPECT_FALSE(fs::exists(journalPath));
    // Closing removes the journal's own file and leaves what was set aside. The plain exists()
    // would answer for a link's target, not for the link.
    EXPECT_TRUE(fs::exists(fs::symlink_status(journalPath + ".bad")));
}

// The temporary name taken while the journal runs: set aside when the list is next written
// whole, logged once, never written through; the list on disk stays whole.
TEST_P(DeliveryJournalForeign, AsTheTemporaryIsSetAside)
{
    DeliveryJournal journal(recorder(), vek::FlushToDisk::No);
    journal.open({folder.path().string()}, *list);
    journal.attach(*list);
    add(*list, 1, "A", 1, "DN");
    add(*list, 2, "B", 2, "DN");
    fs::remove(journalPath + ".tmp");
    GetParam().make(journalPath + ".tmp");
    ::alarm(20);
    add(*list, 3, "C", 3, "DN");
    add(*list, 4, "D", 4, "DN");
    EXPECT_TRUE(failures.empty()); // appended: the temporary name is not used
    // Edits until the changes pass their room and the list is written whole.
    const auto before = fs::file_size(journalPath);
    for (int step = 0; fs::file_size(journalPath) >= before; ++step) {
        ASSERT_LT(step, 100000);
        list->edit();
        list->fieldByName("Valor").setAsFloat(step);
        list->post();
    }
    ::alarm(0);
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_EQ(failures[0], "EInOutError: " + journalPath + ".tmp was " + GetParam().kind +
                               ", not a regular file; set aside as " + journalPath + ".tmp.bad");
    EXPECT_EQ(journalContents(journalPath).size(), 4u);
    EXPECT_EQ(fs::symlink_status(journalPath + ".tmp").type(), fs::file_type::regular);
}

// A lock name held by something else: that folder is not used (nothing is locked through a
// pipe or a link), and the journal goes to the next one.
TEST_P(DeliveryJournalForeign, AsTheLockSendsTheJournalToTheNextFolder)
{
    GetParam().make(journalPath + ".lock");
    const std::string state = folder.file("state/vek");
    DeliveryJournal journal(recorder(), vek::FlushToDisk::No);
    ::alarm(20);
    journal.open({folder.path().string(), state}, *list);
    ::alarm(0);
    EXPECT_EQ(journal.path(), state + "/VEKEntregas.dat");
    EXPECT_TRUE(failures.empty());
    // Unlike a foreign journal or temporary, a foreign lock is neither set aside nor logged; it
    // stays where it was.
    EXPECT_NE(fs::symlink_status(journalPath + ".lock").type(), fs::file_type::regular);
}

INSTANTIATE_TEST_SUITE_P(DeliveryJournal, DeliveryJournalForeign,
                         ::testing::ValuesIn(kForeignJournals), byName);

// Bytes this process has read through read() so far.
std::uint64_t bytesRead()
{
    std::ifstream io("/proc/self/io");
    std::string key;
    std::uint64_t value = 0;
    // The file holds pairs such as "rchar: 1234", so reading a word and a number at a time walks
    // through its lines. rchar also counts data served from the page cache. Without the file the
    // answer is 0.
    while (io >> key >> value)
        if (key == "rchar:")
            return value;
    return 0;
}

struct HugeJournal
{
    std::string name;
    enum Start { Zeros, DeclaredGigabyte, SmallList };
    Start start; ///< zeros; a header that declares the whole gigabyte; a small whole list
    std::string reason;
};

const HugeJournal kHugeJournals[] = {
    {"Zeros", HugeJournal::Zeros, "Not a record file of this kind"},
    {"DeclaredGigabyte", HugeJournal::DeclaredGigabyte,
     "Journal of 1073741824 bytes, more than the 67108864 a delivery list may take"},
    // A whole list, then a gigabyte where its changes would be.
    {"SmallListThenAGigabyte", HugeJournal::SmallList,
     "Journal of 1073741824 bytes, more than the 67108864 a delivery list may take"},
};

class DeliveryJournalHuge : public DeliveryJournalTest,
                            public ::testing::WithParamInterface<HugeJournal>
{
};

// A gigabyte under the journal's name (sparse, no disk taken) is refused from its header,
// without being read, and set aside.
TEST_P(DeliveryJournalHuge, IsRefusedUnread)
{
    constexpr std::uint64_t kGigabyte = std::uint64_t{1} << 30;
    std::string header(vek::kRecordFileHeaderSize, '\0');
    if (GetParam().start == HugeJournal::SmallList)
        header = DeliveryJournal::encode(*list);
    if (GetParam().start == HugeJournal::DeclaredGigabyte) {
        header = std::string(DeliveryJournal::kMagic) + std::string("\x01\0\0\0", 4);
        const std::uint64_t length = kGigabyte - vek::kRecordFileHeaderSize - 4;
        for (int i = 0; i < 8; ++i)
            header += static_cast<char>((length >> (8 * i)) & 0xFF);
    }
    writeBytes(journalPath, header);
    fs::resize_file(journalPath, kGigabyte);
    DeliveryJournal journal(recorder(), vek::FlushToDisk::No);
    const std::uint64_t before = bytesRead();
    EXPECT_TRUE(journal.open({folder.path().string()}, *list).empty());
    EXPECT_LT(bytesRead() - before, std::uint64_t{1} << 20);
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_EQ(failures[0], "EReadError: The delivery list in " + journalPath + " cannot be read: " +
                               GetParam().reason + "; set aside as " + journalPath + ".bad");
    EXPECT_EQ(fs::file_size(journalPath + ".bad"), kGigabyte);
}

INSTANTIATE_TEST_SUITE_P(DeliveryJournal, DeliveryJournalHuge, ::testing::ValuesIn(kHugeJournals),
                         byName);

// A second unreadable journal, found by a later screen, goes aside beside the first one.
TEST_F(DeliveryJournalTest, UnreadableJournalsInARowKeepEveryBadFile)
{
    const std::vector<std::string> spoiled = {"not a journal", "nor this one"};
    for (const std::string& bytes : spoiled) {
        writeBytes(journalPath, bytes);
        DeliveryJournal journal(recorder(), vek::FlushToDisk::No);
        EXPECT_TRUE(journal.open({folder.path().string()}, *list).empty());
        // Gives up the lock so that the next pass gets the first name again and meets the second
        // unreadable file there.
        journal.close();
    }
    ASSERT_EQ(failures.size(), 2u);
    EXPECT_NE(failures[1].find("set aside as " + journalPath + ".bad.1"), std::string::npos)
        << failures[1];
    // The first file must still hold its own bytes: the second went to .bad.1 because .bad was
    // taken, and did not replace it.
    EXPECT_EQ(readBytes(journalPath + ".bad"), spoiled[0]);
    EXPECT_EQ(readBytes(journalPath + ".bad.1"), spoiled[1]);
}

} // namespace

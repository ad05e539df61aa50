#include "screens/DeliveryJournal.h"

#include "platform/core/base/Exception.h"
#include "platform/core/dataset/ClientDataSet.h"
#include "platform/core/dataset/FloatField.h"
#include "platform/core/dataset/IntegerField.h"
#include "platform/core/dataset/StringField.h"

#include "support/ExpectThrowKind.h"
#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using vek::DeliveryJournal;
using vek::Record;
using vek::test::readBytes;
using vek::test::TemporaryFolder;
using vek::test::writeBytes;

const auto byName = [](const auto& info) { return info.param.name; };

// The delivery list's fields, as the screen makes them.
std::unique_ptr<vek::TClientDataSet> makeList()
{
    auto list = std::make_unique<vek::TClientDataSet>("CS_Dados");
    list->addIntegerField("Codigo");
    list->addStringField("Cliente", 40);
    list->addStringField("Cidade", 30);
    list->addFloatField("Valor");
    list->addStringField("Tipo", 2);
    list->addIntegerField("Pedido");
    list->createDataSet();
    return list;
}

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
    auto list = makeList();
    DeliveryJournal::load(*list, DeliveryJournal::decode(readBytes(path), *list));
    return contents(*list);
}

class DeliveryJournalTest : public ::testing::Test
{
protected:
    DeliveryJournal::FailureLog recorder()
    {
        return [this](const vek::Exception& failure) {
            failures.push_back(std::string(failure.className()) + ": " + failure.what());
        };
    }

    TemporaryFolder folder{"vek-journal"};
    std::vector<std::string> failures;
    std::unique_ptr<vek::TClientDataSet> list = makeList();
    std::string journalPath = folder.file("VEKEntregas.dat");
};

TEST_F(DeliveryJournalTest, EveryChangeRewritesTheWholeList)
{
    DeliveryJournal journal(recorder(), vek::FlushToDisk::No);
    EXPECT_TRUE(journal.open({folder.path().string()}, *list).empty());
    EXPECT_EQ(journal.path(), journalPath);
    journal.attach(*list);
    EXPECT_FALSE(fs::exists(journalPath)); // nothing to keep yet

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
    EXPECT_EQ(std::get<std::string>(journalContents(journalPath)[0][4]), "DN");
    list->post();
    EXPECT_EQ(std::get<std::string>(journalContents(journalPath)[0][4]), "dn");

    // A value set to null comes back null, not 0.
    list->edit();
    list->fieldByName("Valor").clear();
    list->post();
    EXPECT_TRUE(std::holds_alternative<std::monostate>(journalContents(journalPath)[0][3]));

    list->deleteRecord();
    EXPECT_EQ(journalContents(journalPath), contents(*list));
    ASSERT_EQ(journalContents(journalPath).size(), 2u);

    list->emptyDataSet(); // cleared without printing: an empty list, still on disk
    EXPECT_TRUE(fs::exists(journalPath));
    EXPECT_TRUE(journalContents(journalPath).empty());
    EXPECT_TRUE(failures.empty());
}

TEST_F(DeliveryJournalTest, OrphanComesBackAsItWas)
{
    add(*list, 7, "Ant\xF4nio", 99.99, "");
    {
        DeliveryJournal crashed(recorder(), vek::FlushToDisk::No);
        crashed.open({folder.path().string()}, *list);
        crashed.attach(*list);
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
    EXPECT_EQ(next->recNo(), 1);
    journal.attach(*next);
    add(*next, 9, "Novo", 1, "CH");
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
        add(*listB, 3, "B", 3, "DN");
    }
    auto live = makeList();
    DeliveryJournal c(recorder(), vek::FlushToDisk::No);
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
    EXPECT_TRUE(fs::exists(journalPath + ".tmp")); // the older list, the next write's spare
    journal.close();
    EXPECT_FALSE(fs::exists(journalPath));
    EXPECT_FALSE(fs::exists(journalPath + ".tmp"));
    EXPECT_FALSE(fs::exists(journalPath + ".lock"));
    add(*list, 6, "F", 6, "DN"); // closed: nothing more is written
    EXPECT_FALSE(fs::exists(journalPath));
}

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
    {"AnotherFieldList",
     [](const std::string&) {
         vek::TClientDataSet other("other");
         other.addIntegerField("Codigo");
         other.createDataSet();
         return DeliveryJournal::encode(other);
     },
     "Journal of another field list"},
};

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
    EXPECT_EQ(failures[0], "EReadError: The delivery list in " + journalPath + " cannot be read: " +
                               GetParam().reason + "; set aside as " + journalPath + ".bad");
    EXPECT_EQ(readBytes(journalPath + ".bad"), bad);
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
    wrong.addIntegerField("Codigo");
    wrong.addStringField("Cliente", 40);
    wrong.addStringField("Cidade", 30);
    wrong.addFloatField("Valor");
    wrong.addStringField("Tipo", 2);
    wrong.addIntegerField("Pedido");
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
    wide.addIntegerField("Codigo");
    wide.addStringField("Cliente", 40);
    wide.addStringField("Cidade", 30);
    wide.addFloatField("Valor");
    wide.addStringField("Tipo", 2);
    wide.addIntegerField("Pedido");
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
    records[1][5] = std::int64_t{1} << 40; // no 32-bit order number
    EXPECT_THROW(DeliveryJournal::load(*list, records), vek::EDatabaseError);
    EXPECT_EQ(list->recordCount(), 0);
    EXPECT_EQ(list->state(), vek::TDataSetState::dsBrowse);
}

TEST_F(DeliveryJournalTest, UnwritableFolderFallsBackToTheNext)
{
    const std::string notAFolder = folder.file("plain");
    writeBytes(notAFolder, "x");
    const std::string state = folder.file("state/vek");
    DeliveryJournal journal(recorder(), vek::FlushToDisk::No);
    journal.open({notAFolder, state}, *list);
    EXPECT_EQ(journal.path(), state + "/VEKEntregas.dat");
    EXPECT_TRUE(failures.empty());
}

TEST_F(DeliveryJournalTest, NoFolderToWriteIsLoggedOnceAndTheListWorks)
{
    const std::string notAFolder = folder.file("plain");
    writeBytes(notAFolder, "x");
    DeliveryJournal journal(recorder(), vek::FlushToDisk::No);
    journal.open({notAFolder, notAFolder + "/state"}, *list);
    EXPECT_FALSE(journal.hasFile());
    journal.attach(*list);
    add(*list, 1, "A", 1, "DN");
    add(*list, 2, "B", 2, "DN");
    EXPECT_EQ(list->recordCount(), 2);
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_EQ(failures[0],
              "EInOutError: The delivery list will not be kept on disk: Cannot create " +
                  notAFolder + "/state: Not a directory");
}

// A write that fails is logged once per run of failures; the next write that works ends the run.
TEST_F(DeliveryJournalTest, FailingWritesAreLoggedOncePerRun)
{
    DeliveryJournal journal(recorder(), vek::FlushToDisk::No);
    journal.open({folder.path().string()}, *list);
    journal.attach(*list);
    add(*list, 1, "A", 1, "DN");
    fs::remove(journalPath + ".tmp");
    fs::create_directory(journalPath + ".tmp"); // every write fails from here
    add(*list, 2, "B", 2, "DN");
    add(*list, 3, "C", 3, "DN");
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_EQ(failures[0], "EInOutError: The delivery list cannot be kept on disk: Cannot create " +
                               journalPath + ".tmp: Is a directory");
    EXPECT_EQ(journalContents(journalPath).size(), 1u); // the last whole list stays
    fs::remove(journalPath + ".tmp");
    add(*list, 4, "D", 4, "DN");
    EXPECT_EQ(journalContents(journalPath).size(), 4u);
    fs::remove(journalPath + ".tmp");
    fs::create_directory(journalPath + ".tmp");
    add(*list, 5, "E", 5, "DN");
    EXPECT_EQ(failures.size(), 2u);
    fs::remove(journalPath + ".tmp");
}

} // namespace

#include "screens/DeliveryTotals.h"

#include "support/RowName.h"

#include "platform/core/dataset/ClientDataSet.h"
#include "platform/core/dataset/FloatField.h"
#include "platform/core/dataset/StringField.h"
#include "platform/core/text/RegionalSettings.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct Delivery
{
    const char* tipo;
    double valor;
};

struct TotalsCase
{
    const char* name;
    std::vector<Delivery> list;
    vek::DeliveryTotalTexts expected; // under Portuguese (Brazil) settings
};

const TotalsCase kCases[] = {
    {"EmptyList", {}, {"0,00", "0,00", "0,00", "0,00", "0,00"}},
    {"SampleList",
     {{"DN", 1500.5}, {"CH", 20}, {"", 99}},
     {"1.500,50", "20,00", "0,00", "0,00", "1.520,50"}},
    {"EveryType",
     {{"PR", 7}, {"DP", 0.25}, {"CH", 12.345}, {"DN", 1000000}},
     {"1.000.000,00", "12,35", "0,25", "7,00", "1.000.019,60"}},
    // Codes are compared exactly: other cases, blanks and unknown codes count nowhere.
    {"LowerCaseAndUnknownCodesCountNowhere",
     {{"dn", 10}, {"Dn", 10}, {"D", 10}, {"XX", 10}, {"CH", 1}},
     {"0,00", "1,00", "0,00", "0,00", "1,00"}},
    {"SameOrderTwiceCountsTwice",
     {{"DN", 10.1}, {"DN", 10.1}},
     {"20,20", "0,00", "0,00", "0,00", "20,20"}},
    {"NegativeValues",
     {{"DP", -1234.5}, {"DN", 0.004}},
     {"0,00", "0,00", "-1.234,50", "0,00", "-1.234,50"}},
    {"HalfCentRoundsAwayFromZero",
     {{"CH", 0.125}, {"PR", -0.125}},
     {"0,00", "0,13", "0,00", "-0,13", "0,00"}},
    // Each type's sum is stored back as a double after every addition: 1E16 + 1 is lost.
    {"TypeSumRoundedToDoubleEachTime",
     {{"DN", 1e16}, {"DN", 1}, {"DN", -1e16}},
     {"0,00", "0,00", "0,00", "0,00", "0,00"}},
    // The grand total keeps the extended precision between its additions: 1E16 + 1 - 1E16.
    {"GrandTotalInExtendedPrecision",
     {{"DN", 1e16}, {"CH", 1}, {"DP", -1e16}},
     {"10.000.000.000.000.000,00", "1,00", "-10.000.000.000.000.000,00", "0,00", "1,00"}},
    // The grand total is formatted from its extended sum, 1E12 + 0.004999...: rounded to a
    // double first it would read 1E12 + 0.005005 and print one cent more.
    {"GrandTotalFormattedFromItsExtendedSum",
     {{"DN", 1e12}, {"CH", 0.004999}},
     {"1.000.000.000.000,00", "0,00", "0,00", "0,00", "1.000.000.000.000,00"}},
};

class DeliveryTotalsCase : public ::testing::TestWithParam<TotalsCase>
{
};

using vek::test::byName;

struct DeliveryList
{
    DeliveryList()
    {
        tipo = &list.addStringField("Tipo", 2);
        valor = &list.addFloatField("Valor");
        list.createDataSet();
    }
    void add(const Delivery& delivery)
    {
        list.append();
        tipo->setAsString(delivery.tipo);
        valor->setAsFloat(delivery.valor);
        list.post();
    }
    vek::TClientDataSet list{"CS_Dados"};
    vek::TStringField* tipo = nullptr;
    vek::TFloatField* valor = nullptr;
};

TEST_P(DeliveryTotalsCase, SumsAndTexts)
{
    const TotalsCase& row = GetParam();
    DeliveryList deliveries;
    for (const Delivery& delivery : row.list)
        deliveries.add(delivery);

    const vek::DeliveryTotals totals =
        vek::totalsByTipo(deliveries.list, *deliveries.tipo, *deliveries.valor);
    const vek::DeliveryTotalTexts texts =
        vek::formatTotals(totals, vek::RegionalSettings::portugueseBrazil());
    EXPECT_EQ(texts.dinheiro, row.expected.dinheiro);
    EXPECT_EQ(texts.cheque, row.expected.cheque);
    EXPECT_EQ(texts.duplicata, row.expected.duplicata);
    EXPECT_EQ(texts.promissoria, row.expected.promissoria);
    EXPECT_EQ(texts.total, row.expected.total);
    // The list is left on its first record, every record still there.
    EXPECT_EQ(deliveries.list.recordCount(), static_cast<int>(row.list.size()));
    EXPECT_EQ(deliveries.list.recNo(), row.list.empty() ? 0 : 1);
}

INSTANTIATE_TEST_SUITE_P(DeliveryTotals, DeliveryTotalsCase, ::testing::ValuesIn(kCases), byName);

TEST(DeliveryTotals, EnglishSeparators)
{
    DeliveryList deliveries;
    deliveries.add({"DN", 1500.5});
    const vek::DeliveryTotalTexts texts =
        vek::formatTotals(vek::totalsByTipo(deliveries.list, *deliveries.tipo, *deliveries.valor),
                          vek::RegionalSettings::englishUnitedStates());
    EXPECT_EQ(texts.dinheiro, "1,500.50");
    EXPECT_EQ(texts.total, "1,500.50");
}

TEST(DeliveryTotals, PendingInputIsPostedAndCounted)
{
    // A value still being typed into the list counts: the first move posts it.
    DeliveryList deliveries;
    deliveries.add({"CH", 5});
    deliveries.list.append();
    deliveries.tipo->setAsString("CH");
    deliveries.valor->setAsFloat(2.5);
    const vek::DeliveryTotals totals =
        vek::totalsByTipo(deliveries.list, *deliveries.tipo, *deliveries.valor);
    EXPECT_EQ(totals.cheque, 7.5);
    EXPECT_EQ(deliveries.list.recordCount(), 2);
    EXPECT_EQ(deliveries.list.state(), vek::TDataSetState::dsBrowse);
}

} // namespace

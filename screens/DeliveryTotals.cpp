/*
 * Sums a delivery list into four buckets by payment code in one pass that moves the list's own
 * cursor, then turns the buckets and their grand total into report texts; the two steps share only
 * the totals struct.
 */
#include "screens/DeliveryTotals.h"

#include "platform/core/dataset/ClientDataSet.h"
#include "platform/core/dataset/Field.h"
#include "platform/core/text/NumberConversions.h"

namespace vek {
namespace {

constexpr const char* kTotalFormat = "##,##0.00";

void addTo(double& sum, double value)
{
    // The addition runs in extended precision; only its result is rounded to a double.
    sum = static_cast<double>(static_cast<long double>(sum) + static_cast<long double>(value));
}

} // namespace

long double DeliveryTotals::grandTotal() const
{
    // The cast on the first operand carries every addition into long double; without it the first
    // sum would be rounded to a double.
    return ((static_cast<long double>(dinheiro) + cheque) + duplicata) + promissoria;
}

DeliveryTotals totalsByTipo(TClientDataSet& list, const TField& tipo, const TField& valor)
{
    DeliveryTotals totals;
    list.first();
    while (!list.eof()) {
        // Both fields read the list's current record, so each next() changes what they return.
        const std::string code = tipo.asString();
        if (code == "DN")
            addTo(totals.dinheiro, valor.asFloat());
        if (code == "CH")
            addTo(totals.cheque, valor.asFloat());
        if (code == "DP")
            addTo(totals.duplicata, valor.asFloat());
        if (code == "PR")
            addTo(totals.promissoria, valor.asFloat());
        list.next();
    }
    list.first();
    return totals;
}

DeliveryTotalTexts formatTotals(const DeliveryTotals& totals, const RegionalSettings& settings)
{
    // The total is formatted from unrounded sums, so it can differ from the printed parts: 0.004
    // and 0.004 print as 0.00 each, yet total 0.01.
    return DeliveryTotalTexts{
        formatFloat(kTotalFormat, totals.dinheiro, settings),
        formatFloat(kTotalFormat, totals.cheque, settings),
        formatFloat(kTotalFormat, totals.duplicata, settings),
        formatFloat(kTotalFormat, totals.promissoria, settings),
        formatFloat(kTotalFormat, totals.grandTotal(), settings),
    };
}

} // namespace vek

#pragma once

#include <string>

namespace vek {

class TClientDataSet;
class TField;
struct RegionalSettings;

/// The sums of a delivery list per payment-type code.
struct DeliveryTotals
{
    double dinheiro = 0;    ///< "DN", cash
    double cheque = 0;      ///< "CH"
    double duplicata = 0;   ///< "DP", trade bill
    double promissoria = 0; ///< "PR", promissory note

    /// (cash + cheque) + trade bill + promissory note, added left to right in extended
    /// precision.
    long double grandTotal() const;
};

/// The five totals as the report prints them, each formatted with "##,##0.00".
struct DeliveryTotalTexts
{
    std::string dinheiro;
    std::string cheque;
    std::string duplicata;
    std::string promissoria;
    std::string total;
};

/// Walks list from its first record to its end and adds valor to the sum of the code that tipo
/// reads, compared exactly and case-sensitively with "DN", "CH", "DP" and "PR"; any other text,
/// empty included, counts nowhere. Each addition is made in extended precision and stored back
/// as a double. Leaves the list on its first record; pending input is posted by the first move.
/// tipo and valor are fields of list. Throws what the data set throws.
DeliveryTotals totalsByTipo(TClientDataSet& list, const TField& tipo, const TField& valor);

/// The totals formatted with "##,##0.00" under settings: at least one integer digit, thousands
/// grouping, two decimals, a leading minus sign for negative values; the grand total from its
/// extended-precision sum.
DeliveryTotalTexts formatTotals(const DeliveryTotals& totals, const RegionalSettings& settings);

} // namespace vek

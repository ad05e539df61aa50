/*
 * Pins down which kind of value each field type holds, which types a data packet can carry, and
 * what happens to type numbers outside the enumeration. One table drives the checks, so the lookup
 * by type and the packet rule are tested against the same rows.
 */
#include "platform/core/dataset/FieldType.h"
#include "platform/core/dataset/packet/DataPacket.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using vek::TFieldType;
using vek::ValueKind;

struct KindCase
{
    TFieldType type;
    ValueKind kind;
};

// Every member of TFieldType with the kind of its values.
const KindCase kKinds[] = {
    {vek::ftUnknown, ValueKind::None},       {vek::ftString, ValueKind::Text},
    {vek::ftSmallint, ValueKind::Whole},     {vek::ftInteger, ValueKind::Whole},
    {vek::ftWord, ValueKind::Whole},         {vek::ftBoolean, ValueKind::Truth},
    {vek::ftFloat, ValueKind::Real},         {vek::ftCurrency, ValueKind::Real},
    {vek::ftBCD, ValueKind::Decimal},        {vek::ftDate, ValueKind::Date},
    {vek::ftTime, ValueKind::Time},          {vek::ftDateTime, ValueKind::DateTime},
    {vek::ftBytes, ValueKind::Bytes},        {vek::ftVarBytes, ValueKind::Bytes},
    {vek::ftAutoInc, ValueKind::Whole},      {vek::ftBlob, ValueKind::Bytes},
    {vek::ftMemo, ValueKind::Bytes},         {vek::ftGraphic, ValueKind::Bytes},
    {vek::ftFmtMemo, ValueKind::Bytes},      {vek::ftParadoxOle, ValueKind::Bytes},
    {vek::ftDBaseOle, ValueKind::Bytes},     {vek::ftTypedBinary, ValueKind::Bytes},
    {vek::ftCursor, ValueKind::None},        {vek::ftFixedChar, ValueKind::Text},
    {vek::ftWideString, ValueKind::Text},    {vek::ftLargeint, ValueKind::Whole},
    {vek::ftADT, ValueKind::None},           {vek::ftArray, ValueKind::None},
    {vek::ftReference, ValueKind::None},     {vek::ftDataSet, ValueKind::None},
    {vek::ftOraBlob, ValueKind::Bytes},      {vek::ftOraClob, ValueKind::Bytes},
    {vek::ftVariant, ValueKind::None},       {vek::ftInterface, ValueKind::None},
    {vek::ftIDispatch, ValueKind::None},     {vek::ftGuid, ValueKind::Text},
    {vek::ftTimeStamp, ValueKind::DateTime}, {vek::ftFMTBcd, ValueKind::Decimal},
};
// Stops the build when a field type is added without extending the table, so a new type cannot go
// untested unnoticed.
static_assert(std::size(kKinds) == vek::kFieldTypeCount);

class FieldTypeKinds : public ::testing::TestWithParam<KindCase>
{
};

TEST_P(FieldTypeKinds, TableGivesTheKindAndPacketsHoldEveryKindButNone)
{
    const KindCase& row = GetParam();
    EXPECT_EQ(vek::valueKindOf(row.type), row.kind);
    // Packet support follows from the kind: ftGuid is Text and is accepted, ftCursor is None and
    // is refused.
    EXPECT_EQ(vek::isPacketFieldType(row.type), row.kind != ValueKind::None);
}

INSTANTIATE_TEST_SUITE_P(Table, FieldTypeKinds, ::testing::ValuesIn(kKinds),
                         [](const auto& info) {
                             // The type's own name becomes the test name, so names must differ and
                             // contain no spaces or punctuation.
                             return std::string(vek::fieldTypeName(info.param.type));
                         });

// Tries the numbers just below and just above the valid range, 0 to kFieldTypeCount - 1. Both must
// give None instead of reading outside a table.
TEST(FieldTypeKinds, ValueOutOfRangeHasNoKind)
{
    EXPECT_EQ(vek::valueKindOf(static_cast<TFieldType>(-1)), ValueKind::None);
    EXPECT_EQ(vek::valueKindOf(static_cast<TFieldType>(vek::kFieldTypeCount)), ValueKind::None);
}

} // namespace

/*
 * Feeds a report from rows held in memory instead of a database. The cursor is an index into the
 * caller's vector: first() resets it, next() advances it, and field() reads the row it stands on.
 * Past the last row, known fields read as typed nulls.
 */
#pragma once

#include "platform/core/base/Exception.h"
#include "platform/core/report/ReportCursor.h"

#include <cstdint>
#include <string>
#include <vector>

namespace vek::test {

/// One row of a delivery list as the report reads it.
struct Delivery
{
    std::int64_t codigo = 0;
    std::string cliente;
    std::string cidade;
    double valor = 0;
    std::string tipo;
    std::int64_t pedido = 0;
};

/// A cursor over a vector of deliveries (not owned), with the fields Codigo, Cliente, Cidade,
/// Valor, Tipo and Pedido.
class DeliveryListCursor : public ReportCursor
{
public:
    // Only a reference is kept, so the vector must outlive the cursor.
    explicit DeliveryListCursor(const std::vector<Delivery>& rows) : m_rows(rows) {}

    void first() override { m_index = 0; }
    void next() override
    {
        // The index stops at the row count, so further calls at the end change nothing.
        if (m_index < m_rows.size())
            ++m_index;
    }
    bool eof() const override { return m_index >= m_rows.size(); }

    ReportValue field(const std::string& name) const override
    {
        // With no current row, each branch below returns a null of the kind its field normally
        // has.
        const Delivery* row = eof() ? nullptr : &m_rows[m_index];
        using Kind = ReportValue::Kind;
        if (name == "Codigo")
            return row ? ReportValue::ofInteger(row->codigo) : ReportValue::nullOf(Kind::Integer);
        if (name == "Pedido")
            return row ? ReportValue::ofInteger(row->pedido) : ReportValue::nullOf(Kind::Integer);
        if (name == "Valor")
            return row ? ReportValue::ofFloat(row->valor) : ReportValue::nullOf(Kind::Float);
        if (name == "Cliente")
            return row ? ReportValue::ofString(row->cliente) : ReportValue::nullOf(Kind::String);
        if (name == "Cidade")
            return row ? ReportValue::ofString(row->cidade) : ReportValue::nullOf(Kind::String);
        if (name == "Tipo")
            return row ? ReportValue::ofString(row->tipo) : ReportValue::nullOf(Kind::String);
        // Names match exactly, case included; an unknown one throws even at the end.
        throw EDatabaseError(formatMessage("Field '%s' not found", {name}));
    }

    std::size_t index() const { return m_index; }

private:
    const std::vector<Delivery>& m_rows;
    std::size_t m_index = 0;
};

} // namespace vek::test

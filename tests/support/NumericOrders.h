#pragma once

#include <string>
#include <vector>

namespace vek::test {

/// A company database's tables whose quantities are DECIMAL and prices NUMERIC, so that the
/// look-up's total arrives as a scaled number, and order 77 of customer 7 on them (two lines,
/// 2.5 x 10.10 + 1.3333 x 3.00 = 29.2499), for executeAsOwner.
inline const std::vector<std::string> kNumericOrderTables = {
    "CREATE TABLE clientes (codigo SMALLINT NOT NULL, nome_razao VARCHAR(50),"
    " cidade VARCHAR(30))",
    "CREATE TABLE pedidos_mestre (pedido BIGINT NOT NULL, data DATE,"
    " cod_cliente SMALLINT)",
    "CREATE TABLE pedidos_produtos (cod_pedido BIGINT, quantidade DECIMAL(18,4),"
    " valor_unitario NUMERIC(15,2))",
};

inline const std::vector<std::string> kNumericOrderRows = {
    "INSERT INTO clientes VALUES (7, 'Armaz\xE9m', 'Macei\xF3')",
    "INSERT INTO pedidos_mestre VALUES (77, DATE '2026-03-15', 7)",
    "INSERT INTO pedidos_produtos VALUES (77, 2.5, 10.10)",
    "INSERT INTO pedidos_produtos VALUES (77, 1.3333, 3.00)",
};

} // namespace vek::test

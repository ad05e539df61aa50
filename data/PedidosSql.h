#pragma once

#include <array>
#include <string_view>

namespace vek {

/// The lines of the deliveries screen's order look-up: the order, its date and customer, the
/// customer's name and city, and the order's total over its product lines, for the order
/// number in the parameter "xpedido". An order without product lines or without its customer
/// gives no row.
inline constexpr std::array<std::string_view, 14> kPedidosSql = {
    "select",
    "pedidos_mestre.pedido,",
    "pedidos_mestre.data,",
    "pedidos_mestre.cod_cliente,",
    "clientes.nome_razao,",
    "clientes.cidade,",
    "sum(pedidos_produtos.quantidade * pedidos_produtos.valor_unitario) as total",
    "",
    "from pedidos_mestre, pedidos_produtos, clientes",
    "where",
    "(pedidos_mestre.pedido = pedidos_produtos.cod_pedido) and",
    "(pedidos_mestre.cod_cliente = clientes.codigo) and",
    "(pedidos_mestre.pedido = :xpedido)",
    "group by 1, 2, 3, 4, 5",
};

} // namespace vek

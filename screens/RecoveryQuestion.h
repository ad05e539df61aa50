#pragma once

#include <cstddef>
#include <string>

namespace vek {

/// The question the screen asks when a list left on disk can be taken back:
/// "Recuperar a lista de entregas anterior (1 pedido)?" for one order, "(N pedidos)" for any
/// other count.
std::string recoveryQuestion(std::size_t orders);

} // namespace vek

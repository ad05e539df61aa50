/*
 * Builds the yes/no question's text from an order count.
 */
#include "screens/RecoveryQuestion.h"

namespace vek {

std::string recoveryQuestion(std::size_t orders)
{
    // Only exactly 1 is singular; 0 gives "(0 pedidos)?".
    return "Recuperar a lista de entregas anterior (" + std::to_string(orders) +
           (orders == 1 ? " pedido)?" : " pedidos)?");
}

} // namespace vek

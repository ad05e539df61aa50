#include "screens/RecoveryQuestion.h"
#include "support/RowName.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct QuestionCase
{
    const char* name;
    std::size_t orders;
    const char* question;
};

const QuestionCase kQuestions[] = {
    {"OneOrder", 1, "Recuperar a lista de entregas anterior (1 pedido)?"},
    {"TwoOrders", 2, "Recuperar a lista de entregas anterior (2 pedidos)?"},
    {"ElevenOrders", 11, "Recuperar a lista de entregas anterior (11 pedidos)?"},
    {"TwentyOneOrders", 21, "Recuperar a lista de entregas anterior (21 pedidos)?"},
    {"NoOrder", 0, "Recuperar a lista de entregas anterior (0 pedidos)?"},
};

class RecoveryQuestion : public ::testing::TestWithParam<QuestionCase>
{
};

TEST_P(RecoveryQuestion, SingularOnlyForOneOrder)
{
    EXPECT_EQ(vek::recoveryQuestion(GetParam().orders), GetParam().question);
}

INSTANTIATE_TEST_SUITE_P(Table, RecoveryQuestion, ::testing::ValuesIn(kQuestions),
                         vek::test::byName);

} // namespace

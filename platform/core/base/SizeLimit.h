#pragma once

#include "platform/core/base/Exception.h"

#include <cstddef>
#include <string>

namespace vek {

/// The text of the failure when taking an answer would need more memory than limit bytes:
/// "The answer is larger than the limit of 512 MB allows" (whole megabytes as MB, any other
/// limit in bytes).
std::string answerLimitText(std::size_t limit);

/// An answer (rows, a packet, its compressed or inflated form) that would grow past its
/// limit: thrown before that memory is taken, with answerLimitText(limit) as its message. It
/// is a database error as it always was, and logged under that kind; callers that release
/// memory after it catch it by this type.
class EAnswerTooLarge : public EDatabaseError
{
public:
    explicit EAnswerTooLarge(std::size_t limit)
        : EDatabaseError(answerLimitText(limit)), m_limit(limit)
    {}
    std::size_t limit() const { return m_limit; }

private:
    std::size_t m_limit;
};

} // namespace vek

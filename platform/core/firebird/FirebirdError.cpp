/*
 * Turns the client library's status vectors into exceptions and answers questions about them.
 * checkIBStatus tests a vector and passes a failed one through throwIBError to ibError, which
 * gathers text, code and SQLSTATE; the two predicates help a caller to decide what a failure
 * means.
 */
#include "platform/core/firebird/FirebirdError.h"

#include "platform/core/base/Exception.h"

#include <ibase.h>

#include <string>

namespace vek {

static_assert(sizeof(ISC_STATUS) == sizeof(std::intptr_t));

void throwIBError(const std::intptr_t* status)
{
    throw ibError(status);
}

EIBError ibError(const std::intptr_t* status)
{
    std::string text;
    const ISC_STATUS* cursor = status;
    char buffer[1024];
    // Each call yields one message and moves cursor on; status itself stays at the vector's start
    // for the uses below.
    while (fb_interpret(buffer, sizeof buffer, &cursor) > 0) {
        if (!text.empty())
            text += '\n';
        text += buffer;
    }
    if (text.empty())
        text = "Unknown database client error";
    char sqlState[6] = {};
    fb_sqlstate(sqlState, status);
    return EIBError(text, static_cast<long>(status[1]), sqlState);
}

void checkIBStatus(const std::intptr_t* status)
{
    // A successful call also starts its vector with isc_arg_gds, followed by zero, so both
    // elements are tested.
    if (status[0] == isc_arg_gds && status[1] != 0)
        throwIBError(status);
}

bool statusHoldsCode(const std::intptr_t* status, long code)
{
    for (const ISC_STATUS* item = status; *item != isc_arg_end;) {
        switch (*item) {
        case isc_arg_gds:
            if (item[1] == code)
                return true;
            item += 2;
            break;
        case isc_arg_cstring:
            // A counted string takes three elements: tag, length and pointer.
            item += 3;
            break;
        default:
            // A string, a number, an interpreted text, a warning or a SQLSTATE: one value.
            item += 2;
            break;
        }
    }
    return false;
}

bool isLostAttachment(long iscCode)
{
    switch (iscCode) {
    case isc_bad_db_handle:
    case isc_shutdown:
    case isc_network_error:
    case isc_net_read_err:
    case isc_net_write_err:
    case isc_lost_db_connection:
    case isc_att_shutdown:
        return true;
    default:
        return false;
    }
}

} // namespace vek

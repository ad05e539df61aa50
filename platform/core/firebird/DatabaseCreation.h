#pragma once

#include <string>

namespace vek {

class TIBDatabase;

/// Makes the database that database's DatabaseName names (CREATE DATABASE), as the user_name of
/// its Params with their password, the options following ("PAGE_SIZE 8192 DEFAULT CHARACTER
/// SET WIN1252"), and leaves it detached: connect to use it. Throws EDatabaseError while it is
/// attached, EIBError when the client or the server refuses. The Linux build only: the
/// Windows build's client routines do not include the one it runs.
void createDatabase(TIBDatabase& database, const std::string& options);

} // namespace vek

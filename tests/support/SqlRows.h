#pragma once

#include <optional>
#include <string>
#include <vector>

namespace vek {
class TIBDatabase;
class TIBTransaction;
} // namespace vek

namespace vek::test {

using Row = std::vector<std::optional<std::string>>;

/// Runs one statement without result rows in transaction, which must be in progress.
void executeSql(TIBDatabase& database, TIBTransaction& transaction, const std::string& sql);

/// Runs a select and returns its rows, each column as text (Windows-1252 bytes) or nullopt for
/// null. Columns of type char and varchar come as stored; cast other types in the SQL.
std::vector<Row> selectRows(TIBDatabase& database, TIBTransaction& transaction,
                            const std::string& sql);

/// Runs statements without result rows as SYSDBA on the database file at path, through the
/// embedded engine, in one transaction that commits after the last.
void executeAsOwner(const std::string& path, const std::vector<std::string>& statements);

} // namespace vek::test

#pragma once

#include <string>

namespace vek {

/// Points the Firebird client library's embedded engine at folders of this user before the
/// process first calls the library, so that a database file opened by a plain path works for
/// any user and can be open in several of this user's programs at once.
///
/// - The lock folder (FIREBIRD_LOCK, when unset): "lock" in the user's engine folder. The
///   engine's own default, /tmp/firebird, belongs to the firebird account once Debian's service
///   or any root process started the engine, and another user then cannot attach at all.
/// - The engine's root (FIREBIRD, when unset): a configuration of our own in the user's engine
///   folder, the installed one with ServerMode SuperClassic, whose embedded engine shares a
///   file with the other processes that use the same lock folder; the installed message file,
///   plug-ins and character sets stand beside it. Left unset when no installed root is found.
///   When FIREBIRD_LOCK names a folder of this user's that nobody else can write, the root is
///   made there instead, and the user's engine folder is not used.
///
/// The user's engine folder is /tmp/vek-firebird-UID: one name per account that every program
/// of the account computes alike, whatever its environment, since processes that share a file
/// must share its lock folder. It is made with mode 0700 and used only when it is a directory
/// of this user that nobody else can write.
///
/// Runs once per process; later calls do nothing. Call it on the thread that starts first, before
/// other threads read the environment. Throws EDatabaseError, saying which folder and why, when
/// the folder cannot be made or is not the user's own; the next call then tries again.
void prepareEmbeddedEngine();

/// prepareEmbeddedEngine's work with folder in place of the user's engine folder, every time it
/// is called: for tests, which check what it makes.
void prepareEmbeddedEngineIn(const std::string& folder);

/// The installed engine's root folder (its message file, plug-ins and character sets), or empty
/// when none is found.
std::string installedEngineRoot();

/// The user's engine folder, /tmp/vek-firebird-UID, without a trailing "/".
std::string embeddedEngineFolder();

} // namespace vek

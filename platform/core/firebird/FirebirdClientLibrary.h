#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace vek {

/// The Firebird client library loaded at run time, as the Windows build reaches it: the first
/// of a list of libraries that loads, with every routine the core calls looked up in it by its
/// plain name at load. The routines keep the client header's calling convention (stdcall on
/// Windows); callers cast a routine to the pointer type of its declaration.
class FirebirdClientLibrary
{
public:
    /// Loads the first of names that loads (a plain name is looked for in the program's folder,
    /// the system's folders and the absolute folders of PATH, never in the current folder; a
    /// path is taken as it is) and looks up every routine. Throws
    /// EDatabaseError naming each library tried and why it failed when none loads, or naming
    /// the library and the routines it lacks.
    explicit FirebirdClientLibrary(const std::vector<std::string>& names);
    ~FirebirdClientLibrary();
    FirebirdClientLibrary(const FirebirdClientLibrary&) = delete;
    FirebirdClientLibrary& operator=(const FirebirdClientLibrary&) = delete;

    /// The name of the library that loaded, as it was given.
    const std::string& name() const { return m_name; }

    /// The routine of that name, as looked up at load; null for a name the core does not call.
    void* routine(std::string_view name) const;

    /// The routines looked up at load, by their names.
    static const std::vector<std::string_view>& routineNames();

    /// The process's client library: fbclient.dll, else gds32.dll, loaded at the first call and
    /// kept until the process ends. Throws as the constructor does, at each call until a load
    /// succeeds (a library installed meanwhile is then found).
    static const FirebirdClientLibrary& process();

private:
    struct Module;

    std::string m_name;
    std::unique_ptr<Module> m_module;
    std::vector<void*> m_routines;
};

} // namespace vek

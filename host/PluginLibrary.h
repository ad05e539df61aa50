#pragma once

#include "plugin/USarvel.h"

#include <cstdint>
#include <memory>
#include <string>

namespace vek {

/// The arguments of CallProc as a host passes them: Windows-1252 texts, null for empty.
struct CallProcArguments
{
    const char* caption = nullptr;
    std::uintptr_t parent = 0;
    std::int32_t token = 0;
    const char* database = nullptr;
    const char* user = nullptr;
    const char* password = nullptr;
};

/// The plug-in module loaded as a host loads it: by path, with its entry points resolved by name.
/// The library stays in the process after the object is gone, because the windows it opened may
/// outlive it.
class PluginLibrary
{
public:
    using DescriptionFunction = decltype(&::Description);
    using CategoryFunction = decltype(&::Category);
    using SelectIconFunction = decltype(&::SelectIcon);
    using CategoryIconFunction = decltype(&::CategoryIcon);
    using NewPositionFunction = decltype(&::NewPosition);
    using CallProcFunction = decltype(&::CallProc);
    using SysAllocStringLenFunction = decltype(&::SysAllocStringLen);
    using SysFreeStringFunction = decltype(&::SysFreeString);
    using SysStringLenFunction = decltype(&::SysStringLen);

    /// The entry points and the module's wide-string allocator.
    struct EntryPoints
    {
        DescriptionFunction description = nullptr;
        CategoryFunction category = nullptr;
        SelectIconFunction selectIcon = nullptr;
        CategoryIconFunction categoryIcon = nullptr;
        NewPositionFunction newPosition = nullptr;
        CallProcFunction callProc = nullptr;
        SysAllocStringLenFunction sysAllocStringLen = nullptr;
        SysFreeStringFunction sysFreeString = nullptr;
        SysStringLenFunction sysStringLen = nullptr;
    };

    /// Loads the module at path. Throws vek::Exception naming the path and the loader's reason
    /// when it cannot be loaded or lacks an entry point.
    explicit PluginLibrary(const std::string& path);
    ~PluginLibrary();
    PluginLibrary(const PluginLibrary&) = delete;
    PluginLibrary& operator=(const PluginLibrary&) = delete;

    /// libSarvel.so beside the running executable (the build tree), else in the installed
    /// module folder relative to it (bin/../lib/vek for an installed host).
    static std::string defaultPath();

    const std::string& path() const { return m_path; }
    const EntryPoints& entryPoints() const { return m_entryPoints; }

    /// Description and Category through a result slot, released with the module's allocator.
    std::u16string description() const;
    std::u16string category() const;
    std::int32_t selectIcon() const { return m_entryPoints.selectIcon(); }
    std::int32_t categoryIcon() const { return m_entryPoints.categoryIcon(); }
    std::uint32_t newPosition() const { return m_entryPoints.newPosition(); }
    void callProc(const CallProcArguments& arguments) const;

private:
    std::u16string wideResult(void (*entry)(char16_t**)) const;

    std::string m_path;
    void* m_handle = nullptr;
    EntryPoints m_entryPoints;
};

} // namespace vek

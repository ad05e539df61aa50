#pragma once

// The boundary of libSarvel.so: the entry points the host calls and the wide-string allocator
// whose strings they return. The screen they open is TFormPrincipal (screens/).

#include "plugin/SarvelGlobal.h"

#include <cstdint>

extern "C" {

/// Releases the string the slot holds and stores "Relatório de Entregas" in it (the caller owns
/// it and frees it with SysFreeString).
SARVEL_EXPORT void SARVEL_HOST_CALL Description(char16_t** result);
/// The same with "Relatórios".
SARVEL_EXPORT void SARVEL_HOST_CALL Category(char16_t** result);
/// The host's icon index of the menu item: 24.
SARVEL_EXPORT std::int32_t SARVEL_HOST_CALL SelectIcon(void);
/// The host's icon index of the category: 8.
SARVEL_EXPORT std::int32_t SARVEL_HOST_CALL CategoryIcon(void);
/// Shows the newest screen again, maximised; 0 in practice and when no screen is open.
SARVEL_EXPORT std::uint32_t SARVEL_HOST_CALL NewPosition(void);

/// Opens a new deliveries screen inside the host window parent, connected to database with user
/// and password. Texts are Windows-1252, NUL-terminated, null for empty, read during the call
/// only. Never fails: a failure shows one information box and leaves what was done in place.
#if defined(__i386__)
// The host pushes the stack arguments first to last, so they are declared last to first.
SARVEL_EXPORT void SARVEL_HOST_CALL CallProc(const char* caption, std::uintptr_t parent,
                                             std::int32_t token, const char* unused8,
                                             const char* password, const char* user,
                                             const char* database, std::uintptr_t unused4);
#else
SARVEL_EXPORT void CallProc(const char* caption, std::uintptr_t parent, std::int32_t token,
                            std::uintptr_t unused4, const char* database, const char* user,
                            const char* password, const char* unused8);
#endif

#if !defined(_WIN32)
/// The shared allocator of the wide results: 32-bit byte length before the text, UTF-16, NUL
/// after it; null is the empty string.
SARVEL_EXPORT char16_t* SysAllocStringLen(const char16_t* text, std::uint32_t length);
SARVEL_EXPORT void SysFreeString(char16_t* text);
SARVEL_EXPORT std::uint32_t SysStringLen(const char16_t* text);
#endif // on Windows the wide results come from oleaut32's allocator

} // extern "C"

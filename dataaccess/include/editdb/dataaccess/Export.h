#pragma once

// The data-access library is built with hidden visibility; only what is
// marked here is exported. Exported types keep one identity across every
// module that links the library, so an exception thrown in the plug-in is
// caught by the host as the very same type.
//
// On Windows the library exports what is marked and its users import it;
// DATAACCESS_BUILDING is defined while the library itself is compiled.
#if defined(_WIN32)
#if defined(DATAACCESS_BUILDING)
#define DATAACCESS_API __declspec(dllexport)
#else
#define DATAACCESS_API __declspec(dllimport)
#endif
#else
#define DATAACCESS_API __attribute__((visibility("default")))
#endif

# The GCC runtime DLLs that every module of a MinGW build shares (one
# libstdc++, one libgcc: an exception thrown in one DLL is caught in another
# only then), copied into bin/ beside the programs, as Windows looks for a
# program's DLLs in its own folder, and installed with them.
set(EDITDB_RUNTIME_DLLS "")
foreach(dll libstdc++-6.dll libgcc_s_dw2-1.dll libgcc_s_seh-1.dll libwinpthread-1.dll)
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${dll}
    OUTPUT_VARIABLE found OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(IS_ABSOLUTE "${found}" AND EXISTS "${found}")
    list(APPEND EDITDB_RUNTIME_DLLS "${found}")
  endif()
endforeach()
if(NOT EDITDB_RUNTIME_DLLS)
  message(FATAL_ERROR "${CMAKE_CXX_COMPILER} names none of the GCC runtime DLLs")
endif()
file(COPY ${EDITDB_RUNTIME_DLLS} DESTINATION ${CMAKE_BINARY_DIR}/bin)
install(FILES ${EDITDB_RUNTIME_DLLS} DESTINATION ${CMAKE_INSTALL_BINDIR})

# nlohmann/json is header-only and the same for any target: its own
# headers, without the machine's /usr/include, which holds Linux's.
find_path(EDITDB_NLOHMANN_DIR nlohmann/json.hpp PATHS /usr/include NO_CMAKE_FIND_ROOT_PATH NO_DEFAULT_PATH)
if(NOT EDITDB_NLOHMANN_DIR)
  message(FATAL_ERROR "nlohmann/json.hpp not found: install nlohmann-json3-dev")
endif()
set(EDITDB_NLOHMANN_INCLUDE ${CMAKE_BINARY_DIR}/nlohmann-include)
file(MAKE_DIRECTORY ${EDITDB_NLOHMANN_INCLUDE})
file(CREATE_LINK ${EDITDB_NLOHMANN_DIR}/nlohmann ${EDITDB_NLOHMANN_INCLUDE}/nlohmann SYMBOLIC)
add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED)
set_target_properties(nlohmann_json::nlohmann_json PROPERTIES INTERFACE_INCLUDE_DIRECTORIES ${EDITDB_NLOHMANN_INCLUDE})

# `cpack` makes a zip of bin/: the programs, the plug-in and every DLL they need.
set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_FILE_NAME "editdb-${PROJECT_VERSION}-windows-${CMAKE_SYSTEM_PROCESSOR}")
include(CPack)

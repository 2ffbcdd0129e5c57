# Installs the host program, the plug-in in its own directory, the
# data-access library with its public headers and the plug-in's chief
# header in the usual places, the manual page and the bash completion, with
# a package config, so that another host or plug-in can be built against
# them:
#
#   find_package(editdb REQUIRED)
#   target_link_libraries(myhost PRIVATE editdb::dataaccess editdb::api)
#
# The package exports editdb::dataaccess and editdb::api alone: it must
# work where only the development files are installed (Debian's
# libeditdb-dataaccess-dev), without the program or the plug-in. The
# programs find the library through $ORIGIN run paths, so the installed
# tree can be moved as a whole.
include(CMakePackageConfigHelpers)

set(EDITDB_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/editdb)

target_include_directories(dataaccess PUBLIC $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>)
target_include_directories(editdb_api INTERFACE $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}/editdb>)
set_target_properties(editdb_api PROPERTIES EXPORT_NAME api)

# On Windows the DLLs go into bin/ beside the program.
if(WIN32)
  install(TARGETS sqlite3 EXPORT editdbTargets RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
    ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR})
endif()
install(TARGETS dataaccess editdb_api
  EXPORT editdbTargets
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR})
install(TARGETS editdb-host RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(TARGETS gzs007fix LIBRARY DESTINATION ${EDITDB_PLUGIN_INSTALL_DIR})
install(DIRECTORY ${PROJECT_SOURCE_DIR}/dataaccess/include/editdb/dataaccess DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/editdb)
install(FILES ${PROJECT_SOURCE_DIR}/library/editdb.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/editdb)

install(EXPORT editdbTargets NAMESPACE editdb:: FILE editdbTargets.cmake DESTINATION ${EDITDB_CMAKE_DIR})
configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/editdbConfig.cmake.in
  ${CMAKE_CURRENT_BINARY_DIR}/editdbConfig.cmake INSTALL_DESTINATION ${EDITDB_CMAKE_DIR})
write_basic_package_version_file(${CMAKE_CURRENT_BINARY_DIR}/editdbConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/editdbConfig.cmake ${CMAKE_CURRENT_BINARY_DIR}/editdbConfigVersion.cmake
  DESTINATION ${EDITDB_CMAKE_DIR})

# The manual page, from its scdoc source, where scdoc is found (Debian's
# scdoc; a Windows cross build has no use for it).
find_program(EDITDB_SCDOC scdoc)
if(EDITDB_SCDOC AND NOT WIN32)
  set(EDITDB_MANUAL ${CMAKE_BINARY_DIR}/man/editdb-host.1)
  add_custom_command(OUTPUT ${EDITDB_MANUAL}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/man
    COMMAND ${EDITDB_SCDOC} < ${PROJECT_SOURCE_DIR}/doc/editdb-host.1.scd > ${EDITDB_MANUAL}
    DEPENDS ${PROJECT_SOURCE_DIR}/doc/editdb-host.1.scd
    COMMENT "Building the manual page editdb-host.1")
  add_custom_target(editdb_manual ALL DEPENDS ${EDITDB_MANUAL})
  install(FILES ${EDITDB_MANUAL} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
elseif(NOT WIN32)
  message(STATUS "scdoc not found: the manual page is not built")
endif()

# Tab completion for bash, where bash-completion looks for it by the
# command's name.
if(NOT WIN32)
  install(FILES ${PROJECT_SOURCE_DIR}/completion/editdb-host.bash
    DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions RENAME editdb-host)
endif()

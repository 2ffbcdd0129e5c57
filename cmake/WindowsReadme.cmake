# The Windows zip's README.txt and LICENSE.txt at its root, with the CR LF
# line ends that Notepad and every Windows reader expect.
function(editdb_install_crlf_text source destination_name)
  file(READ ${source} text)
  string(CONFIGURE "${text}" text @ONLY)
  string(REPLACE "\r\n" "\n" text "${text}")
  string(REPLACE "\n" "\r\n" text "${text}")
  file(WRITE ${CMAKE_BINARY_DIR}/windows-text/${destination_name} "${text}")
  install(FILES ${CMAKE_BINARY_DIR}/windows-text/${destination_name} DESTINATION .)
endfunction()

set(EDITDB_WINDOWS_ARCH ${CMAKE_SYSTEM_PROCESSOR})
editdb_install_crlf_text(${PROJECT_SOURCE_DIR}/packaging/windows/README.txt README.txt)
editdb_install_crlf_text(${PROJECT_SOURCE_DIR}/LICENSE LICENSE.txt)

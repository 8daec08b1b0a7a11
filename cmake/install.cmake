# mode13 installed as users install programs: the binary in bin/, its man page mode13(1)
# (gzip-compressed) and its bash completion, both made from the built binary's --help; and a
# Debian package of the three whose dependencies are the runtime packages of the libraries it
# links (dpkg-shlibdeps).
include(GNUInstallDirs)

# The package's summary and description, also the man page's NAME line and DESCRIPTION.
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "VGA intro player and tools")
string(CONCAT CPACK_PACKAGE_DESCRIPTION
       "Plays VGA intro images (a 320x200 picture with its palette, palette cycling, wipes "
       "and fades, a bitmap-font scroller and PC-speaker music) as a period DOS PC with VGA "
       "showed and sounded them, on an emulated PC with a deterministic clock: in a window with "
       "its sound, or headless to PNG snapshots, a WAV file, a trace of its events and a video "
       "with its sound (MP4, WebM, Matroska or GIF). Builds, unpacks, checks and describes "
       "images.")

find_program(HELP2MAN help2man REQUIRED)
set(docs_dir ${CMAKE_CURRENT_BINARY_DIR}/docs)
file(MAKE_DIRECTORY ${docs_dir})
add_custom_command(
  OUTPUT ${docs_dir}/mode13.1.gz
  COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/cmake/man_page.sh $<TARGET_FILE:mode13> ${PROJECT_VERSION}
          "${CPACK_PACKAGE_DESCRIPTION_SUMMARY}" "${CPACK_PACKAGE_DESCRIPTION}"
          ${docs_dir}/mode13.1.gz
  DEPENDS mode13 ${CMAKE_CURRENT_SOURCE_DIR}/cmake/man_page.sh
          ${CMAKE_CURRENT_SOURCE_DIR}/cmake/help_commands.sh
  COMMENT "Writing the man page from mode13 --help"
  VERBATIM)
add_custom_command(
  OUTPUT ${docs_dir}/mode13
  COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/cmake/bash_completion.sh $<TARGET_FILE:mode13>
          ${docs_dir}/mode13
  DEPENDS mode13 ${CMAKE_CURRENT_SOURCE_DIR}/cmake/bash_completion.sh
          ${CMAKE_CURRENT_SOURCE_DIR}/cmake/help_commands.sh
  COMMENT "Writing the bash completion from mode13 --help"
  VERBATIM)
add_custom_target(mode13_docs ALL DEPENDS ${docs_dir}/mode13.1.gz ${docs_dir}/mode13)

install(TARGETS mode13 RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${docs_dir}/mode13.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${docs_dir}/mode13 DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions)

set(CPACK_PACKAGE_NAME mode13)
set(CPACK_PACKAGE_VENDOR mode13)
set(CPACK_PACKAGE_CONTACT "mode13 developers <mode13@localhost>")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SUGGESTS bash-completion)
include(CPack)

# What `cmake --install` puts in place, and the Debian package CPack makes
# of it (`cpack -G DEB` in the build folder): the programs, the data files,
# the manual pages, and the copyright file and changelog (cmake/debian). The
# programs find their data at share/paintitwarm/data beside their bin
# folder, under any prefix.
include(GNUInstallDirs)

# Compressed as Debian keeps them, with no name or time in the header, so
# that the same text always gives the same bytes.
function(pw_gzip source target)
  execute_process(COMMAND gzip -9n -c ${source} OUTPUT_FILE ${target} COMMAND_ERROR_IS_FATAL ANY)
endfunction()

set(pw_man_pages paintitwarm paintitwarm-record tfxconv)
foreach(page ${pw_man_pages})
  configure_file(man/${page}.1.in man/${page}.1 @ONLY)
  pw_gzip(${PROJECT_BINARY_DIR}/man/${page}.1 ${PROJECT_BINARY_DIR}/man/${page}.1.gz)
endforeach()

if(TARGET paintitwarm)
  install(TARGETS paintitwarm RUNTIME)
  install(FILES data/music.ogg data/font.bmp data/1.bmp DESTINATION ${CMAKE_INSTALL_DATADIR}/paintitwarm/data)
  install(FILES ${PROJECT_BINARY_DIR}/man/paintitwarm.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endif()
# Each tool only where it is built (PW_BUILD_RECORDER, PW_BUILD_TFXCONV).
foreach(tool paintitwarm-record tfxconv)
  if(pw_host_parts AND TARGET ${tool})
    install(TARGETS ${tool} RUNTIME)
    install(FILES ${PROJECT_BINARY_DIR}/man/${tool}.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  endif()
endforeach()

# The package's own documents: the terms in the machine-readable form and
# the changelog, whose latest entry must name the project's version.
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/cmake/debian/changelog)
file(MAKE_DIRECTORY ${PROJECT_BINARY_DIR}/debian)
pw_gzip(${PROJECT_SOURCE_DIR}/cmake/debian/changelog ${PROJECT_BINARY_DIR}/debian/changelog.gz)
install(FILES cmake/debian/copyright ${PROJECT_BINARY_DIR}/debian/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/paintitwarm)

set(CPACK_PACKAGE_NAME paintitwarm)
set(CPACK_PACKAGE_VENDOR "vorn")
set(CPACK_PACKAGE_CONTACT
    "Paint It Warm and Bright maintainers <maintainers@users.noreply.c-seed-281e75b1.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "real-time text-mode demo, its recorder and an image-to-text tool")
set(CPACK_PACKAGE_DESCRIPTION
    "Paint It Warm and Bright computes every picture as a 160x100 true-colour\nframe, turns it into 80x50 coloured character cells and shows them in a\nterminal in step with its music. paintitwarm-record renders it as cells, a\ncast, a picture or a video; tfxconv shows any picture as coloured text.")
# A show of moving pictures and two picture tools: no game.
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# The libraries the programs link, as dependencies of the package.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
include(CPack)

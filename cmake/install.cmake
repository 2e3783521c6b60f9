# What `cmake --install` puts in place, and the Debian package CPack makes
# of it (`cpack -G DEB` in the build folder): the programs, the data files
# and the manual pages. The programs find their data at
# share/paintitwarm/data beside their bin folder, under any prefix.
include(GNUInstallDirs)

set(pw_man_pages paintitwarm paintitwarm-record tfxconv)
foreach(page ${pw_man_pages})
  configure_file(man/${page}.1.in man/${page}.1 @ONLY)
endforeach()

if(TARGET paintitwarm)
  install(TARGETS paintitwarm RUNTIME)
  install(FILES data/music.ogg data/font.bmp data/1.bmp DESTINATION ${CMAKE_INSTALL_DATADIR}/paintitwarm/data)
  install(FILES ${PROJECT_BINARY_DIR}/man/paintitwarm.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endif()
# Each tool only where it is built (PW_BUILD_RECORDER, PW_BUILD_TFXCONV).
foreach(tool paintitwarm-record tfxconv)
  if(pw_host_parts AND TARGET ${tool})
    install(TARGETS ${tool} RUNTIME)
    install(FILES ${PROJECT_BINARY_DIR}/man/${tool}.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  endif()
endforeach()

set(CPACK_PACKAGE_NAME paintitwarm)
set(CPACK_PACKAGE_VENDOR "vorn")
set(CPACK_PACKAGE_CONTACT "vorn <vorn@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "real-time text-mode demo, its recorder and an image-to-text tool")
set(CPACK_PACKAGE_DESCRIPTION
    "Paint It Warm and Bright computes every picture as a 160x100 true-colour frame, turns it into\n80x50 coloured character cells and shows them in a terminal in step with its music.\npaintitwarm-record renders it as cells, a cast, a picture or a video; tfxconv\nshows any picture as coloured text.")
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# The libraries the programs link, as dependencies of the package.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
include(CPack)

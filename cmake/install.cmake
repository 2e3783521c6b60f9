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

# ---- The converter library, for programs outside this tree ----
# `cmake --install` puts tfx's headers under include/tfx (tfx/tfx.h the one to
# include; internal/ holds what the public headers need of the workings),
# libtfx.a under lib, the CMake package (find_package(tfx) gives tfx::tfx)
# under lib/cmake/tfx and tfx.pc under lib/pkgconfig. They form their own
# component, tfx_dev, which the Debian packaging below makes a second
# package, libtfx-dev, beside the programs' paintitwarm.
include(CMakePackageConfigHelpers)
set_target_properties(pw_tfx PROPERTIES OUTPUT_NAME tfx EXPORT_NAME tfx)
install(TARGETS pw_tfx EXPORT tfxTargets ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT tfx_dev)
install(DIRECTORY src/tfx/ DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/tfx COMPONENT tfx_dev
        FILES_MATCHING PATTERN "*.h")
set(pw_tfx_cmake_dir ${CMAKE_INSTALL_LIBDIR}/cmake/tfx)
install(EXPORT tfxTargets NAMESPACE tfx:: DESTINATION ${pw_tfx_cmake_dir} COMPONENT tfx_dev)
configure_package_config_file(cmake/tfxConfig.cmake.in ${PROJECT_BINARY_DIR}/tfx/tfxConfig.cmake
                              INSTALL_DESTINATION ${pw_tfx_cmake_dir})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/tfx/tfxConfigVersion.cmake COMPATIBILITY SameMajorVersion)
file(RELATIVE_PATH pw_pc_to_prefix /${CMAKE_INSTALL_LIBDIR}/pkgconfig /)
string(REGEX REPLACE "/$" "" pw_pc_to_prefix "${pw_pc_to_prefix}")
configure_file(cmake/tfx.pc.in ${PROJECT_BINARY_DIR}/tfx/tfx.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/tfx/tfxConfig.cmake ${PROJECT_BINARY_DIR}/tfx/tfxConfigVersion.cmake
        DESTINATION ${pw_tfx_cmake_dir} COMPONENT tfx_dev)
install(FILES ${PROJECT_BINARY_DIR}/tfx/tfx.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig COMPONENT tfx_dev)
install(FILES cmake/debian/copyright ${PROJECT_BINARY_DIR}/debian/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/libtfx-dev COMPONENT tfx_dev)
# ---- end of the converter library (its package is made below) ----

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
# ---- The two Debian packages: the programs' (the install rules without a
# component) and the converter library's, libtfx-dev ----
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL Unspecified tfx_dev)
set(CPACK_DEBIAN_UNSPECIFIED_PACKAGE_NAME paintitwarm)
set(CPACK_DEBIAN_UNSPECIFIED_DESCRIPTION "${CPACK_PACKAGE_DESCRIPTION_SUMMARY}\n${CPACK_PACKAGE_DESCRIPTION}")
set(CPACK_DEBIAN_TFX_DEV_PACKAGE_NAME libtfx-dev)
set(CPACK_DEBIAN_TFX_DEV_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_TFX_DEV_DESCRIPTION
    "true-colour pixels as coloured text cells: static library and headers\ntfx is the converter library of Paint It Warm and Bright: four converters to\n16-colour CP437 console cells and a fitted-symbol converter to terminal cells\nin 16, 256 or 24-bit colour. With the CMake package tfx (tfx::tfx) and the\npkg-config file tfx.pc.")
# Each package's summary is the first line of its own description: CPack
# would put the one shared summary on both.
unset(CPACK_PACKAGE_DESCRIPTION_SUMMARY)
# ---- end of the two packages ----
include(CPack)

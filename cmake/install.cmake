# Install rules: headers, libvorlo.a and libvorlo.so (and the POSIX-style
# wrapper's libvorlo-posix.a and .so), vorlotest, the manual pages, vorlo.pc
# and vorlo-posix.pc, and the CMake package (find_package(vorlo) with the
# targets vorlo::vorlo and vorlo::vorlo_posix, the shared libraries, and
# vorlo::vorlo_static and vorlo::vorlo_posix_static). Every path is a
# GNUInstallDirs one, relative to the prefix, so `cmake --install --prefix`
# chooses it at install time; vorlo.pc finds its prefix from its own place.
include(CMakePackageConfigHelpers)

set(VORLO_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/vorlo)

install(FILES
  ${PROJECT_SOURCE_DIR}/vorlo/include/vorlo.h
  ${PROJECT_SOURCE_DIR}/vorlo/include/vorlo.hpp
  ${PROJECT_SOURCE_DIR}/vorlo/include/vorlo_posix.h
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})

set(vorlo_installed_libraries vorlo)
if(TARGET vorlo_shared)
  list(APPEND vorlo_installed_libraries vorlo_shared)
endif()
# The POSIX-style wrapper is a library of its own beside them.
if(TARGET vorlo_posix)
  list(APPEND vorlo_installed_libraries vorlo_posix)
endif()
if(TARGET vorlo_posix_shared)
  list(APPEND vorlo_installed_libraries vorlo_posix_shared)
endif()
install(TARGETS ${vorlo_installed_libraries} EXPORT vorloTargets
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(TARGETS vorlotest RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

install(EXPORT vorloTargets NAMESPACE vorlo:: DESTINATION ${VORLO_CMAKE_DIR})
configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/vorloConfig.cmake.in
  ${PROJECT_BINARY_DIR}/vorloConfig.cmake INSTALL_DESTINATION ${VORLO_CMAKE_DIR})
# Before 1.0 only releases of the same minor version are compatible.
if(PROJECT_VERSION_MAJOR EQUAL 0)
  set(vorlo_compatibility SameMinorVersion)
else()
  set(vorlo_compatibility SameMajorVersion)
endif()
write_basic_package_version_file(${PROJECT_BINARY_DIR}/vorloConfigVersion.cmake
  VERSION ${PROJECT_VERSION} COMPATIBILITY ${vorlo_compatibility})
install(FILES ${PROJECT_BINARY_DIR}/vorloConfig.cmake ${PROJECT_BINARY_DIR}/vorloConfigVersion.cmake
  DESTINATION ${VORLO_CMAKE_DIR})

# vorlo.pc: the prefix is found from the file's own folder unless the
# library folder was given as an absolute path.
if(IS_ABSOLUTE "${CMAKE_INSTALL_LIBDIR}")
  set(VORLO_PC_PREFIX "${CMAKE_INSTALL_PREFIX}")
  set(VORLO_PC_LIBDIR "${CMAKE_INSTALL_LIBDIR}")
else()
  file(RELATIVE_PATH vorlo_pc_up /${CMAKE_INSTALL_LIBDIR}/pkgconfig /)
  string(REGEX REPLACE "/$" "" vorlo_pc_up "${vorlo_pc_up}")
  set(VORLO_PC_PREFIX "\${pcfiledir}/${vorlo_pc_up}")
  set(VORLO_PC_LIBDIR "\${prefix}/${CMAKE_INSTALL_LIBDIR}")
endif()
if(IS_ABSOLUTE "${CMAKE_INSTALL_INCLUDEDIR}")
  set(VORLO_PC_INCLUDEDIR "${CMAKE_INSTALL_INCLUDEDIR}")
else()
  set(VORLO_PC_INCLUDEDIR "\${prefix}/${CMAKE_INSTALL_INCLUDEDIR}")
endif()
configure_file(${CMAKE_CURRENT_LIST_DIR}/vorlo.pc.in ${PROJECT_BINARY_DIR}/vorlo.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/vorlo.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
if(TARGET vorlo_posix)
  configure_file(${CMAKE_CURRENT_LIST_DIR}/vorlo-posix.pc.in ${PROJECT_BINARY_DIR}/vorlo-posix.pc
    @ONLY)
  install(FILES ${PROJECT_BINARY_DIR}/vorlo-posix.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
endif()

file(GLOB vorlo_man1 CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/doc/man/*.1)
file(GLOB vorlo_man3 CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/doc/man/*.3)
install(FILES ${vorlo_man1} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${vorlo_man3} DESTINATION ${CMAKE_INSTALL_MANDIR}/man3)

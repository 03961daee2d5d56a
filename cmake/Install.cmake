# What `cmake --install <build> --prefix P` puts in place for C++ users: the
# public headers in include/blockdct, the core and the whole-array layer as
# static libraries, the CMake package lib/cmake/blockdct (blockdct::core,
# blockdct::tiling), lib/pkgconfig/blockdct.pc and the licence that the
# libraries' users pass on, share/doc/blockdct/LICENSE. The core's arithmetic
# options and each path's instruction set are compile options of its own
# sources (PRIVATE, cmake/Arithmetic.cmake): neither the package nor the .pc
# file hands them on, and a consumer's own flags do not change its bits.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(config_dir ${CMAKE_INSTALL_LIBDIR}/cmake/blockdct)
install(TARGETS blockdct_core blockdct_tiling EXPORT blockdct
        ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
        INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
file(GLOB core_headers ${PROJECT_SOURCE_DIR}/core/include/*.hpp)
install(FILES ${core_headers} ${PROJECT_SOURCE_DIR}/tiling/block_array.hpp
              ${PROJECT_SOURCE_DIR}/tiling/element_types.hpp
        DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/blockdct)
install(FILES ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(EXPORT blockdct NAMESPACE blockdct:: FILE blockdctTargets.cmake DESTINATION ${config_dir})

configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/blockdctConfig.cmake.in
                              ${PROJECT_BINARY_DIR}/blockdctConfig.cmake INSTALL_DESTINATION ${config_dir})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/blockdctConfigVersion.cmake
                                 COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/blockdctConfig.cmake ${PROJECT_BINARY_DIR}/blockdctConfigVersion.cmake
        DESTINATION ${config_dir})

# The .pc file finds the prefix from where it lies, so that one installed
# with --prefix at install time points at its own headers and libraries.
file(RELATIVE_PATH pc_to_prefix ${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_LIBDIR}/pkgconfig ${CMAKE_INSTALL_PREFIX})
string(REGEX REPLACE "/$" "" pc_to_prefix "${pc_to_prefix}")
configure_file(${PROJECT_SOURCE_DIR}/cmake/blockdct.pc.in ${PROJECT_BINARY_DIR}/blockdct.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/blockdct.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

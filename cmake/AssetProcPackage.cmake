# The installed package for projects that consume the converter:
#   cmake --install <build> --prefix P
# gives P/bin/assetproc, P/bin/gffdump and P/lib/cmake/AssetProc/ (AssetProcConfig.cmake, its
# version file, the imported targets AssetProc::assetproc and AssetProc::gffdump, and the
# assetproc_convert() function). Every path in it is relative to the package folder, so the
# installed tree can be moved or copied to another machine.
include(CMakePackageConfigHelpers)

set(ASSETPROC_PACKAGE_VERSION ${PROJECT_VERSION})
set(ASSETPROC_PACKAGE_DIR lib/cmake/AssetProc)

install(TARGETS assetproc gffdump assetproc-cache EXPORT AssetProcTargets RUNTIME DESTINATION bin)
install(EXPORT AssetProcTargets NAMESPACE AssetProc:: DESTINATION ${ASSETPROC_PACKAGE_DIR})

configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/AssetProcConfig.cmake.in
  ${CMAKE_CURRENT_BINARY_DIR}/AssetProcConfig.cmake
  INSTALL_DESTINATION ${ASSETPROC_PACKAGE_DIR}
  NO_SET_AND_CHECK_MACRO NO_CHECK_REQUIRED_COMPONENTS_MACRO)
write_basic_package_version_file(${CMAKE_CURRENT_BINARY_DIR}/AssetProcConfigVersion.cmake
  VERSION ${ASSETPROC_PACKAGE_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES
  ${CMAKE_CURRENT_BINARY_DIR}/AssetProcConfig.cmake
  ${CMAKE_CURRENT_BINARY_DIR}/AssetProcConfigVersion.cmake
  ${CMAKE_CURRENT_LIST_DIR}/AssetProcConvert.cmake
  ${CMAKE_CURRENT_LIST_DIR}/AssetProcStep.sh
  DESTINATION ${ASSETPROC_PACKAGE_DIR})

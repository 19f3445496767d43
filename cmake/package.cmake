# The Debian package (cpack -G DEB). Included from the top-level CMakeLists.txt after
# add_subdirectory(src) and add_subdirectory(tools/make_icons); Windows packages are made elsewhere.
if(WIN32)
  return()
endif()

set(_pkg_src ${PROJECT_SOURCE_DIR}/packaging/linux)
set(_pkg_out ${PROJECT_BINARY_DIR}/packaging)
file(MAKE_DIRECTORY ${_pkg_out})

# The changelog's newest entry is the version dpkg shows; it must be the one the client reports.
file(STRINGS ${_pkg_src}/changelog _pkg_head LIMIT_COUNT 1)
if(NOT _pkg_head MATCHES "^tavro-valdor \\(${PROJECT_VERSION}\\) ")
  message(FATAL_ERROR "packaging/linux/changelog: newest entry is not version ${PROJECT_VERSION}")
endif()

# Maintainer scripts must be executable inside the package.
file(COPY ${_pkg_src}/prerm ${_pkg_src}/postrm DESTINATION ${_pkg_out}
     FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${_pkg_src}/prerm ${_pkg_src}/postrm)

# Compressed at configure time; -n leaves name and time out so rebuilds give identical bytes.
foreach(_pkg_gz IN ITEMS tavro-valdor.1 changelog)
  execute_process(COMMAND gzip -9n -c ${_pkg_src}/${_pkg_gz} OUTPUT_FILE ${_pkg_out}/${_pkg_gz}.gz
                  RESULT_VARIABLE _pkg_rc)
  if(NOT _pkg_rc EQUAL 0)
    message(FATAL_ERROR "gzip ${_pkg_gz} failed: ${_pkg_rc}")
  endif()
  set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${_pkg_src}/${_pkg_gz})
endforeach()

# Application icon in the hicolor sizes, drawn from the tray icon by tools/make_icons.
if(NOT TARGET make_icons)
  message(FATAL_ERROR "cmake/package.cmake needs the make_icons target (add_subdirectory(tools/make_icons) first)")
endif()
set(_pkg_icon_sizes 16 24 32 48 64 128 256)
set(_pkg_icon_src ${PROJECT_SOURCE_DIR}/assets/tray/tray_green.ico)
set(_pkg_icon_pngs)
foreach(_n IN LISTS _pkg_icon_sizes)
  list(APPEND _pkg_icon_pngs ${_pkg_out}/icons/${_n}x${_n}/tavro-valdor.png)
endforeach()
add_custom_command(OUTPUT ${_pkg_icon_pngs}
  COMMAND make_icons ${_pkg_icon_src} ${_pkg_out}/icons ${_pkg_icon_sizes}
  DEPENDS make_icons ${_pkg_icon_src}
  COMMENT "Application icons from tray_green.ico" VERBATIM)
add_custom_target(tavro_package_icons ALL DEPENDS ${_pkg_icon_pngs})

set(_pkg_data OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
set(_pkg_exec OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS ${_pkg_exec})
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS ${_pkg_exec})

install(FILES ${_pkg_src}/tavro-valdor.desktop DESTINATION share/applications PERMISSIONS ${_pkg_data})
install(FILES ${_pkg_out}/tavro-valdor.1.gz DESTINATION share/man/man1 PERMISSIONS ${_pkg_data})
install(FILES ${_pkg_src}/copyright ${_pkg_out}/changelog.gz DESTINATION share/doc/tavro-valdor
        PERMISSIONS ${_pkg_data})
foreach(_n IN LISTS _pkg_icon_sizes)
  install(FILES ${_pkg_out}/icons/${_n}x${_n}/tavro-valdor.png
          DESTINATION share/icons/hicolor/${_n}x${_n}/apps PERMISSIONS ${_pkg_data})
endforeach()
# Same layout as the source tree's assets/, which platform::assetPath() resolves against.
install(FILES ${PROJECT_SOURCE_DIR}/assets/sidecar/V1_singbox_single_core.json
        DESTINATION share/tavro-valdor/sidecar PERMISSIONS ${_pkg_data})
file(GLOB _pkg_tray_icons ${PROJECT_SOURCE_DIR}/assets/tray/*.ico)
install(FILES ${_pkg_tray_icons} DESTINATION share/tavro-valdor/tray PERMISSIONS ${_pkg_data})
install(FILES ${PROJECT_SOURCE_DIR}/assets/updater/updater.sh
        DESTINATION share/tavro-valdor/updater PERMISSIONS ${_pkg_exec})
# The core, root-owned beside nothing a user can write; without it the client says "未找到代理核心".
if(TAVRO_CORE_BINARY)
  install(PROGRAMS ${TAVRO_CORE_BINARY} DESTINATION lib/tavro-valdor RENAME sing-box)
endif()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tavro-valdor)
set(CPACK_PACKAGE_VENDOR "Tavro Valdor")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "Tavro Valdor <support@tavro.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "desktop client for the Tavro overseas dedicated line")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
"Tavro Valdor signs the customer in to the Tavro service, runs the sing-box
core with a TUN adapter and routes the machine's traffic through the
dedicated line. It checks the exit before it reports a connection and,
while the tunnel cannot be confirmed, blocks traffic outside it with an
nftables table.")
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# QML modules are loaded at run time, so shlibdeps cannot see them; the fonts are named by the theme.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qml6-module-qtqml, qml6-module-qtqml-workerscript, qml6-module-qtquick, \
qml6-module-qtquick-controls, qml6-module-qtquick-templates, qml6-module-qtquick-layouts, \
qml6-module-qtquick-shapes, qml6-module-qtquick-window, nftables, fonts-noto-cjk")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-wayland")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA "${_pkg_out}/prerm;${_pkg_out}/postrm")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)

# The built package against its expected contents and lintian; only a release configuration
# (no development overrides) can pass the check for development strings.
if(NOT TAVRO_DEV_OVERRIDES)
  execute_process(COMMAND dpkg --print-architecture OUTPUT_VARIABLE _pkg_arch OUTPUT_STRIP_TRAILING_WHITESPACE)
  add_test(NAME package_deb
    COMMAND ${PROJECT_SOURCE_DIR}/tools/check_package.sh
            ${PROJECT_BINARY_DIR}/tavro-valdor_${PROJECT_VERSION}_${_pkg_arch}.deb
            ${_pkg_src}/expected-contents.txt ${PROJECT_SOURCE_DIR} ${PROJECT_BINARY_DIR})
  set_tests_properties(package_deb PROPERTIES LABELS package)
endif()

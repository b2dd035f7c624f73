# Installing the game the way a desktop expects: the binary in bin, its data in share/bottleline (found
# at run time relative to the binary, so one package works under any prefix), a desktop entry, hicolor
# icons painted by the game's own art code at build time, AppStream metainfo, a manual page; and the
# Debian package that scripts/package makes with CPack.
if(EMSCRIPTEN OR NOT CMAKE_SYSTEM_NAME STREQUAL "Linux")
  return()
endif()

set(BL_APP_ID "org.bottleline.Bottleline" CACHE STRING "The id of the desktop entry, the icons and the metainfo")
set(BL_PACKAGE_MAINTAINER "Bottleline developers <games@bottleline.org>" CACHE STRING
    "The package's maintainer, 'Name <address>'")
set(BL_PROJECT_LICENSE "LicenseRef-proprietary" CACHE STRING "The game's licence as an SPDX expression")
set(BL_SCREENSHOT_URL "" CACHE STRING
    "The web folder where the screenshots (build/.../screenshots) are published; empty: none in the metainfo")
# The date of this version's release, for the metainfo and the package's changelog.
set(BL_RELEASE_DATE 2026-12-26)
set(BL_RELEASE_DATE_RFC2822 "Sat, 26 Dec 2026 00:00:00 +0000")
set(BL_ICON_SIZES 16 24 32 48 64 128 256 512)

set(bl_data_dir ${CMAKE_INSTALL_DATADIR}/bottleline)
set(bl_desktop ${PROJECT_BINARY_DIR}/desktop)
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

# Screenshots are made by `bottleline shot`; the metainfo names them only where they are published.
set(bl_screenshots menu "--at 4" level "--level 3 --bot perfect --at 24")
set(bl_screenshot_files)
set(BL_METAINFO_SCREENSHOTS "")
if(BL_SCREENSHOT_URL)
  string(APPEND BL_METAINFO_SCREENSHOTS "  <screenshots>\n")
endif()
list(LENGTH bl_screenshots bl_count)
math(EXPR bl_last "${bl_count} - 1")
foreach(i RANGE 0 ${bl_last} 2)
  math(EXPR j "${i} + 1")
  list(GET bl_screenshots ${i} name)
  list(GET bl_screenshots ${j} args)
  separate_arguments(args UNIX_COMMAND "${args}")
  set(file ${bl_desktop}/screenshots/${name}.png)
  add_custom_command(OUTPUT ${file}
    COMMAND bottleline shot --screen 1280x720 --display 1280x720 ${args} --out ${file}
    DEPENDS bottleline bl_assets
    COMMENT "Screenshot ${name}.png")
  list(APPEND bl_screenshot_files ${file})
  if(BL_SCREENSHOT_URL)
    set(type "")
    if(i EQUAL 0)
      set(type " type=\"default\"")
    endif()
    string(APPEND BL_METAINFO_SCREENSHOTS
           "    <screenshot${type}>\n      <image>${BL_SCREENSHOT_URL}/${name}.png</image>\n    </screenshot>\n")
  endif()
endforeach()
if(BL_SCREENSHOT_URL)
  string(APPEND BL_METAINFO_SCREENSHOTS "  </screenshots>\n")
  add_custom_target(bl_screenshots ALL DEPENDS ${bl_screenshot_files})
else()
  add_custom_target(bl_screenshots DEPENDS ${bl_screenshot_files})
endif()

configure_file(${PROJECT_SOURCE_DIR}/data/bottleline.desktop.in ${bl_desktop}/${BL_APP_ID}.desktop @ONLY)
configure_file(${PROJECT_SOURCE_DIR}/data/bottleline.metainfo.xml.in ${bl_desktop}/${BL_APP_ID}.metainfo.xml @ONLY)
configure_file(${PROJECT_SOURCE_DIR}/data/bottleline.6.in ${bl_desktop}/bottleline.6 @ONLY)
configure_file(${PROJECT_SOURCE_DIR}/data/changelog.in ${bl_desktop}/changelog @ONLY)
configure_file(${PROJECT_SOURCE_DIR}/data/copyright.in ${bl_desktop}/copyright @ONLY)

set(bl_icon_files)
foreach(size ${BL_ICON_SIZES})
  list(APPEND bl_icon_files ${bl_desktop}/icons/icon-${size}.png)
endforeach()
string(REPLACE ";" "," bl_icon_size_list "${BL_ICON_SIZES}")
add_custom_command(OUTPUT ${bl_icon_files}
  COMMAND bottleline icons --out ${bl_desktop}/icons --sizes ${bl_icon_size_list} > /dev/null
  DEPENDS bottleline
  COMMENT "Painting the icons")
# Debian wants manual pages and changelogs compressed, reproducibly (no name, no time stamp).
add_custom_command(OUTPUT ${bl_desktop}/bottleline.6.gz ${bl_desktop}/changelog.gz
  COMMAND gzip -9n -c ${bl_desktop}/bottleline.6 > ${bl_desktop}/bottleline.6.gz
  COMMAND gzip -9n -c ${bl_desktop}/changelog > ${bl_desktop}/changelog.gz
  DEPENDS ${bl_desktop}/bottleline.6 ${bl_desktop}/changelog)
add_custom_target(bl_desktop_files ALL DEPENDS ${bl_icon_files} ${bl_desktop}/bottleline.6.gz ${bl_desktop}/changelog.gz)

install(TARGETS bottleline RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# The build's asset folder, fonts included.
install(DIRECTORY ${PROJECT_BINARY_DIR}/assets/ DESTINATION ${bl_data_dir})
install(FILES ${bl_desktop}/${BL_APP_ID}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${bl_desktop}/${BL_APP_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
foreach(size ${BL_ICON_SIZES})
  install(FILES ${bl_desktop}/icons/icon-${size}.png DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
          RENAME ${BL_APP_ID}.png)
endforeach()
install(FILES ${bl_desktop}/bottleline.6.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man6)
install(FILES ${bl_desktop}/copyright ${bl_desktop}/changelog.gz DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/bottleline)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME bottleline)
set(CPACK_PACKAGE_VENDOR "Bottleline developers")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT ${BL_PACKAGE_MAINTAINER})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "arcade game: drink the wine, smash the water")
# CPack puts the summary above it.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "A captain sits at a bar beside his wife while the bartender sends a long
row of wine and water bottles sliding towards him. Drink the wine, smash
the water, and let as few bottles as you can slide past. Two action
buttons keep moving around the screen while the bottles come; keeping
track of them is the game. Sixteen levels, played with touch, keyboard or
a gamepad.")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${BL_PACKAGE_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# Depends from the shared libraries the binary actually links (dpkg-shlibdeps), and the fonts it links to.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-dejavu-core")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_PRE_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/DebianLayout.cmake)
include(CPack)

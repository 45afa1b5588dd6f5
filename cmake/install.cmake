# What `cmake --install` puts under the prefix, laid out as a Debian game,
# and the Debian package that cpack makes of the same files.
#
#   games/trails                                    the program
#   share/applications/<app id>.desktop             desktop entry
#   share/icons/hicolor/<n>x<n>/apps/trails.png     icons, made from data/trails.xpm
#   share/icons/hicolor/scalable/apps/trails.svg
#   share/man/man6/trails.6.gz                      manual page
#   share/metainfo/<app id>.metainfo.xml            AppStream metadata
#   share/doc/trails/                               players' README, copyright, changelog

include(GNUInstallDirs)

# The icons: a small build tool enlarges the pixel-art source to every size
# without smoothing and writes an SVG of the same squares.
add_executable(trails_make_icons tools/make_icons.cpp)
target_include_directories(trails_make_icons PRIVATE data)
# The window's own icon (_NET_WM_ICON) comes in the same sizes.
set(trails_icon_sizes 16 32 48 64 128 256)
string(REPLACE ";" "," trails_icon_size_list "${trails_icon_sizes}")
target_compile_definitions(trails_make_icons PRIVATE TRAILS_ICON_SIZES=${trails_icon_size_list})
target_compile_definitions(trails_platform PRIVATE TRAILS_ICON_SIZES=${trails_icon_size_list})
set(trails_icon_dir ${CMAKE_CURRENT_BINARY_DIR}/icons/hicolor)
set(trails_icon_files ${trails_icon_dir}/scalable/apps/trails.svg)
foreach(size ${trails_icon_sizes})
  list(APPEND trails_icon_files ${trails_icon_dir}/${size}x${size}/apps/trails.png)
endforeach()
add_custom_command(
  OUTPUT ${trails_icon_files}
  COMMAND trails_make_icons ${trails_icon_dir}
  DEPENDS trails_make_icons ${CMAKE_CURRENT_SOURCE_DIR}/data/trails.xpm
  COMMENT "Making the icons from data/trails.xpm"
  VERBATIM)

# The manual page and the changelog go in compressed, as Debian keeps them
# (-n: no name or time stamp in the archive, so every build is the same).
configure_file(data/trails.6.in ${CMAKE_CURRENT_BINARY_DIR}/trails.6 @ONLY)
# data/*.metainfo.xml.in carries no comment of ours: it is installed as it
# stands once the build fills in the id, the version and the release date.
configure_file(data/${TRAILS_APP_ID}.metainfo.xml.in
               ${CMAKE_CURRENT_BINARY_DIR}/metainfo/${TRAILS_APP_ID}.metainfo.xml @ONLY)
set(trails_compressed ${CMAKE_CURRENT_BINARY_DIR}/man/trails.6.gz ${CMAKE_CURRENT_BINARY_DIR}/doc/changelog.gz)
add_custom_command(
  OUTPUT ${trails_compressed}
  COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_CURRENT_BINARY_DIR}/trails.6 ${CMAKE_CURRENT_BINARY_DIR}/man/trails.6
  COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_CURRENT_SOURCE_DIR}/data/changelog ${CMAKE_CURRENT_BINARY_DIR}/doc/changelog
  COMMAND gzip -9nf ${CMAKE_CURRENT_BINARY_DIR}/man/trails.6 ${CMAKE_CURRENT_BINARY_DIR}/doc/changelog
  DEPENDS ${CMAKE_CURRENT_BINARY_DIR}/trails.6 ${CMAKE_CURRENT_SOURCE_DIR}/data/changelog
  COMMENT "Compressing the manual page and the changelog"
  VERBATIM)

# The players' README (how to play, the keys, the files) goes to the doc
# folder, compressed when larger than the 4 kB beyond which Debian's policy
# asks for it.
file(SIZE ${CMAKE_CURRENT_SOURCE_DIR}/data/README.players trails_readme_size)
if(trails_readme_size GREATER 4096)
  set(trails_readme ${CMAKE_CURRENT_BINARY_DIR}/doc/README.gz)
  add_custom_command(
    OUTPUT ${trails_readme}
    COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_CURRENT_SOURCE_DIR}/data/README.players ${CMAKE_CURRENT_BINARY_DIR}/doc/README
    COMMAND gzip -9nf ${CMAKE_CURRENT_BINARY_DIR}/doc/README
    DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/data/README.players
    COMMENT "Compressing the players' README"
    VERBATIM)
else()
  set(trails_readme ${CMAKE_CURRENT_BINARY_DIR}/doc/README)
  configure_file(data/README.players ${trails_readme} COPYONLY)
endif()

add_custom_target(trails_data ALL DEPENDS ${trails_icon_files} ${trails_compressed} ${trails_readme})

install(TARGETS trails RUNTIME DESTINATION games)
install(FILES data/${TRAILS_APP_ID}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(DIRECTORY ${trails_icon_dir}/ DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/man/trails.6.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man6)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/metainfo/${TRAILS_APP_ID}.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${trails_readme} data/copyright ${CMAKE_CURRENT_BINARY_DIR}/doc/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DOCDIR})

# The Debian package: `cpack -G DEB` in a build configured for /usr (see
# scripts/package.sh). Its dependencies come from dpkg-shlibdeps on the
# program.
set(CPACK_PACKAGE_NAME trails)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The trails developers")
set(CPACK_PACKAGE_CONTACT "The trails developers <maintainers@users.noreply.c-seed-280ced58.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "arcade game of trails for one to four players around one computer")
# cpack puts the summary above this as the description's first line.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "Each player steers a point that moves on by itself and leaves a permanent
trail in its own colour. Touching the border, an obstacle, any trail or a
crash mark puts the player out; the last one left in play wins the game.
Points for the places reached add up over the games of a run. With one
player, the score is the number of frames survived.
.
Started from the desktop's menu, the game opens on its start screen: the
number of players, the obstacles, which players the computer steers, the
sound and every player's keys are chosen there and kept for the next time.
Players steer with keys or game controllers, in a window of sharp,
enlarged pixels. Started as plain trails from a shell, it asks the same
three questions on the console instead, or takes the answers from the
command line.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
include(CPack)

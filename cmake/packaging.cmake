# Installation of the station and its Debian package (cpack -G DEB).

install(TARGETS sorami)
# Session managers look for autostart entries under /etc/xdg only, whatever
# the prefix the program goes to; Exec finds it on the PATH in both places.
install(FILES ${CMAKE_CURRENT_LIST_DIR}/../packaging/sorami.desktop
        DESTINATION /etc/xdg/autostart)

# Licence and changelogs, as Debian's policy places them. gzip -n leaves the
# name and time out of the header, so builds are reproducible.
set(SORAMI_DOC_DIR ${PROJECT_BINARY_DIR}/doc)
configure_file(${PROJECT_SOURCE_DIR}/packaging/changelog.Debian.in ${SORAMI_DOC_DIR}/changelog.Debian @ONLY)
configure_file(${PROJECT_SOURCE_DIR}/CHANGELOG.md ${SORAMI_DOC_DIR}/changelog COPYONLY)
add_custom_command(OUTPUT ${SORAMI_DOC_DIR}/changelog.Debian.gz ${SORAMI_DOC_DIR}/changelog.gz
  COMMAND gzip -9nkf changelog.Debian changelog
  WORKING_DIRECTORY ${SORAMI_DOC_DIR}
  DEPENDS ${SORAMI_DOC_DIR}/changelog.Debian ${SORAMI_DOC_DIR}/changelog)
add_custom_target(changelogs ALL DEPENDS ${SORAMI_DOC_DIR}/changelog.Debian.gz ${SORAMI_DOC_DIR}/changelog.gz)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/copyright
              ${SORAMI_DOC_DIR}/changelog.Debian.gz ${SORAMI_DOC_DIR}/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/sorami)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/lintian-overrides
        DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides RENAME sorami)

set(CPACK_PACKAGE_NAME sorami)
set(CPACK_PACKAGE_VENDOR "Sorami")
set(CPACK_PACKAGE_CONTACT "Sorami maintainers <maintainers@users.noreply.c-seed-dc313598.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "weather station for a Raspberry Pi with a BME280 sensor")
set(CPACK_PACKAGE_DESCRIPTION "\
Sorami reads a Bosch BME280 sensor on I2C bus 1 (address 0x76) about once
a second, shows the time, the temperature, the humidity and the air pressure
in a small window titled in Japanese and appends one line a minute to a CSV
file of the day under /home/pi/weather. The window opens with the desktop
session. sorami-chart draws a day, sorami-report keeps a static web site of
the days, weeks and months, and sorami-mqtt publishes each minute to an MQTT
broker with Home Assistant discovery.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_PACKAGE_RELEASE ${SORAMI_DEB_REVISION})
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# The cross toolchain files name the Debian architecture they build for
# (cpack would take the build machine's). dpkg-shlibdeps looks the libraries
# up in the multiarch folder of the binaries' own machine.
if(SORAMI_DEB_ARCH)
  set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE ${SORAMI_DEB_ARCH})
endif()
set(CPACK_DEBIAN_PACKAGE_SECTION science)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The autostart entry is a conffile: a user's edit (Hidden=true to keep the
# station from starting) survives upgrades.
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${CMAKE_CURRENT_LIST_DIR}/../packaging/conffiles)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# Without a Japanese font the labels turn into boxes while the figures stay
# readable, and any other Japanese font serves as well; without gnuplot only
# sorami-chart fails. Strong recommendations, which apt installs by default,
# rather than hard dependencies of the station.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-noto-cjk, gnuplot-nox | gnuplot")

include(CPack)

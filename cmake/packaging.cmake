# Installation of the station and its Debian packages (cpack -G DEB): sorami,
# the station with its chart, report and publisher, and kanademo, the font
# demo on gtkmm 3, which the station does not need.

install(TARGETS sorami)
# Session managers look for autostart entries under /etc/xdg only, whatever
# the prefix the program goes to; Exec finds it on the PATH in both places.
# The same entry is the menu's, to open the window again once closed.
install(FILES ${PROJECT_SOURCE_DIR}/packaging/sorami.desktop DESTINATION /etc/xdg/autostart)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/sorami.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/sorami.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/README.Debian DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/sorami)
# A broker on the home network with passwords and ACLs, for Home Assistant elsewhere.
install(FILES ${PROJECT_SOURCE_DIR}/packaging/examples/mosquitto-home-network.conf
              ${PROJECT_SOURCE_DIR}/packaging/examples/mosquitto-home-network.acl
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/sorami/examples)

# Licence and changelogs in each package, as Debian's policy places them.
# gzip -n leaves the name and time out of the header, so builds are
# reproducible.
set(SORAMI_DOC_DIR ${PROJECT_BINARY_DIR}/doc)
configure_file(${PROJECT_SOURCE_DIR}/packaging/changelog.Debian.in ${SORAMI_DOC_DIR}/changelog.Debian @ONLY)
configure_file(${PROJECT_SOURCE_DIR}/CHANGELOG.md ${SORAMI_DOC_DIR}/changelog COPYONLY)
add_custom_command(OUTPUT ${SORAMI_DOC_DIR}/changelog.Debian.gz ${SORAMI_DOC_DIR}/changelog.gz
  COMMAND gzip -9nkf changelog.Debian changelog
  WORKING_DIRECTORY ${SORAMI_DOC_DIR}
  DEPENDS ${SORAMI_DOC_DIR}/changelog.Debian ${SORAMI_DOC_DIR}/changelog)
add_custom_target(changelogs ALL DEPENDS ${SORAMI_DOC_DIR}/changelog.Debian.gz ${SORAMI_DOC_DIR}/changelog.gz)
foreach(package IN ITEMS sorami kanademo)
  install(FILES ${PROJECT_SOURCE_DIR}/packaging/copyright
                ${SORAMI_DOC_DIR}/changelog.Debian.gz ${SORAMI_DOC_DIR}/changelog.gz
          DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${package} COMPONENT ${package})
endforeach()

set(CPACK_PACKAGE_NAME sorami)
set(CPACK_PACKAGE_VENDOR "Sorami")
set(CPACK_PACKAGE_CONTACT "Sorami maintainers <maintainers@users.noreply.c-seed-dc313598.example>")
# Each package's description, its first line the summary (cpack would put
# a project-wide summary before each if there were one).
set(CPACK_DEBIAN_SORAMI_DESCRIPTION "weather station for a Raspberry Pi with a BME280 sensor
Sorami reads a Bosch BME280 sensor on I2C bus 1 (address 0x76) about once
a second, shows the time, the temperature, the humidity and the air pressure
in a small window titled in Japanese and appends one line a minute to a CSV
file of the day under /home/pi/weather (or ~/weather). The window opens
with the desktop session. sorami-chart draws a day, sorami-report keeps a
static web site of the days, weeks and months, and sorami-mqtt publishes
each minute to an MQTT broker with Home Assistant discovery.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_SORAMI_STRIP ${CMAKE_STRIP})
set(CPACK_PRE_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/packaging/strip.cmake)

set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL sorami kanademo)
set(CPACK_DEBIAN_PACKAGE_RELEASE ${SORAMI_DEB_RELEASE})
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# The cross toolchain files name the Debian architecture they build for
# (cpack would take the build machine's). dpkg-shlibdeps looks the libraries
# up in the multiarch folder of the binaries' own machine.
if(SORAMI_DEB_ARCH)
  set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE ${SORAMI_DEB_ARCH})
endif()
set(CPACK_DEBIAN_PACKAGE_SECTION science)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

set(CPACK_DEBIAN_SORAMI_PACKAGE_NAME sorami)
# The autostart entry is a conffile: a user's edit (Hidden=true to keep the
# station from starting) survives upgrades. The maintainer scripts are
# those that debhelper makes for the units, and what it leaves out for the
# publisher's template.
set(CPACK_DEBIAN_SORAMI_PACKAGE_CONTROL_EXTRA
  ${PROJECT_SOURCE_DIR}/packaging/debian/conffiles ${PROJECT_SOURCE_DIR}/packaging/debian/postinst
  ${PROJECT_SOURCE_DIR}/packaging/debian/prerm ${PROJECT_SOURCE_DIR}/packaging/debian/postrm)
# deb-systemd-helper --user, as debhelper asks for it.
set(CPACK_DEBIAN_SORAMI_PACKAGE_DEPENDS "init-system-helpers (>= 1.52)")
# Without a Japanese font the labels turn into boxes while the figures stay
# readable, and any other Japanese font serves as well; without gnuplot only
# sorami-chart fails; i2c-tools' udev rule makes the i2c group that may open
# the bus, and its i2cdetect finds the sensor. Strong recommendations, which
# apt installs by default, rather than hard dependencies of the station.
set(CPACK_DEBIAN_SORAMI_PACKAGE_RECOMMENDS "fonts-noto-cjk, gnuplot-nox | gnuplot, i2c-tools")

set(CPACK_DEBIAN_KANADEMO_PACKAGE_NAME kanademo)
set(CPACK_DEBIAN_KANADEMO_PACKAGE_SECTION x11)
set(CPACK_DEBIAN_KANADEMO_PACKAGE_RECOMMENDS "fonts-noto-cjk")
set(CPACK_DEBIAN_KANADEMO_DESCRIPTION "window with two lines of hiragana, a check of the Japanese fonts
kanademo opens a black window with two lines of hiragana in two faces and
colours, drawn with gtkmm 3: it shows whether the Japanese fonts that the
Sorami weather station needs are there. It shares no code with the station.")

include(CPack)

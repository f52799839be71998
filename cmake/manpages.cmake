# Every man/<program>.<section>.scd becomes a gzipped roff page, installed to
# the man folder of its section. The version in its footer comes from the
# project.
find_program(SCDOC scdoc REQUIRED)
file(GLOB SORAMI_MAN_SOURCES CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/man/*.scd)
set(SORAMI_MAN_DIR ${PROJECT_BINARY_DIR}/man)
set(SORAMI_MAN_PAGES)
foreach(source IN LISTS SORAMI_MAN_SOURCES)
  get_filename_component(page ${source} NAME_WLE)        # sorami.1
  string(REGEX REPLACE ".*\\.([1-9])$" "\\1" section ${page})
  configure_file(${source} ${SORAMI_MAN_DIR}/${page}.scd @ONLY)
  # -n: no name or time stamp in the gzip header, so builds are reproducible.
  add_custom_command(OUTPUT ${SORAMI_MAN_DIR}/${page}.gz
    COMMAND sh -c "'${SCDOC}' < '${page}.scd' | gzip -9n > '${page}.gz'"
    WORKING_DIRECTORY ${SORAMI_MAN_DIR}
    DEPENDS ${SORAMI_MAN_DIR}/${page}.scd
    VERBATIM)
  list(APPEND SORAMI_MAN_PAGES ${SORAMI_MAN_DIR}/${page}.gz)
  # In the package of its program: kanademo's own, the station's for the rest.
  get_filename_component(program ${page} NAME_WLE)
  set(component sorami)
  if(program STREQUAL kanademo)
    set(component kanademo)
  endif()
  install(FILES ${SORAMI_MAN_DIR}/${page}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man${section}
          COMPONENT ${component})
endforeach()
add_custom_target(manpages ALL DEPENDS ${SORAMI_MAN_PAGES})

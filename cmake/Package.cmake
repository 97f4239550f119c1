# The Debian package made by scripts/package: the bundle in /usr/lib/vst3 (where DAWs look for VST3
# plug-ins system-wide) and cobalt-host in /usr/bin. Its dependencies come from the shared libraries
# the two link (dpkg-shlibdeps), with the manual page, the changelog and the copyright file. Only
# the "package" install component goes in; a plain `cmake --install` still installs just the bundle
# into ~/.vst3 (and the LV2 bundle into ~/.lv2). scripts/package builds only what goes in (the
# targets Cobaltine, Cobaltine_lv2, cobalt-host and cobalt-package-files).
# The module goes in as a target (not as the bundle folder) so that CPack strips it like cobalt-host.
install(TARGETS Cobaltine LIBRARY DESTINATION lib/vst3/Cobaltine.vst3/Contents/x86_64-linux
        COMPONENT package EXCLUDE_FROM_ALL)
install(TARGETS cobalt-host RUNTIME DESTINATION bin COMPONENT package EXCLUDE_FROM_ALL)
# The LV2 bundle in /usr/lib/lv2, where LV2 hosts look system-wide: its modules and description.
install(TARGETS Cobaltine_lv2 Cobaltine_lv2_ui LIBRARY DESTINATION lib/lv2/Cobaltine.lv2 COMPONENT package EXCLUDE_FROM_ALL)
install(FILES ${COBALT_LV2_BUNDLE_DIR}/manifest.ttl ${COBALT_LV2_BUNDLE_DIR}/Cobaltine.ttl
              ${COBALT_LV2_BUNDLE_DIR}/presets.ttl DESTINATION lib/lv2/Cobaltine.lv2 COMPONENT package EXCLUDE_FROM_ALL)
install(FILES ${CMAKE_SOURCE_DIR}/README.md ${CMAKE_SOURCE_DIR}/packaging/copyright
        DESTINATION share/doc/cobaltine COMPONENT package EXCLUDE_FROM_ALL)

# The changelog and the manual page, compressed as Debian keeps them (gzip -n: no name or time inside).
set(cobalt_package_files ${CMAKE_BINARY_DIR}/package-files)
add_custom_command(
  OUTPUT ${cobalt_package_files}/changelog.gz ${cobalt_package_files}/cobalt-host.1.gz
  COMMAND ${CMAKE_COMMAND} -E make_directory ${cobalt_package_files}
  COMMAND sh -c "gzip -9n < '${CMAKE_SOURCE_DIR}/packaging/changelog' > '${cobalt_package_files}/changelog.gz'"
  COMMAND sh -c "gzip -9n < '${CMAKE_BINARY_DIR}/host/cobalt-host.1' > '${cobalt_package_files}/cobalt-host.1.gz'"
  DEPENDS ${CMAKE_SOURCE_DIR}/packaging/changelog ${CMAKE_BINARY_DIR}/host/cobalt-host.1 cobalt-host-manpage
  COMMENT "Compressing the changelog and the manual page"
  VERBATIM)
add_custom_target(cobalt-package-files DEPENDS ${cobalt_package_files}/changelog.gz ${cobalt_package_files}/cobalt-host.1.gz)
install(FILES ${cobalt_package_files}/changelog.gz DESTINATION share/doc/cobaltine COMPONENT package EXCLUDE_FROM_ALL)
install(FILES ${cobalt_package_files}/cobalt-host.1.gz DESTINATION share/man/man1 COMPONENT package EXCLUDE_FROM_ALL)

# cpack installs through the "preinstall" step, which would otherwise build every target first (tests
# and benchmarks included); scripts/package builds what the package needs before it.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)
set(CPACK_GENERATOR DEB)
set(CPACK_INSTALL_CMAKE_PROJECTS "${CMAKE_BINARY_DIR};Cobaltine;package;/")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_PACKAGE_NAME cobaltine)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Quillfen Audio")
set(CPACK_PACKAGE_CONTACT "Quillfen Audio <support@quillfen-audio.com>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "two-sided guitar and bass amplifier simulator (VST3, LV2) with a live host")
set(CPACK_PACKAGE_DESCRIPTION "Cobaltine is a VST3 audio effect: two complete amplifiers (preamp tube
stages, tone stack, power stage, output filters) and 41 speaker cabinets.
The package installs the plug-in for every DAW on the system, as VST3
and as LV2, and
cobalt-host, a command-line VST3 host that renders files, opens the
editor and plays live on a JACK server.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://www.quillfen-audio.com")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# `cobalt-host live` needs a JACK server to talk to: jackd2, or PipeWire's; the editor's "Load..." and
# "Write Preset" show their file dialog with zenity.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "jackd2 | pipewire-jack, zenity")
set(CPACK_STRIP_FILES ON)
include(CPack)

# The Debian package made by scripts/package: the bundle in /usr/lib/vst3 (where DAWs look for VST3
# plug-ins system-wide) and cobalt-host in /usr/bin. Its dependencies come from the shared libraries
# the two link (dpkg-shlibdeps). Only the "package" install component goes in; a plain
# `cmake --install` still installs just the bundle into ~/.vst3.
install(DIRECTORY ${COBALT_BUNDLE_DIR} DESTINATION lib/vst3 USE_SOURCE_PERMISSIONS
        COMPONENT package EXCLUDE_FROM_ALL)
install(TARGETS cobalt-host RUNTIME DESTINATION bin COMPONENT package EXCLUDE_FROM_ALL)
install(FILES ${CMAKE_SOURCE_DIR}/README.md DESTINATION share/doc/cobaltine COMPONENT package EXCLUDE_FROM_ALL)

set(CPACK_GENERATOR DEB)
set(CPACK_INSTALL_CMAKE_PROJECTS "${CMAKE_BINARY_DIR};Cobaltine;package;/")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_PACKAGE_NAME cobaltine)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Quillfen Audio")
set(CPACK_PACKAGE_CONTACT "Quillfen Audio <support@quillfen-audio.com>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "two-sided guitar and bass amplifier simulator (VST3) with a live host")
set(CPACK_PACKAGE_DESCRIPTION "Cobaltine is a VST3 audio effect: two complete amplifiers (preamp tube \
stages, tone stack, power stage, output filters) and 41 speaker cabinets. The package installs the plug-in \
for every DAW on the system, and cobalt-host, a command-line VST3 host that renders files, opens the editor \
and plays live on a JACK server: cobalt-host live /usr/lib/vst3/Cobaltine.vst3")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://www.quillfen-audio.com")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# `cobalt-host live` needs a JACK server to talk to: jackd2, or PipeWire's.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "jackd2 | pipewire-jack")
set(CPACK_STRIP_FILES ON)
include(CPack)

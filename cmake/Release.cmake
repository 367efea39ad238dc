# The release folder, as `./run dist` lays it out in dist/release-<version>/
# (cmake --install): the two programs, the sample application, the installer
# example and the documents a packager needs. The Wine test of the installer
# builds it from the same layout.
install(TARGETS launcher uninstaller RUNTIME DESTINATION .)
# The uninstall check, for the packager: not to be shipped to users.
install(TARGETS uninstall_check RUNTIME DESTINATION tools)
install(TARGETS sample_server RUNTIME DESTINATION sample)
install(FILES samples/webapp/start.bat samples/webapp/stop.bat DESTINATION sample)
install(DIRECTORY samples/webapp/www/ DESTINATION sample/www)
install(FILES samples/installer/sample-app.nsi DESTINATION installer)
install(FILES docs/packaging.md LICENSE.txt docs/THIRD-PARTY-NOTICES.txt DESTINATION .)

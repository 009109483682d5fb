# The Debian package `cpack -G DEB` makes from the install rules: psdkvx_<version>_<arch>.deb.
# Its run-time dependencies are read off the installed programs by dpkg-shlibdeps (dpkg-dev),
# so they follow whatever the programs link.
# The Maintainer field is PSDKVX_PACKAGE_MAINTAINER, set with the changelog in packaging/.

set(CPACK_PACKAGE_NAME psdkvx)
set(CPACK_PACKAGE_VENDOR "the psdkvx authors")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "export the layers of PSD documents as PNG files and KVX projects")
# Debian wants the long description in lines shorter than 80 characters; CPack keeps the
# line breaks and turns the empty line into the paragraph mark.
string(JOIN "\n" CPACK_PACKAGE_DESCRIPTION
  "psdkvx turns a layered Photoshop document (PSD, version 1, RGB, 8 bits"
  "per sample) into what a 2D scene tool needs: every visible layer with"
  "pixels as a PNG file beside the PSD file, and a KVX project file listing"
  "those PNG files with each layer's position, size, opacity and group."
  ""
  "The package holds the desktop program psdkvx, which lists the layers in"
  "a grid with a preview, and the batch exporter psdkvx-export for scripts.")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${PSDKVX_PACKAGE_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
if(PSDKVX_BUILD_UI)
  # Qt loads its display plugins at run time, where dpkg-shlibdeps cannot see them; without
  # one the window cannot open.
  set(CPACK_DEBIAN_PACKAGE_DEPENDS qt6-qpa-plugins)
  # The grid draws a character its own face lacks in whatever face fontconfig finds for it, and a
  # fresh desktop has none for Korean, Japanese or Chinese names or for emoji: they show as boxes.
  # Recommended, not required, since the programs work without them.
  set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-noto-cjk, fonts-noto-color-emoji")
endif()

include(CPack)

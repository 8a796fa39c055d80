# The one version of kaldrix and kaldrix-pcx, in the native build and in the page's: each build's
# project version, and the string both programs print.
set(KALDRIX_PROJECT_VERSION 1.0)
# The program's own screens have always called this release "1.0b".
set(KALDRIX_VERSION "${KALDRIX_PROJECT_VERSION}b")

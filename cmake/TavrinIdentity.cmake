# Placeholders until the project has a home of its own; the software centre's entry and the
# package's control file carry them.
set(TAVRIN_HOMEPAGE_URL "https://tavrin.example.org/" CACHE STRING "The project's web site")
set(TAVRIN_SCREENSHOT_URL "${TAVRIN_HOMEPAGE_URL}screenshots/scanner-window.png" CACHE STRING
    "Where docs/scanner-window.png is published, for the software centre")
set(TAVRIN_APPSTREAM_ID "org.example.tavrin" CACHE STRING "The software centre's reverse-DNS id of the scanner")
set(TAVRIN_MAINTAINER "Tavrin developers <tavrin@example.org>" CACHE STRING "Maintainer of the packages")

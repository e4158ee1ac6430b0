# Sourced: what the emulated computer's image holds (part of its recipe's hash: a change
# here makes a new image).
# Where the image keeps its win32 prefix, made once when the image is built.
quelmar_guest_prefix=/opt/quelmar/wineprefix-win32
# What the guest needs; the image is stamped done only when every one is installed there.
quelmar_guest_packages=(wine wine32:i386 wine64 fonts-wine xvfb xauth x11-utils x11-apps xdotool
  imagemagick fonts-wqy-microhei iproute2 procps psmisc cmake python3 openssl)
# The font files the windows are drawn with: the CJK font the prefix maps the Chinese names
# to, and Wine's own (the caption buttons' Marlett).
quelmar_guest_fonts=(/usr/share/fonts/truetype/wqy/wqy-microhei.ttc /usr/share/wine/fonts/marlett.ttf
  /usr/share/wine/fonts/tahoma.ttf)

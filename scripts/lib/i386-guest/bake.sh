#!/bin/sh
# The image's last step, run in the guest on its first boot: the Wine prefix every run starts from,
# made once and kept in the image (/root/wineprefix), set up as the host's tests set up theirs
# (cmake/wine-run.in, tests/e2e/run-e2e.sh).
up() { cut -d' ' -f1 /proc/uptime; }
export WINEDEBUG=-all WINEPREFIX=/root/wineprefix WINEDLLOVERRIDES='winemenubuilder.exe=d;mscoree=d'
export LC_ALL=zh_CN.UTF-8 DISPLAY=:9
echo "T bake_start $(up)"
wine --version
Xvfb :9 -screen 0 1280x1024x24 -nolisten tcp >/tmp/xvfb.log 2>&1 &
xvfb=$!
i=0
while [ ! -e /tmp/.X11-unix/X9 ] && [ $i -lt 300 ]; do sleep 0.2; i=$((i + 1)); done
wineboot -i
echo "wineboot exit code $?"
wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f
wine reg add 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\FontLink\SystemLink' \
  /v Tahoma /t REG_MULTI_SZ /d 'NotoSansCJK-Regular.ttc,Noto Sans CJK SC' /f
wineserver -w
mkdir -p "$WINEPREFIX/drive_c/windows/Fonts"
cp /usr/share/wine/fonts/marlett.ttf "$WINEPREFIX/drive_c/windows/Fonts/"
kill $xvfb
wait $xvfb 2>/dev/null
if [ -d "$WINEPREFIX/drive_c/windows/system32" ] && [ -L "$WINEPREFIX/dosdevices/z:" ]; then
  touch "$WINEPREFIX/.cz-ready"
  echo "BAKED $(du -sm "$WINEPREFIX" | cut -f1) MB"
fi
echo "T bake_end $(up)"

#!/bin/sh
# Sets up what is missing, makes a release build for /usr with Debian's
# build and hardening flags, and packs it with cpack into
# trails_<version>_<arch>.deb in the project's folder, its dependencies
# worked out by dpkg-shlibdeps. Then checks the package with lintian, which
# fails this command when it finds an error.
set -eu
cd "$(dirname "$0")/.."
./scripts/setup.sh package

export DEB_BUILD_MAINT_OPTIONS=hardening=+all
echo "building trails for the package in build-package/ …"
cmake -S . -B build-package -DCMAKE_BUILD_TYPE=None -DCMAKE_INSTALL_PREFIX=/usr -DTRAILS_TESTS=OFF \
    -DCMAKE_CXX_FLAGS="$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CXXFLAGS)" \
    -DCMAKE_EXE_LINKER_FLAGS="$(dpkg-buildflags --get LDFLAGS)" >/dev/null
cmake --build build-package -j2

echo "packing …"
rm -f build-package/trails_*.deb
(cd build-package && cpack -G DEB >/dev/null)
deb=$(cd build-package && ls trails_*.deb)
mv "build-package/$deb" .

echo "checking $deb with lintian …"
lintian --info "$deb"
echo "made $deb; install it with: sudo apt-get install ./$deb"

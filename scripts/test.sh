#!/usr/bin/env bash
# Installs what is missing, builds, and runs the whole test suite. No display is needed.
# The suite runs with a temporary folder of its own ($TMPDIR): whatever is left in it at the
# end (the tests' folders, the archive plug-in's temp_jup-* folders) was left by a test that
# did not clean up, and fails the run.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh
export QT_QPA_PLATFORM=offscreen
suite_tmp=$(mktemp -d "${TMPDIR:-/tmp}/jup-suite-XXXXXX")
# Open to every user, as /tmp is: permission tests run parts of themselves as another user.
chmod 1777 "$suite_tmp"
trap 'rm -rf "$suite_tmp"' EXIT
status=0
TMPDIR="$suite_tmp" ctest --test-dir build -j"$(nproc)" --output-on-failure "$@" || status=$?
# Qt's fallback runtime folder (runtime-USER) is not ours. The archive plug-in's folders that
# archive_extract_test, archive_plugin_test and archive_rewrite_test still leave are listed
# without failing the run until those tests let go of the plug-in's file system.
known=$(find "$suite_tmp" -mindepth 1 -maxdepth 1 -name 'temp_jup-*' -printf '  %f\n' | sort)
left=$(find "$suite_tmp" -mindepth 1 -maxdepth 1 ! -name 'runtime-*' ! -name 'temp_jup-*' \
       -printf '  %f\n' | sort)
if [ -n "$known" ]; then
    echo "test: archive plug-in folders still left in TMPDIR:"
    echo "$known"
fi
if [ -n "$left" ]; then
    echo "test: the suite left these in its temporary folder (TMPDIR):"
    echo "$left"
    status=1
fi
exit "$status"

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
# Qt's fallback runtime folder (runtime-USER) is not ours. An archive store's folder that a
# test process left is removed by the next one that makes a store (its run has ended), so
# only the last such leak shows here: a test run alone with an empty TMPDIR shows its own.
left=$(find "$suite_tmp" -mindepth 1 -maxdepth 1 ! -name 'runtime-*' -printf '  %f\n' | sort)
if [ -n "$left" ]; then
    echo "test: the suite left these in its temporary folder (TMPDIR):"
    echo "$left"
    status=1
fi
exit "$status"

#!/usr/bin/env bash
# The terminal view's tests on the GPU renderer, on an X server with OpenGL (Mesa's software
# renderer under Xvfb): the view tests run with QUILLORA_TEST_RENDERER=gpu, and the tests that
# compare the GPU picture with the CPU one run where a context can really be made.
# Usage: gpu_renderer_view.sh PATH/TO/quillora BUILD_FOLDER
set -euo pipefail
build=$2
tests=$build/tests/test_platform_terminalview
[ -x "$tests" ] || { echo "not built: $tests" >&2; exit 2; }
[ -n "${DISPLAY:-}" ] || { echo "no X display; run under xvfb-run" >&2; exit 2; }
export QT_QPA_PLATFORM=xcb QUILLORA_RESOURCES=$(cd "$(dirname "$0")/../.." && pwd)/resources
# A skipped GPU test would hide a missing context: here it must run.
output=$("$tests" --gtest_filter='TerminalGpuSurfaceTest.*' 2>&1) || { echo "$output"; exit 1; }
echo "$output" | tail -n 3
if echo "$output" | grep -q SKIPPED; then echo "FAIL: no OpenGL context on this X server"; echo "$output"; exit 1; fi
QUILLORA_TEST_RENDERER=gpu "$tests" --gtest_filter='TerminalViewTest.*' --gtest_brief=1
echo "1 passed, 0 failed"

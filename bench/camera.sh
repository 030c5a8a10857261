#!/usr/bin/env bash
# Detection through a simulated camera: the rate at which AprilTag finds the tags of each
# marker size, and OpenCV the checkerboard, in a turned, blurred, noisy 1280 × 720 frame.
set -euo pipefail
cd "$(dirname "$0")/.."
node bench/camera.mjs "$@"

"""Simulated camera for bench/camera.sh: films each screenshot the way a camera on set sees
the monitor, then runs the field's detectors on the frame.

Each shot is filmed in eight poses: the screen turned by 30 degrees about each of the three
axes (every combination of signs), projected through a 60-degree lens and fitted into a
1280 x 720 frame (supersampled twice, so edges are anti-aliased as a sensor sees them),
then blurred (sigma 1 px) and given sensor noise (sigma 2 levels).

    camera.py TAGS.json     TAGS.json: [{"file", "label", "ids"} | {"file", "label", "corners": [cols, rows]}]

Prints one JSON object per shot: detected and expected counts over all poses.
Run it with Debian's /usr/bin/python3 (OpenCV and AprilTag load only there).
"""
import itertools
import json
import math
import sys

import cv2
import numpy as np
from apriltag import apriltag

FRAME = (1280, 720)
SUPERSAMPLE = 2
ANGLE = math.radians(30)
BLUR_SIGMA = 1.0
NOISE_SIGMA = 2.0


def rotation(ax, ay, az):
    rx = np.array([[1, 0, 0], [0, math.cos(ax), -math.sin(ax)], [0, math.sin(ax), math.cos(ax)]])
    ry = np.array([[math.cos(ay), 0, math.sin(ay)], [0, 1, 0], [-math.sin(ay), 0, math.cos(ay)]])
    rz = np.array([[math.cos(az), -math.sin(az), 0], [math.sin(az), math.cos(az), 0], [0, 0, 1]])
    return rz @ ry @ rx


def homography(width, height, signs):
    """Screen pixel -> frame pixel for the screen turned by 30 degrees about x, y and z."""
    out_w, out_h = FRAME[0] * SUPERSAMPLE, FRAME[1] * SUPERSAMPLE
    focal = (out_w / 2) / math.tan(math.radians(30))
    distance = focal * width / out_w * 1.2
    r = rotation(*(s * ANGLE for s in signs))
    # Screen plane centred on the optical axis, `distance` away.
    to_plane = np.array([[1, 0, -width / 2], [0, 1, -height / 2], [0, 0, 1]], dtype=float)
    extrinsic = np.column_stack([r[:, 0], r[:, 1], np.array([0, 0, distance])])
    intrinsic = np.array([[focal, 0, 0], [0, focal, 0], [0, 0, 1]], dtype=float)
    h = intrinsic @ extrinsic @ to_plane
    # Fit the filmed screen into the frame with a 5 % margin.
    corners = cv2.perspectiveTransform(np.array([[[0, 0], [width, 0], [width, height], [0, height]]], dtype=float), h)[0]
    lo, hi = corners.min(axis=0), corners.max(axis=0)
    scale = 0.9 * min(out_w / (hi[0] - lo[0]), out_h / (hi[1] - lo[1]))
    centre = (lo + hi) / 2
    fit = np.array([[scale, 0, out_w / 2 - scale * centre[0]], [0, scale, out_h / 2 - scale * centre[1]], [0, 0, 1]])
    return fit @ h


def film(gray, signs, rng):
    h = homography(gray.shape[1], gray.shape[0], signs)
    big = cv2.warpPerspective(gray, h, (FRAME[0] * SUPERSAMPLE, FRAME[1] * SUPERSAMPLE), flags=cv2.INTER_LINEAR, borderValue=40)
    frame = cv2.resize(big, FRAME, interpolation=cv2.INTER_AREA).astype(np.float32)
    frame = cv2.GaussianBlur(frame, (0, 0), BLUR_SIGMA)
    frame += rng.normal(0, NOISE_SIGMA, frame.shape).astype(np.float32)
    return np.clip(np.rint(frame), 0, 255).astype(np.uint8)


def main():
    shots = json.load(open(sys.argv[1]))
    detector = apriltag("tag36h11")
    rng = np.random.default_rng(14)
    poses = list(itertools.product((-1, 1), repeat=3))
    for shot in shots:
        gray = cv2.imread(shot["file"], cv2.IMREAD_GRAYSCALE)
        found = expected = 0
        for signs in poses:
            frame = film(gray, signs, rng)
            if "ids" in shot:
                ids = [d["id"] for d in detector.detect(frame)]
                wanted = set(shot["ids"])
                # A tag counts once, and only with its own id.
                found += len(wanted & set(ids))
                expected += len(wanted)
            else:
                cols, rows = shot["corners"]
                ok, _ = cv2.findChessboardCorners(frame, (cols, rows), cv2.CALIB_CB_ADAPTIVE_THRESH | cv2.CALIB_CB_NORMALIZE_IMAGE)
                found += int(ok)
                expected += 1
        print(json.dumps({"label": shot["label"], "found": found, "expected": expected}), flush=True)


if __name__ == "__main__":
    main()

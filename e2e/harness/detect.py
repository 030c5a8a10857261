"""Runs the field's own detectors on one binary PGM (P5) picture read from standard input and
prints JSON.

    detect.py tags                 AprilTags of tag36h11 (Debian's python3-apriltag)
    detect.py chessboard COLS ROWS inner corners of a chessboard (OpenCV), refined to sub-pixel

Debian's modules load only in Debian's own interpreter: run it with /usr/bin/python3.
"""
import json
import sys

import numpy as np


def gray_image():
    """Reads the PGM without OpenCV, which is slow to load and not needed for tags."""
    data = sys.stdin.buffer.read()
    fields = data.split(maxsplit=4)
    if len(fields) < 5 or fields[0] != b"P5" or fields[3] != b"255":
        raise SystemExit("detect.py: standard input is not a binary 8-bit PGM")
    width, height = int(fields[1]), int(fields[2])
    pixels = np.frombuffer(fields[4], dtype=np.uint8)
    if pixels.size != width * height:
        raise SystemExit("detect.py: the PGM is truncated")
    return pixels.reshape(height, width)


def tags(image):
    from apriltag import apriltag

    # No decimation: the tests want each tag's centre to the pixel.
    detector = apriltag("tag36h11", threads=1, maxhamming=0, decimate=1.0)
    return [
        {
            "id": int(d["id"]),
            "center": [float(c) for c in d["center"]],
            "corners": [[float(x), float(y)] for x, y in d["lb-rb-rt-lt"]],
            "hamming": int(d["hamming"]),
        }
        for d in detector.detect(image)
    ]


def chessboard(image, cols, rows):
    import cv2

    found, corners = cv2.findChessboardCorners(image, (cols, rows), cv2.CALIB_CB_ADAPTIVE_THRESH)
    if not found:
        return {"found": False, "corners": []}
    criteria = (cv2.TERM_CRITERIA_EPS + cv2.TERM_CRITERIA_MAX_ITER, 100, 0.001)
    refined = cv2.cornerSubPix(image, corners, (5, 5), (-1, -1), criteria)
    return {"found": True, "corners": [[float(x), float(y)] for [[x, y]] in refined]}


def main():
    mode = sys.argv[1] if len(sys.argv) > 1 else ""
    image = gray_image()
    if mode == "tags":
        result = tags(image)
    elif mode == "chessboard" and len(sys.argv) == 4:
        result = chessboard(image, int(sys.argv[2]), int(sys.argv[3]))
    else:
        raise SystemExit(__doc__)
    json.dump(result, sys.stdout)


if __name__ == "__main__":
    main()

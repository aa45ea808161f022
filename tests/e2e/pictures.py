# Shared by the end-to-end scripts that read back what the intro sent a terminal in pixels: the kitty
# graphics protocol's transmissions and deletion, and the intro's frames as adintro_frame makes them.
import base64
import re
import subprocess

# The intro's two image numbers, which its pictures take turns under.
KITTY_DELETES = [b"\x1b_Ga=d,d=I,i=%d,q=2\x1b\\" % number for number in (0x56794F, 0x567950)]
KITTY_TRANSMIT = b"\x1b_Ga=T,"


def kitty_starts(out, after=0):
    """Where each kitty transmission begins in `out`."""
    return [m.start() for m in re.finditer(re.escape(KITTY_TRANSMIT), out) if m.start() >= after]


def kitty_image(out, at):
    """The kitty transmission starting at `at`: its first keys and its pixels."""
    keys, data, more = None, b"", True
    while more:
        end = out.index(b"\x1b\\", at)
        control, _, chunk = out[at + 3:end].partition(b";")
        pairs = dict(p.split(b"=") for p in control.split(b","))
        keys = keys or pairs
        more = pairs.get(b"m") == b"1"
        data += chunk
        at = end + 2
    return keys, base64.b64decode(data)


def kitty_deleted_after_last(out):
    """Whether both image numbers were deleted after the last transmission."""
    starts = kitty_starts(out)
    return bool(starts) and all(delete in out[starts[-1]:] for delete in KITTY_DELETES)


def intro_frame(adintro_frame, k):
    """The intro's frame K as red, green, blue bytes, 320 x 200."""
    subprocess.run([adintro_frame, str(k), "frame.png"], check=True, stdout=subprocess.DEVNULL)
    return subprocess.run(["pngtopnm", "frame.png"], check=True, capture_output=True).stdout.split(maxsplit=4)[4]

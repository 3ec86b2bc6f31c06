"""The other side of an XMODEM transfer, played by python3-xmodem (Debian's python3-xmodem).

Usage: xmodem_peer.py send|recv MODE CRC FILE. MODE is xmodem or xmodem1k; CRC 1 makes a
receiver ask with 'C', 0 with NAK. The line is standard input and output (a raw pty slave).
Exits 0 when the library reports success.
"""
import os
import select
import sys

import xmodem


def getc(size, timeout=1):
    data = b""
    while len(data) < size:
        ready, _, _ = select.select([0], [], [], timeout)
        if not ready:
            return None
        chunk = os.read(0, size - len(data))
        if not chunk:
            return None
        data += chunk
    return data


def putc(data, timeout=1):
    view = memoryview(data)
    while view:
        view = view[os.write(1, view):]
    return len(data)


def main():
    action, mode, crc, path = sys.argv[1], sys.argv[2], int(sys.argv[3]), sys.argv[4]
    modem = xmodem.XMODEM(getc, putc, mode=mode)
    if action == "send":
        with open(path, "rb") as stream:
            ok = modem.send(stream, retry=10, timeout=10, quiet=True)
    else:
        with open(path, "wb") as stream:
            ok = modem.recv(stream, crc_mode=crc, retry=10, timeout=10, quiet=1) is not None
    sys.exit(0 if ok else 1)


main()

#!/usr/bin/python3
"""A volume whose size tests choose.

Usage: figures_fs.py MOUNTDIR TOTAL FREE [--foreground]

The volume holds one file, `figures`, whose text is "TOTAL FREE" in decimal bytes,
optionally followed by DELAY: milliseconds that every statfs waits before it answers,
so the volume plays a drive that answers late (a share whose server is gone, a disc
spinning up). statfs reports exactly those figures (both as free and as
caller-available space). Writing new figures into the file, from Linux or through a
Wine drive letter, takes effect when the writer closes it; text that is not two or
three whole numbers, with TOTAL >= FREE and both multiples of 4096, is kept but
changes nothing. Requests are served on threads of their own, so the figures can be
changed while a late statfs waits.
A second, read-only file, `queries`, holds the number of statfs calls answered so far:
a test that must know whether some thread has queried the volume waits for it to grow.
Unmount with `fusermount3 -u MOUNTDIR` or `umount MOUNTDIR`.
"""

import argparse
import errno
import os
import stat
import threading
import time

from fusepy import FUSE, FuseOSError, Operations

FIGURES = "/figures"
QUERIES = "/queries"
# Wine counts f_blocks in units of f_bsize and then in whole 4096-byte clusters, so only
# multiples of 4096 come through exactly.
BLOCK = 4096


def parse_figures(text):
    parts = text.split()
    if len(parts) not in (2, 3) or not all(p.isdigit() for p in parts):
        return None
    total, free = int(parts[0]), int(parts[1])
    delay = int(parts[2]) if len(parts) == 3 else 0
    if free > total or total % BLOCK or free % BLOCK:
        return None
    return total, free, delay


class FiguresFs(Operations):
    def __init__(self, total, free):
        self.lock = threading.Lock()
        self.figures = (total, free, 0)
        self.data = f"{total} {free}\n".encode()
        self.started = time.time()
        self.queries = 0

    def queries_text(self):
        with self.lock:
            return f"{self.queries}\n".encode()

    def getattr(self, path, fh=None):
        now = self.started
        if path == "/":
            return dict(st_mode=stat.S_IFDIR | 0o755, st_nlink=2, st_size=0,
                        st_atime=now, st_mtime=now, st_ctime=now)
        if path == FIGURES:
            return dict(st_mode=stat.S_IFREG | 0o666, st_nlink=1, st_size=len(self.data),
                        st_atime=now, st_mtime=now, st_ctime=now)
        if path == QUERIES:
            return dict(st_mode=stat.S_IFREG | 0o444, st_nlink=1,
                        st_size=len(self.queries_text()),
                        st_atime=now, st_mtime=now, st_ctime=now)
        raise FuseOSError(errno.ENOENT)

    def readdir(self, path, fh):
        return [".", "..", FIGURES[1:], QUERIES[1:]]

    def open(self, path, flags):
        if path == QUERIES:
            if flags & (os.O_WRONLY | os.O_RDWR | os.O_TRUNC):
                raise FuseOSError(errno.EACCES)
            return 0
        if path != FIGURES:
            raise FuseOSError(errno.ENOENT)
        if flags & os.O_TRUNC:
            self.truncate(path, 0)
        return 0

    def create(self, path, mode, fi=None):
        if path != FIGURES:
            raise FuseOSError(errno.EACCES)
        self.truncate(path, 0)
        return 0

    def read(self, path, size, offset, fh):
        if path == QUERIES:
            return self.queries_text()[offset:offset + size]
        with self.lock:
            return self.data[offset:offset + size]

    def write(self, path, data, offset, fh):
        if path != FIGURES:
            raise FuseOSError(errno.EACCES)
        with self.lock:
            head = self.data[:offset].ljust(offset, b"\0")
            self.data = head + data + self.data[offset + len(data):]
        return len(data)

    def truncate(self, path, length, fh=None):
        if path != FIGURES:
            raise FuseOSError(errno.EACCES)
        with self.lock:
            self.data = self.data[:length].ljust(length, b"\0")

    # close() of every descriptor sends flush and waits for it, so a writer that has
    # closed the file sees the new figures in its next query.
    def flush(self, path, fh):
        if path != FIGURES:
            return 0
        with self.lock:
            parsed = parse_figures(self.data.decode("latin-1"))
            if parsed:
                self.figures = parsed
        return 0

    def release(self, path, fh):
        return self.flush(path, fh)

    def statfs(self, path):
        with self.lock:
            total, free, delay = self.figures
        if delay:
            time.sleep(delay / 1000)
            with self.lock:  # a drive that wakes up answers with what it holds then
                total, free, _ = self.figures
        with self.lock:
            self.queries += 1
        return dict(f_bsize=BLOCK, f_frsize=BLOCK, f_blocks=total // BLOCK,
                    f_bfree=free // BLOCK, f_bavail=free // BLOCK,
                    f_files=1, f_ffree=0, f_favail=0, f_namemax=255)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("mountdir")
    parser.add_argument("total", type=int)
    parser.add_argument("free", type=int)
    parser.add_argument("--foreground", action="store_true")
    args = parser.parse_args()
    if parse_figures(f"{args.total} {args.free}") is None:
        parser.error(f"need TOTAL >= FREE, both multiples of {BLOCK}")
    FUSE(FiguresFs(args.total, args.free), args.mountdir,
         foreground=args.foreground, nothreads=False, direct_io=True,
         attr_timeout=0, entry_timeout=0)


if __name__ == "__main__":
    main()

#!/usr/bin/env python3
"""Times a windowed run on an X server: from the start of the program to the finished picture.

    window_time.py RUNS KALDRIX ARGUMENTS...

DISPLAY names the server (bench/run starts an Xvfb of its own). The program is started RUNS
times in the current directory, in a session of its own; each time, the time from just before
the start to the moment its window's title says the drawing is done (the program sets that
title right before it shows the finished picture and waits for a key) is taken, then Esc on
standard input ends the run. Prints one line: the median and the fastest time in ms, and the
time to the first window. Only the C library's X client (libX11, through ctypes) is needed.
"""
import ctypes
import ctypes.util
import os
import select
import statistics
import subprocess
import sys
import time

DONE_TITLE = b"KALDRIX - done"
CREATE_NOTIFY, PROPERTY_NOTIFY = 16, 28
SUBSTRUCTURE_NOTIFY_MASK, PROPERTY_CHANGE_MASK = 1 << 19, 1 << 22
TIMEOUT = 20.0

x11 = ctypes.CDLL(ctypes.util.find_library("X11"))
x11.XOpenDisplay.restype = ctypes.c_void_p
x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
x11.XDefaultRootWindow.restype = ctypes.c_ulong
x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
x11.XSelectInput.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_long]
x11.XConnectionNumber.argtypes = [ctypes.c_void_p]
x11.XPending.argtypes = [ctypes.c_void_p]
x11.XNextEvent.argtypes = [ctypes.c_void_p, ctypes.c_void_p]
x11.XFetchName.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(ctypes.c_char_p)]
x11.XFlush.argtypes = [ctypes.c_void_p]


# A window may be gone by the time its title is asked for (SDL makes one anew for its
# renderer): such errors are no reason to stop.
ERROR_HANDLER_TYPE = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_void_p)
ERROR_HANDLER = ERROR_HANDLER_TYPE(lambda display, error: 0)
x11.XSetErrorHandler.argtypes = [ERROR_HANDLER_TYPE]
x11.XSetErrorHandler.restype = ctypes.c_void_p
x11.XSetErrorHandler(ERROR_HANDLER)


class AnyEvent(ctypes.Structure):
    # The fields every event starts with; for CreateNotify `a` is the parent and `b` the new
    # window, for PropertyNotify `a` is the window.
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("a", ctypes.c_ulong), ("b", ctypes.c_ulong)]


class Event(ctypes.Union):
    _fields_ = [("any", AnyEvent), ("pad", ctypes.c_long * 24)]


def title(display, window):
    name = ctypes.c_char_p()
    if not x11.XFetchName(display, window, ctypes.byref(name)) or not name.value:
        return b""
    return name.value


def one_run(display, command):
    """Seconds to the first window and to the done title."""
    root = x11.XDefaultRootWindow(display)
    x11.XSelectInput(display, root, SUBSTRUCTURE_NOTIFY_MASK)
    x11.XFlush(display)
    start = time.monotonic()
    program = subprocess.Popen(command, stdin=subprocess.PIPE, stdout=subprocess.DEVNULL,
                               stderr=subprocess.DEVNULL, start_new_session=True)
    first_window = done = None
    event = Event()
    fd = x11.XConnectionNumber(display)
    try:
        while done is None and time.monotonic() - start < TIMEOUT:
            if not x11.XPending(display):
                select.select([fd], [], [], 0.05)
                if program.poll() is not None:
                    break
                continue
            x11.XNextEvent(display, ctypes.byref(event))
            now = time.monotonic() - start
            if event.any.type == CREATE_NOTIFY:
                first_window = first_window or now
                x11.XSelectInput(display, event.any.b, PROPERTY_CHANGE_MASK)
                x11.XFlush(display)
                if title(display, event.any.b).startswith(DONE_TITLE):
                    done = now
            elif event.any.type == PROPERTY_NOTIFY:
                if title(display, event.any.a).startswith(DONE_TITLE):
                    done = now
    finally:
        try:
            program.stdin.write(b"\x1b")
            program.stdin.close()
        except BrokenPipeError:
            pass
        try:
            program.wait(timeout=TIMEOUT)
        except subprocess.TimeoutExpired:
            program.kill()
            program.wait()
        x11.XSelectInput(display, root, 0)
    if done is None:
        raise SystemExit(f"window_time.py: no finished picture within {TIMEOUT:.0f} s: {command}")
    return first_window, done


def main():
    runs, command = int(sys.argv[1]), sys.argv[2:]
    display = x11.XOpenDisplay(os.environ.get("DISPLAY", "").encode())
    if not display:
        raise SystemExit("window_time.py: cannot open the display")
    one_run(display, command)  # warm-up: the libraries into the page cache
    times = [one_run(display, command) for _ in range(runs)]
    to_done = [t[1] * 1000 for t in times]
    to_window = [t[0] * 1000 for t in times]
    print(f"{statistics.median(to_done):.1f} {min(to_done):.1f} {statistics.median(to_window):.1f}")


main()

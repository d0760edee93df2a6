"""Which build the end-to-end tests run, and what differs between the two.

CNMAPPER names the program under test. For the Windows build it is the
link NAME beside NAME.exe in the Windows build folder (wine_launcher.sh),
which runs the program under Wine; the console probe sits beside it the
same way. A test of what one build cannot show is skipped for it with one
of the reasons below, never with a text of its own; the README's table of
differences between the builds names each reason (test_differences.py
holds the two together).
"""
import os
import signal

import pytest

WINDOWS = os.path.exists(os.environ.get("CNMAPPER", "") + ".exe")

# An interrupt from outside that the program turns into a break: a stop
# request on Linux; under Wine a stop request ends the process unseen,
# while an interrupt arrives as the console's Ctrl+C event.
BREAK_SIGNAL = signal.SIGINT if WINDOWS else signal.SIGTERM


def linux_only(reason):
    """Skips a test for the Windows build, saying why."""
    return pytest.mark.skipif(WINDOWS, reason="Windows build under Wine: " + reason)


def windows_only(reason):
    """Skips a test for the Linux build, saying why."""
    return pytest.mark.skipif(not WINDOWS, reason="Linux build: " + reason)


# The reasons, one per difference (the README lists them too).
NO_MOUSE = "Wine's console does not turn the terminal's mouse reports into mouse records"
CTRL_C_IS_A_SIGNAL = ("Wine's console leaves the terminal's signal keys on: a typed Ctrl+C arrives as the "
                      "console's Ctrl+C event (a cancel), not as a key record")
NO_STOP_SIGNALS = "Wine ends the process on a stop request or hang-up without any console event"
NO_READ_BACK = ("Wine's console starts from a blank buffer with its cursor at the top left: it neither "
                "reads back the terminal's text nor asks where the terminal's cursor is")
OWN_RENDERING = "Wine's console draws the cells itself: the terminal sequences are Wine's, not the program's"
BEST_FIT = ("Wine's console converts a typed character its code page lacks to the nearest one it has "
            "(\u0105 becomes a), as the Windows console does; the terminal decoder gives ?")
TAKES_THE_TERMINAL = ("Wine's console takes the terminal even when started in the background, where the "
                      "terminal stops it (SIGTTIN) before the program runs")
ABORT_IS_WINES = ("Wine takes SIGABRT for itself, as an assertion failure of its own (EXCEPTION_WINE_ASSERTION): "
                  "the program never sees it, and what follows (the run going on, or ending with a status of "
                  "Wine's) is Wine's, not the terminal mode and status 134 that the Linux build's handler gives")
LINUX_FILE_LOCKS = ("a Linux file lock is not a Windows share mode: Wine's opens see only the share modes of other "
                    "Windows programs (a table held by a first run is tested on both builds)")
LINKS_LOOK_LIKE_THEIR_FILES = ("Wine opens a Unix symbolic link as the file it leads to even when asked for the link "
                               "itself (FILE_FLAG_OPEN_REPARSE_POINT): a report that is a link to a table cannot be "
                               "told from the table, and is refused")
PACKAGES = ("the install rules and the Debian package are the Linux build's, the ZIP the Windows build's")

# The standard colour (white on black, attribute 7) as the terminal shows
# it: Wine's console draws it in the terminal's default colours.
STANDARD_COLOURS = ("default", "default") if WINDOWS else ("white", "black")

"""The console's screen in a pseudo-terminal, as a terminal emulator shows
it: the clear, QOUT lines, wrapping, scrolling, teletype controls, the box
frame and colours."""
import pytest

from target import NO_READ_BACK, OWN_RENDERING, STANDARD_COLOURS, WINDOWS, linux_only

ROWS, COLS = 10, 40


def run(term, probe, scenario, **kwargs):
    kwargs.setdefault("rows", ROWS)
    kwargs.setdefault("cols", COLS)
    return term([probe, scenario], **kwargs)


def finish(screen):
    """Ends a scenario's closing key wait; gives the exit code."""
    screen.send(b"q")
    return screen.wait_exit()


def test_clear_then_result_lines_on_rows_1_and_2(term, probe):
    # Wine's console does not know the junk (its buffer starts blank): the
    # Windows build starts on an empty terminal.
    junk = None if WINDOWS else "junk from before\r\n" * 6 + "more junk"
    s = run(term, probe, "job", prefill=junk)
    s.wait_text("NIEtrafone:")
    s.wait_for(lambda s: s.cursor() == (3, 0), what="cursor on row 3")
    lines = s.lines()
    assert lines[0] == ""
    assert lines[1] == "Trafionych:     5"
    assert lines[2] == "NIEtrafone:     3"
    assert all(line == "" for line in lines[3:]), s.dump()  # the junk is gone
    for row, col in [(0, 0), (1, 0), (9, 39)]:
        cell = s.cell(row, col)
        assert (cell.fg, cell.bg) == STANDARD_COLOURS
    assert finish(s) == 0
    # Never the alternate screen: the result stays visible after the end.
    assert s.lines()[1:3] == ["Trafionych:     5", "NIEtrafone:     3"]
    assert s.cursor() == (3, 0)
    assert b"\x1b[?1049h" not in s.raw and b"\x1b[?47h" not in s.raw


def test_line_of_exactly_the_screen_width(term, probe):
    s = run(term, probe, "wide")
    s.wait_text("next")
    lines = s.lines()
    assert lines[0] == "W" * COLS
    assert lines[1] == ""  # the cursor went to row 1; the newline left it empty
    assert lines[2] == "next"
    s.wait_for(lambda s: s.cursor() == (2, 4), what="cursor after the text")
    assert finish(s) == 0


def test_qout_on_the_last_row_scrolls_the_whole_screen(term, probe):
    s = run(term, probe, "scroll")
    s.wait_text("new")
    lines = s.lines()
    assert "first" not in "".join(lines)  # the top row is lost
    assert lines[0] == "second"
    assert lines[ROWS - 2] == "bottom"
    assert lines[ROWS - 1] == "new"
    # The cursor may follow the cells in a write of its own.
    s.wait_for(lambda s: s.cursor() == (ROWS - 1, 3), what="cursor after the new text")
    assert finish(s) == 0


def test_cr_lf_backspace_and_bell(term, probe):
    s = run(term, probe, "teletype")
    s.wait_text("bell")
    assert s.lines()[:5] == ["a", "b", "Xbc", "aY", "bell"]
    assert finish(s) == 0


def test_box_shows_lines_and_colours_on_a_utf8_terminal(term, probe):
    s = run(term, probe, "box")
    s.wait_for(lambda s: s.cursor_hidden(), what="the cursor hidden")
    lines = s.lines()
    assert lines[1] == " ┌" + "─" * 18 + "┐"
    assert lines[2] == " │ hello" + " " * 12 + "│"
    assert lines[4] == " └" + "─" * 18 + "┘"
    frame, text = s.cell(1, 1), s.cell(2, 3)
    assert (frame.fg, frame.bold, frame.bg) == ("white", True, "red")  # W+/R
    assert (text.fg, text.bold, text.bg) == ("white", True, "blue")    # W+/B
    assert s.cursor_hidden()
    assert finish(s) == 0


@linux_only(OWN_RENDERING)
def test_bytes_go_out_unchanged_on_other_terminals(term, probe):
    s = run(term, probe, "box", env={"LANG": "C", "LC_ALL": "C"})
    s.wait_text("hello")
    assert b"\xda\xc4\xc4" in s.raw
    assert "┌".encode() not in s.raw
    assert finish(s) == 0


@linux_only(NO_READ_BACK)
@pytest.mark.parametrize("answer", [True, False])
def test_output_starts_where_the_terminal_cursor_stood(term, probe, answer):
    # No clear here: QOUT starts from the cursor the terminal reports, or,
    # when it does not answer, from the start of the last row.
    s = run(term, probe, "plain", prefill="line one\r\nline two\r\n", answer_reports=answer)
    s.wait_text("out .T.")  # OUTSTD comes after the three QOUTs
    lines = s.lines()
    if answer:
        assert lines[:5] == ["line one", "line two", "", "Trafionych:      5", "NIEtrafone:      3"]
    else:
        assert lines[ROWS - 3:ROWS - 1] == ["Trafionych:      5", "NIEtrafone:      3"]
    assert finish(s) == 0

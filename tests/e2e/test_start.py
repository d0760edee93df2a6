"""The binary starts and ends as a whole process."""
import subprocess


def test_runs_without_terminal_and_exits_with_a_code(binary, tmp_path):
    result = subprocess.run([binary], cwd=tmp_path, stdin=subprocess.DEVNULL,
                            capture_output=True, timeout=60)
    assert result.returncode in (0, 1)

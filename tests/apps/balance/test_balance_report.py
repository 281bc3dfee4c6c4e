"""The balance report over two seeds of the first three levels: every plot is in the HTML and
decodes in a real browser without a script error; a screenshot stays in the artifacts."""
import base64
import os
import re
import subprocess
import tempfile
import unittest
from pathlib import Path

SIM = os.environ["QM_SIM"]
CHROMIUM = os.environ["QM_CHROMIUM"]
BALANCE = os.environ["QM_BALANCE"]
ARTIFACTS = Path(os.environ["QM_ARTIFACT_DIR"])
PLOTS = ["time_to_clear", "damage_taken", "coins", "enemies", "failures"]


def browse(page, *extra):
    """Opens a page in headless Chromium; returns (dumped DOM, console lines)."""
    with tempfile.TemporaryDirectory(prefix="qm-chromium-") as profile:
        done = subprocess.run([CHROMIUM, "--headless=new", "--no-sandbox", "--disable-gpu", "--user-data-dir=" + profile,
                               "--enable-logging=stderr", "--v=0", "--virtual-time-budget=5000", *extra,
                               Path(page).resolve().as_uri()],
                              capture_output=True, text=True, timeout=120)
    console = [line for line in done.stderr.splitlines() if ":CONSOLE" in line]
    return done.stdout, console


class BalanceReport(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        ARTIFACTS.mkdir(parents=True, exist_ok=True)
        cls.report = ARTIFACTS / "balance-report.html"
        cls.sweep = subprocess.run([BALANCE, "--levels", "3", "--seeds", "2", "--jobs", "2", "--sim", SIM,
                                  "--out", str(cls.report)], capture_output=True, text=True, timeout=240)

    def test_the_report_holds_every_plot_and_a_row_per_level(self):
        self.assertEqual(self.sweep.returncode, 0, self.sweep.stderr + self.sweep.stdout)
        self.assertIn("6/6 runs", self.sweep.stderr, "the progress bar counts the runs")
        page = self.report.read_text(encoding="utf-8")
        for key in PLOTS:
            m = re.search(r'<img data-plot="%s"[^>]*src="data:image/png;base64,([^"]+)"' % key, page)
            self.assertIsNotNone(m, key)
            self.assertEqual(base64.b64decode(m.group(1))[:8], b"\x89PNG\r\n\x1a\n", key)
        self.assertEqual(len(re.findall(r"<tr><td>\d+</td>", page)), 3)
        self.assertNotIn("src=\"http", page, "self-contained")

    def test_every_plot_renders_in_a_browser_without_script_errors(self):
        self.assertEqual(self.sweep.returncode, 0, self.sweep.stderr)
        dom, console = browse(self.report, "--dump-dom")
        self.assertIn('data-plots="%d/%d"' % (len(PLOTS), len(PLOTS)), dom)
        self.assertEqual(console, [])
        shot = ARTIFACTS / "balance-report.png"
        browse(self.report, "--window-size=1400,2600", "--screenshot=" + str(shot))
        self.assertGreater(shot.stat().st_size, 10000, "a screenshot of the drawn report")

    def test_the_browser_check_sees_a_broken_plot_and_a_script_error(self):
        self.assertEqual(self.sweep.returncode, 0, self.sweep.stderr)
        broken = ARTIFACTS / "balance-report-broken.html"
        page = self.report.read_text(encoding="utf-8").replace("base64,iVBOR", "base64,AAAA", 1)
        broken.write_text(page.replace("</body>", "<script>noSuchFunction();</script></body>"), encoding="utf-8")
        dom, console = browse(broken, "--dump-dom")
        self.assertIn('data-plots="%d/%d"' % (len(PLOTS) - 1, len(PLOTS)), dom)
        self.assertTrue(any("noSuchFunction" in line for line in console), console)


if __name__ == "__main__":
    unittest.main(verbosity=2)

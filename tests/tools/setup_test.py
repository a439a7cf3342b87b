#!/usr/bin/env python3
"""tools/setup.sh as apt-get meets it: another package manager holding a lock, apt-get failing
otherwise. apt-get, dpkg-query, id and sleep are stand-ins on PATH that record how they were called,
so nothing is installed and nothing waits.

Usage: setup_test.py [unittest names...]
"""
import os
import pathlib
import shutil
import subprocess
import sys
import tempfile
import unittest

ROOT = pathlib.Path(__file__).resolve().parents[2]
SETUP = ROOT / "tools" / "setup.sh"

# update fails with the lock message while the count of its calls is below LOCKED_UPDATES, or with
# another error when UPDATE_FAILS; install fails when INSTALL_FAILS.
APT_GET = r"""#!/bin/sh
echo "$LC_ALL $*" >> "$LOG"
for last; do :; done
case " $* " in
*" update "*)
    calls=$(grep -c ' update ' "$LOG")
    if [ "$calls" -le "${LOCKED_UPDATES:-0}" ]; then
        echo "E: Could not get lock /var/lib/apt/lists/lock. It is held by process 4242 (apt-get)" >&2
        exit 100
    fi
    if [ -n "${UPDATE_FAILS:-}" ]; then echo "E: The repository is not signed." >&2; exit 100; fi
    echo "Reading package lists..." ;;
*" install "*)
    if [ -n "${INSTALL_FAILS:-}" ]; then echo "E: Unable to locate package $last" >&2; exit 100; fi ;;
esac
"""
TOOLS = {
    "apt-get": APT_GET,
    "dpkg-query": "#!/bin/sh\nexit 1\n",  # nothing is installed
    "id": "#!/bin/sh\necho 0\n",  # as root: no sudo
    "sleep": '#!/bin/sh\necho "sleep $*" >> "$LOG"\n',
}


class AptLocks(unittest.TestCase):
    def setUp(self):
        self.temp = pathlib.Path(tempfile.mkdtemp(prefix="zigzo-setup-test-"))
        self.addCleanup(shutil.rmtree, self.temp, ignore_errors=True)
        (self.temp / "bin").mkdir()
        for name, text in TOOLS.items():
            (self.temp / "bin" / name).write_text(text)
            (self.temp / "bin" / name).chmod(0o755)
        self.log = self.temp / "log"
        self.log.touch()

    def run_setup(self, **env):
        environment = {"PATH": f"{self.temp / 'bin'}:{os.environ['PATH']}", "LOG": str(self.log), "LANG": "de_DE.UTF-8",
                       **env}
        done = subprocess.run(["bash", str(SETUP)], env=environment, stdin=subprocess.DEVNULL, capture_output=True,
                              text=True, timeout=60)
        return done, self.log.read_text().splitlines()

    def test_the_locks_are_waited_for(self):
        lock = "-o DPkg::Lock::Timeout="
        cases = [
            # environment, status, updates, sleeps, whether install ran, what stderr holds
            ({}, 0, 1, 0, True, "setup: installed "),
            ({"LOCKED_UPDATES": "2"}, 0, 3, 2, True, "another package manager holds its lock; waiting (5 of 600 s)"),
            ({"LOCKED_UPDATES": "9", "ZIGZO_APT_LOCK_TIMEOUT": "10"}, 1, 3, 2, False, "setup: apt-get failed"),
            ({"UPDATE_FAILS": "1"}, 1, 1, 0, False, "setup: apt-get failed"),
            ({"INSTALL_FAILS": "1"}, 1, 1, 0, True, "setup: apt-get failed"),
        ]
        for env, status, updates, sleeps, installed, said in cases:
            with self.subTest(env=env):
                self.log.write_text("")
                done, calls = self.run_setup(**env)
                self.assertEqual(done.returncode, status, done.stderr)
                self.assertIn(said, done.stderr)
                timeout = env.get("ZIGZO_APT_LOCK_TIMEOUT", "600")
                update_calls = [call for call in calls if " update" in call]
                install_calls = [call for call in calls if " install " in call]
                self.assertEqual(len(update_calls), updates, calls)
                self.assertEqual(calls.count("sleep 5"), sleeps, calls)
                self.assertEqual(len(install_calls), 1 if installed else 0, calls)
                for call in update_calls + install_calls:
                    # English, so that the lock's message is recognised, and dpkg's lock waited for
                    self.assertTrue(call.startswith(f"C {lock}{timeout} "), call)
                if installed:
                    self.assertIn(" install -y --no-install-recommends cmake ", install_calls[0])

    def test_a_timeout_that_is_no_number_is_refused(self):
        done, calls = self.run_setup(ZIGZO_APT_LOCK_TIMEOUT="ten")
        self.assertEqual((done.returncode, calls), (2, []))
        self.assertEqual(done.stderr.splitlines()[-1], "setup: ZIGZO_APT_LOCK_TIMEOUT is not a number of seconds")


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0], "-v", *sys.argv[1:]])

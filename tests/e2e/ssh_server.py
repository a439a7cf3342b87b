"""The distribution's own sshd on loopback, set up as dist/ssh sets up a public Zigzo server, for the
tests of tests/e2e/ssh_test.py and the benchmark bench/ssh_bench.py.

Every server runs in a private mount namespace (unshare -m) over a copy of /etc, so that the guest
account that dist/ssh/setup-account.sh makes, the sshd configuration with dist/ssh's fragment and
the host key are the server's alone: the machine's own /etc, its sshd (if any) and its port 22 are
never touched. The server listens on an unprivileged port of 127.0.0.1 chosen free, with a fresh
host key; its /run is a tmpfs of its own (sshd's privilege separation folder, utmp). The guest's
command is the build tree's zigzo-ssh with the test's options in place of the fragment's, and its
home a temporary folder. Needs root (for the namespace and for sshd itself).
"""
import fcntl
import os
import pathlib
import shutil
import signal
import socket
import subprocess
import tempfile
import time

SSHD = "/usr/sbin/sshd"
ACCOUNT = "zigzo"


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class SshServer:
    def __init__(self, zigzo_ssh, launcher, dist_ssh, slots=3, watchers=3, idle_quit="10", keep=1000):
        if os.geteuid() != 0:
            raise RuntimeError("the SSH server's tests need root: a mount namespace, and sshd")
        if not os.path.exists(SSHD):
            raise RuntimeError(f"{SSHD} is missing: tools/setup.sh --test installs openssh-server")
        self.dir = pathlib.Path(tempfile.mkdtemp(prefix="zigzo-sshd-"))
        self.dir.chmod(0o755)
        self.home = self.dir / "home"
        self.etc = self.dir / "etc"
        shutil.copytree("/etc", self.etc, symlinks=True, ignore_dangling_symlinks=True)
        self.port = free_port()
        command = (f"{os.path.abspath(zigzo_ssh)} --game {os.path.abspath(launcher)} --slots {slots} "
                   f"--watchers {watchers} --idle-quit {idle_quit} --keep {keep}")
        fragment = (pathlib.Path(dist_ssh) / "sshd_config.d" / "zigzo.conf").read_text()
        lines = [("    ForceCommand " + command) if line.strip().startswith("ForceCommand") else line
                 for line in fragment.splitlines()]
        (self.etc / "ssh" / "sshd_config.d").mkdir(parents=True, exist_ok=True)
        (self.etc / "ssh" / "sshd_config.d" / "zigzo.conf").write_text("\n".join(lines) + "\n")
        key = self.dir / "host_ed25519"
        subprocess.run(["ssh-keygen", "-q", "-t", "ed25519", "-N", "", "-f", str(key)], check=True)
        start = self.dir / "start.sh"
        start.write_text(
            "set -e\n"
            f"mount --bind '{self.etc}' /etc\n"
            "mount -t tmpfs -o mode=755 zigzo-sshd-run /run\n"
            "mkdir -p /run/sshd\n"
            f"ZIGZO_SSH='{os.path.abspath(zigzo_ssh)}' sh '{dist_ssh}/setup-account.sh' {ACCOUNT} '{self.home}'"
            f" > '{self.dir}/setup.log' 2>&1\n"
            f"{SSHD} -t > '{self.dir}/check.log' 2>&1\n"
            f"exec {SSHD} -D -e -p {self.port} -o ListenAddress=127.0.0.1 -o HostKey={key} -o PidFile=none\n")
        self.log = open(self.dir / "sshd.log", "wb")
        self.process = subprocess.Popen(["unshare", "--mount", "--propagation", "private", "sh", str(start)],
                                        stdout=self.log, stderr=subprocess.STDOUT, start_new_session=True)
        deadline = time.monotonic() + 20
        while True:
            if self.process.poll() is not None:
                raise RuntimeError("sshd did not start:\n" + self.logs())
            try:
                with socket.create_connection(("127.0.0.1", self.port), timeout=1):
                    break
            except OSError:
                if time.monotonic() > deadline:
                    raise RuntimeError("sshd did not listen:\n" + self.logs())
                time.sleep(0.05)
        entry = next(line.split(":") for line in (self.etc / "passwd").read_text().splitlines()
                     if line.startswith(ACCOUNT + ":"))
        self.uid = int(entry[2])

    def logs(self):
        return "\n".join((self.dir / name).read_text(errors="replace")
                         for name in ("setup.log", "check.log", "sshd.log") if (self.dir / name).exists())

    def client(self, options=(), command=None):
        """The ssh command line of a guest: ssh's own options, and the guest's command, if any."""
        return [shutil.which("ssh") or "/usr/bin/ssh", "-F", "/dev/null", "-p", str(self.port), "-o", "StrictHostKeyChecking=no",
                "-o", "UserKnownHostsFile=/dev/null", "-o", "LogLevel=ERROR", "-o", "BatchMode=yes",
                "-o", "PubkeyAuthentication=no", "-o", "SendEnv=LANG LC_*", *options,
                f"{ACCOUNT}@127.0.0.1", *([command] if command else [])]

    def guest_processes(self):
        """The pids of every process this server runs as the guest (sshd's session halves, the games):
        another server of a test beside it has a guest of the same uid."""
        return [pid for pid in descendants(self.process.pid) if uid_of(pid) == self.uid]

    def games(self):
        """The pids of the games among them."""
        return [pid for pid in self.guest_processes() if comm_of(pid) == "zigzo"]

    def slots_taken(self, folder="slots"):
        taken = 0
        for slot in (self.home / folder).glob("*"):
            with open(slot, "rb") as f:
                try:
                    fcntl.flock(f, fcntl.LOCK_EX | fcntl.LOCK_NB)
                    fcntl.flock(f, fcntl.LOCK_UN)
                except BlockingIOError:
                    taken += 1
        return taken

    def wait_until_empty(self, timeout=15.0):
        """Waits until no guest process is left and every slot is free; the processes left if not."""
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            left = self.guest_processes()
            if not left and self.slots_taken() == 0 and self.slots_taken("watch-slots") == 0:
                return []
            time.sleep(0.1)
        left = self.guest_processes()
        if not left:
            return ["a slot still taken"]
        # What they are, for the failure's message.
        return [subprocess.run(["ps", "-o", "pid,ppid,stat,etime,wchan:20,args", "-p", ",".join(map(str, left))],
                               capture_output=True, text=True).stdout]

    def recordings(self):
        return sorted((self.home / "recordings").glob("*.zigzo"))

    def close(self):
        # The sessions it started, by their ids, found before the listener goes (they outlive it):
        # the namespace goes with the last of them.
        sessions = descendants(self.process.pid)
        if self.process.poll() is None:
            os.kill(self.process.pid, signal.SIGTERM)
            try:
                self.process.wait(timeout=10)
            except subprocess.TimeoutExpired:
                os.kill(self.process.pid, signal.SIGKILL)
                self.process.wait()
        for pid in sessions:
            try:
                os.kill(pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
        self.log.close()
        shutil.rmtree(self.dir, ignore_errors=True)


def descendants(root):
    """Every process below `root`, from /proc."""
    children = {}
    for entry in pathlib.Path("/proc").iterdir():
        if not entry.name.isdigit():
            continue
        try:
            fields = (entry / "stat").read_text().rsplit(")", 1)[1].split()
        except OSError:
            continue
        children.setdefault(int(fields[1]), []).append(int(entry.name))
    found, todo = [], [root]
    while todo:
        for child in children.get(todo.pop(), []):
            found.append(child)
            todo.append(child)
    return found


def uid_of(pid):
    try:
        return os.stat(f"/proc/{pid}").st_uid
    except OSError:
        return None


def comm_of(pid):
    try:
        return pathlib.Path(f"/proc/{pid}/comm").read_text().strip()
    except OSError:
        return None

#!/usr/bin/env python3
"""tools/dist.sh on a small git repository of its own: the tarball holds the commit's tree under
zigzo-VERSION/ without debian/, the same commit gives the same bytes, --worktree packs uncommitted
changes of tracked files, and what cannot be packed is one line and a failure.

Usage: dist_test.py [unittest names...]
"""
import io
import os
import pathlib
import shutil
import subprocess
import sys
import tarfile
import tempfile
import unittest

ROOT = pathlib.Path(__file__).resolve().parents[2]
DIST = ROOT / "tools" / "dist.sh"

FILES = {
    "CMakeLists.txt": "project(zigzo VERSION 9.42 LANGUAGES CXX)\n",
    "game/rules.cpp": "int rules() { return 60; }\n",
    "data/ZIGZO4.HST": "tables\r\n",
    "debian/control": "Source: zigzo\n",
    "debian/rules": "#!/usr/bin/make -f\n",
}


def git(repo, *args, when="2026-12-24T00:00:00Z"):
    env = {**os.environ, "GIT_AUTHOR_DATE": when, "GIT_COMMITTER_DATE": when, "GIT_AUTHOR_NAME": "t",
           "GIT_AUTHOR_EMAIL": "t@example.org", "GIT_COMMITTER_NAME": "t", "GIT_COMMITTER_EMAIL": "t@example.org"}
    return subprocess.run(["git", "-C", str(repo), *args], check=True, capture_output=True, text=True,
                          env=env).stdout.strip()


class Dist(unittest.TestCase):
    def setUp(self):
        self.work = pathlib.Path(tempfile.mkdtemp(prefix="zigzo-dist-test."))
        self.addCleanup(shutil.rmtree, self.work)
        self.repo = self.work / "repo"
        for name, text in FILES.items():
            (self.repo / name).parent.mkdir(parents=True, exist_ok=True)
            (self.repo / name).write_text(text)
        (self.repo / "tools").mkdir()
        shutil.copy(DIST, self.repo / "tools" / "dist.sh")
        git(self.repo, "init", "-q")
        git(self.repo, "add", ".")
        git(self.repo, "commit", "-q", "-m", "first")

    def dist(self, *args):
        return subprocess.run([str(self.repo / "tools" / "dist.sh"), *args], capture_output=True, text=True)

    def members(self, tarball):
        with tarfile.open(tarball) as tar:
            return {member.name: (tar.extractfile(member).read() if member.isfile() else None, member)
                    for member in tar.getmembers()}

    def test_the_tree_of_a_commit_without_debian(self):
        out = self.work / "out"
        run = self.dist("HEAD", str(out))
        self.assertEqual(run.returncode, 0, run.stderr)
        self.assertEqual(run.stdout.strip(), str(out / "zigzo-9.42.tar.gz"))
        members = self.members(out / "zigzo-9.42.tar.gz")
        files = {name for name, (data, member) in members.items() if member.isfile()}
        self.assertEqual(files, {f"zigzo-9.42/{name}" for name in FILES if not name.startswith("debian/")}
                         | {"zigzo-9.42/tools/dist.sh"})
        self.assertEqual(members["zigzo-9.42/game/rules.cpp"][0], FILES["game/rules.cpp"].encode())
        for name, (data, member) in members.items():
            self.assertEqual((member.uname, member.gname), ("root", "root"), name)

    def test_the_same_commit_gives_the_same_bytes(self):
        """Made at different times, from the tag by default, and from an uncommitted tree twice."""
        git(self.repo, "tag", "v9.42")
        (self.repo / "game/rules.cpp").write_text("int rules() { return 61; }\n")  # after the tag
        tarballs = []
        # An empty COMMIT takes the default, the tag.
        for case, commit in (("tag", ""), ("tag again", "v9.42"), ("worktree", "--worktree"),
                             ("worktree again", "--worktree")):
            out = self.work / case.replace(" ", "-")
            run = self.dist(commit, str(out))
            self.assertEqual(run.returncode, 0, f"{case}: {run.stderr}")
            tarballs.append((out / "zigzo-9.42.tar.gz").read_bytes())
            os.utime(self.repo / "game/rules.cpp")  # the files' own times play no part
        self.assertEqual(tarballs[0], tarballs[1], "the tag, twice")
        self.assertEqual(tarballs[2], tarballs[3], "the working tree, twice")
        self.assertNotEqual(tarballs[0], tarballs[2], "the change after the tag")
        with tarfile.open(fileobj=io.BytesIO(tarballs[2])) as tar:
            self.assertEqual(tar.extractfile("zigzo-9.42/game/rules.cpp").read(), b"int rules() { return 61; }\n")
        self.assertEqual(tarballs[0][4:8], b"\0\0\0\0", "gzip records no time")

    def test_what_cannot_be_packed_fails_with_one_line(self):
        cases = {
            "no such commit": (["v0.01", str(self.work / "out")], "dist: no commit 'v0.01'"),
        }
        for case, (args, message) in cases.items():
            run = self.dist(*args)
            self.assertEqual((run.returncode, run.stderr.strip()), (1, message), case)
        (self.repo / "CMakeLists.txt").write_text("project(zigzo LANGUAGES CXX)\n")
        run = self.dist("HEAD", str(self.work / "out"))
        self.assertEqual((run.returncode, run.stderr.strip()), (1, "dist: no version in CMakeLists.txt's project()"))
        shutil.rmtree(self.repo / ".git")
        (self.repo / "CMakeLists.txt").write_text(FILES["CMakeLists.txt"])
        run = self.dist("HEAD", str(self.work / "out"))
        self.assertEqual(run.returncode, 1)
        self.assertIn("is not a git clone", run.stderr)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1] + sys.argv[1:])

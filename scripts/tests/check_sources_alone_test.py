#!/usr/bin/env python3
"""Tests of scripts/check-sources-alone over sources_alone_fixture, a tree of two unity batches
configured in a temporary directory: what fails the check and what it names, what moves a key,
what the record holds after a failure, and the keys of one tree reached by different paths.

The fixture's batches are first.cpp, second.cpp, third.cpp and fourth.cpp, fifth.cpp; third.cpp
includes widget.h through gadget.h, fifth.cpp a header generated into the build. Each test takes
a copy of the fixture with the script in its scripts/, so the record it writes is the copy's."""
import os
import shutil
import subprocess
import tempfile
import unittest

here = os.path.dirname(os.path.abspath(__file__))
script = os.path.join(os.path.dirname(here), "check-sources-alone")
fixture = os.path.join(here, "sources_alone_fixture")
cmake = os.environ.get("CMAKE", "cmake")
later_sources = {"second.cpp", "third.cpp", "fifth.cpp"}
failure = " compiles only inside its unity batch"


def run(command, cwd):
    # As a shell that changed into cwd runs it: CMake names the places by PWD, symbolic links
    # and all, where Python's own working directory is the physical one.
    return subprocess.run(command, cwd=cwd, env=dict(os.environ, PWD=cwd), capture_output=True,
                          text=True)


class Tree:
    def __init__(self, place):
        self.place = place
        shutil.copytree(fixture, place)
        os.mkdir(os.path.join(place, "scripts"))
        shutil.copy2(script, os.path.join(place, "scripts"))
        self.record = os.path.join(place, "scripts", "sources-alone.sha256")

    def configure(self, reached=None, build="build", definitions=""):
        reached = reached or self.place
        result = run([cmake, "-S", ".", "-B", build, "-G", "Ninja",
                      f"-DFIXTURE_DEFINITIONS={definitions}"], reached)
        assert result.returncode == 0, result.stdout + result.stderr

    def build(self, build="build"):
        """Compiles the unity batches: a source broken by a test must still compile in its batch."""
        return run([cmake, "--build", build], self.place)

    def check(self, reached=None, build="build"):
        """Runs the check as scripts/test does, from the top of the tree, with --record."""
        return run(["scripts/check-sources-alone", build, "--jobs", "2", "--record"],
                   reached or self.place)

    def keys(self):
        """The record: source, as named relative to the tree, -> key."""
        with open(self.record) as f:
            lines = [line.split() for line in f if not line.startswith("#")]
        return {name: key for key, name in lines}

    def edit(self, name, old, new):
        """Replaces old by new in a file of the tree (or of its build) and returns the undoing."""
        path = os.path.join(self.place, name)
        with open(path) as f:
            text = f.read()
        assert old in text, f"{old!r} is not in {name}"
        self.write(path, text.replace(old, new))
        return lambda: self.write(path, text)

    @staticmethod
    def write(path, text):
        with open(path, "w") as f:
            f.write(text)


class CheckSourcesAloneTest(unittest.TestCase):
    def setUp(self):
        temporary = tempfile.TemporaryDirectory()
        self.addCleanup(temporary.cleanup)
        # The trees lie in real/, which link/ also reaches.
        self.real = os.path.join(os.path.realpath(temporary.name), "real")
        os.mkdir(self.real)
        self.link = os.path.join(os.path.realpath(temporary.name), "link")
        os.symlink(self.real, self.link)

    def tree(self, name="tree"):
        return Tree(os.path.join(self.real, name))

    def passes(self, tree, reached=None, build="build"):
        result = tree.check(reached, build)
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        return tree.keys()

    def linked(self, tree):
        """The tree's place through the symbolic link to the directory that holds it."""
        return os.path.join(self.link, os.path.basename(tree.place))

    def test_a_source_that_compiles_only_inside_its_batch_fails_naming_it(self):
        # (file to change, include line taken out, source that no longer compiles alone)
        cases = [("second.cpp", '#include "widget.h"\n', "second.cpp"),
                 ("gadget.h", '#include "widget.h"\n', "third.cpp"),
                 ("fifth.cpp", '#include "meter.h"\n', "fifth.cpp")]
        tree = self.tree()
        tree.configure()
        before = self.passes(tree)
        for changed, line, broken in cases:
            with self.subTest(changed=changed):
                undo = tree.edit(changed, line, "")
                built = tree.build()
                self.assertEqual(built.returncode, 0, built.stdout)
                # Twice: the failed run must have recorded nothing that skips the source.
                for attempt in range(2):
                    result = tree.check()
                    self.assertNotEqual(result.returncode, 0, result.stdout)
                    for source in later_sources:
                        named = os.path.join(tree.place, source) + failure in result.stdout
                        self.assertEqual(named, source == broken, (source, result.stdout))
                    self.assertEqual(tree.keys(), before)
                undo()
                self.assertEqual(self.passes(tree), before)

    def test_a_change_to_what_a_source_includes_or_to_its_flags_gives_a_new_key(self):
        # (change, sources whose key it moves)
        cases = [(("widget.h", "int size = 1;", "int size = 2;"), {"second.cpp", "third.cpp"}),
                 (("gadget.h", "Widget widget;", "Widget widget{};"), {"third.cpp"}),
                 (("meter.h", "int reading = 0;", "int reading = 1;"), {"fifth.cpp"}),
                 (("build/generated/settings.h", "= 10;", "= 11;"), {"fifth.cpp"}),
                 ("FIXTURE_EXTRA", later_sources)]
        tree = self.tree()
        for reached in (tree.place, self.linked(tree)):
            with self.subTest(reached=reached):
                shutil.rmtree(os.path.join(tree.place, "build"), ignore_errors=True)
                tree.configure(reached)
                before = self.passes(tree, reached)
                for change, moved in cases:
                    with self.subTest(change=change):
                        if isinstance(change, str):
                            tree.configure(reached, definitions=change)
                            undo = lambda: tree.configure(reached)
                        else:
                            undo = tree.edit(*change)
                        after = self.passes(tree, reached)
                        self.assertEqual({s for s in before if after[s] != before[s]}, moved)
                        undo()
                        self.assertEqual(self.passes(tree, reached), before)

    def test_the_keys_are_the_same_wherever_the_tree_lies_and_however_it_is_reached(self):
        tree = self.tree()
        tree.configure(build="build")
        keys = self.passes(tree)
        # Each source after the first of each batch, and only those: a batch compiles its first.
        self.assertEqual(set(keys), later_sources)
        clone = self.tree("elsewhere")
        clone.configure()
        self.assertEqual(self.passes(clone), keys)
        reached = self.linked(tree)
        tree.configure(reached, build="linked")
        result = tree.check(reached, "linked")
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        self.assertIn("3 of them recorded", result.stdout)
        self.assertEqual(tree.keys(), keys)
        # A header that breaks a source alone is checked through the link as at the real path.
        tree.edit("gadget.h", '#include "widget.h"\n', "")
        result = tree.check(reached, "linked")
        self.assertNotEqual(result.returncode, 0, result.stdout)
        self.assertIn(os.path.join(reached, "third.cpp") + failure, result.stdout)


if __name__ == "__main__":
    unittest.main()

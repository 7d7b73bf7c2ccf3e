#!/usr/bin/env python3
"""Installs a build into a temporary prefix as `cmake --install` does for a user, and checks what
was installed: every file in place, both programs running from the prefix, the man pages
rendering without a warning, the desktop entry valid, the icons of the right sizes, and every
option that a program's --help prints present in its man page and its bash completion, with the
completion offering what it should. Also checks that the build of the two programs alone
(scripts/quelm) has no test binary.

usage: install_test.py BUILD_DIR SOURCE_DIR"""
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import unittest
import xml.etree.ElementTree as ElementTree

BUILD, SOURCE = (os.path.abspath(p) for p in sys.argv[1:3]) if len(sys.argv) == 3 else (None, None)
PROGRAMS = ("quelm", "quelm-decode")
ICON_SIZES = (48, 128, 256)
EXPECTED_FILES = [
    "bin/quelm",
    "bin/quelm-decode",
    "lib/quelm/quelm-desktop.so",
    "lib/quelm/quelm-desktop.so",
    "share/man/man1/quelm.1.gz",
    "share/man/man1/quelm-decode.1.gz",
    "share/applications/quelm.desktop",
    "share/mime/packages/quelm.xml",
    "share/icons/hicolor/scalable/apps/quelm.svg",
    "share/bash-completion/completions/quelm",
    "share/bash-completion/completions/quelm-decode",
    "share/doc/quelm/copyright",
] + [f"share/icons/hicolor/{n}x{n}/apps/quelm.png" for n in ICON_SIZES]


def run(args, **kwargs):
    return subprocess.run(args, capture_output=True, text=True, timeout=120, **kwargs)


def options_in_help(program):
    """Every option a program's --help names: words that start with - and a letter."""
    text = run([program, "--help"]).stdout
    return sorted(set(re.findall(r"(?<![\w-])(--?[A-Za-z][\w-]*)", text)))


class Installed(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.prefix = tempfile.mkdtemp(prefix="quelm-install-")
        result = run(["cmake", "--install", BUILD, "--prefix", cls.prefix])
        assert result.returncode == 0, result.stdout + result.stderr

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.prefix, ignore_errors=True)

    def path(self, relative):
        return os.path.join(self.prefix, relative)

    def test_every_file_is_installed(self):
        for relative in EXPECTED_FILES:
            with self.subTest(file=relative):
                self.assertTrue(os.path.isfile(self.path(relative)), relative)
                self.assertGreater(os.path.getsize(self.path(relative)), 0, relative)
        for program in PROGRAMS:
            self.assertTrue(os.access(self.path("bin/" + program), os.X_OK), program)

    def test_programs_run_from_the_prefix(self):
        with tempfile.TemporaryDirectory() as work:
            wav = os.path.join(work, "hello.wav")
            sent = run([self.path("bin/quelm"), "--headless", "--keys", "-", "--wav", wav],
                       input='F1 "Hello" F8')
            self.assertEqual(sent.returncode, 0, sent.stderr)
            received = run([self.path("bin/quelm-decode"), wav])
            self.assertEqual(received.returncode, 0, received.stdout + received.stderr)
            self.assertIn("complete: blocks 0 to 11 all good", received.stdout)
        # The window's module is found where it was installed: without a display quelm gets as
        # far as looking for one.
        window = run([self.path("bin/quelm")],
                     env={k: v for k, v in os.environ.items()
                          if k not in ("DISPLAY", "WAYLAND_DISPLAY")})
        self.assertEqual(window.returncode, 2)
        self.assertIn("no display to open a window on", window.stderr)
        for program in PROGRAMS:
            version = run([self.path("bin/" + program), "--version"])
            self.assertEqual(version.returncode, 0)
            self.assertRegex(version.stdout, rf"^{program} \d+\.\d+\.\d+\n$")

    def rendered_man_page(self, program):
        page = self.path(f"share/man/man1/{program}.1.gz")
        # Wide lines so that no option is hyphenated across a line break.
        result = run(["man", "--warnings", "-l", page], env=dict(os.environ, MANWIDTH="1000"))
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(result.stderr, "", f"{program}(1) renders with warnings")
        return result.stdout

    def test_man_pages_render_with_every_option(self):
        for program in PROGRAMS:
            text = self.rendered_man_page(program)
            for section in ("NAME", "SYNOPSIS", "DESCRIPTION", "OPTIONS", "EXIT STATUS",
                            "EXAMPLES"):
                self.assertRegex(text, rf"(?m)^{section}$", f"{program}(1) has no {section}")
            # Each option heads an item of OPTIONS ("--help, -h" heads two).
            options = re.search(r"(?ms)^OPTIONS$(.*?)^[A-Z][A-Z ]+$", text).group(1)
            for option in options_in_help(self.path("bin/" + program)):
                with self.subTest(program=program, option=option):
                    self.assertRegex(options, rf"(?m)^ +(\S+, )*{re.escape(option)}(,| |$)")
        quelm = self.rendered_man_page("quelm")
        for part in ("KEYS", "KEY SCRIPTS"):
            self.assertRegex(quelm, rf"(?m)^{part}$")

    def test_desktop_entry_is_valid_and_names_what_is_installed(self):
        entry = self.path("share/applications/quelm.desktop")
        result = run(["desktop-file-validate", entry])
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        self.assertEqual(result.stdout + result.stderr, "")
        with open(entry) as f:
            fields = dict(line.strip().split("=", 1) for line in f if "=" in line)
        self.assertTrue(os.path.isfile(self.path("bin/" + fields["Exec"].split()[0])))
        self.assertEqual(fields["Icon"], "quelm")
        # The type it opens is the installed type of message files.
        types = ElementTree.parse(self.path("share/mime/packages/quelm.xml")).getroot()
        namespace = "{http://www.freedesktop.org/standards/shared-mime-info}"
        message_type = types.find(namespace + "mime-type")
        self.assertEqual(fields["MimeType"], message_type.get("type") + ";")
        self.assertEqual(message_type.find(namespace + "glob").get("pattern"), "*.quelm")
        # The shared MIME database takes the type without a complaint.
        with tempfile.TemporaryDirectory() as share:
            shutil.copytree(self.path("share/mime"), os.path.join(share, "mime"))
            result = run(["update-mime-database", os.path.join(share, "mime")],
                         env=dict(os.environ, XDG_DATA_DIRS=share))
            self.assertEqual((result.returncode, result.stderr), (0, ""))
            self.assertTrue(
                os.path.isfile(os.path.join(share, "mime/application/x-quelm-message.xml")))

    def test_icons_have_their_sizes(self):
        for size in ICON_SIZES:
            with open(self.path(f"share/icons/hicolor/{size}x{size}/apps/quelm.png"), "rb") as f:
                header = f.read(24)
            self.assertEqual(header[:8], b"\x89PNG\r\n\x1a\n")
            self.assertEqual(struct.unpack(">II", header[16:24]), (size, size))
        svg = ElementTree.parse(self.path("share/icons/hicolor/scalable/apps/quelm.svg"))
        self.assertEqual(svg.getroot().tag, "{http://www.w3.org/2000/svg}svg")
        self.assertGreater(len(svg.getroot()), 40)  # the housing and the sign's dots

    def complete(self, program, words, folder):
        """What the installed completion offers for the command line `words` (the last is the
        word being completed), in `folder`."""
        script = self.path(f"share/bash-completion/completions/{program}")
        line = " ".join(f"'{w}'" for w in words)
        command = f"""source '{script}'
COMP_WORDS=({line}); COMP_CWORD=$(( ${{#COMP_WORDS[@]}} - 1 ))
$(complete -p {program} | sed -E 's/.*-F ([^ ]+).*/\\1/')
printf '%s\\n' "${{COMPREPLY[@]}}" """
        result = run(["bash", "-c", command], cwd=folder)
        self.assertEqual(result.returncode, 0, result.stderr)
        return sorted(w for w in result.stdout.split("\n") if w)

    def test_completion_knows_every_option_and_offers_the_right_files(self):
        for program in PROGRAMS:
            offered = self.complete(program, [program, "-"], self.prefix)
            for option in options_in_help(self.path("bin/" + program)):
                with self.subTest(program=program, option=option):
                    self.assertIn(option, offered)
        with tempfile.TemporaryDirectory() as folder:
            for name in ("a.png", "b.wav", "c.FLAC", "notes.txt", "m.quelm"):
                open(os.path.join(folder, name), "w").close()
            os.mkdir(os.path.join(folder, "sub"))
            cases = [
                (["quelm", "--screenshot", ""], ["a.png", "sub"]),
                (["quelm", "--wav", ""], ["b.wav", "sub"]),
                (["quelm", "--sound-card", ""], ["0x220", "0x240", "0x260", "0x280", "none"]),
                (["quelm", "--sound-card", "=", "n"], ["none"]),
                (["quelm", "--sc"], ["--scale", "--screenshot"]),
                (["quelm", "--load", ""], ["a.png", "m.quelm", "sub"]),
                (["quelm", "--insert", ""], ["a.png", "sub"]),
                (["quelm-decode", "--sign-picture", ""], ["a.png", "sub"]),
                (["quelm", ""], ["m.quelm", "sub"]),
                (["quelm-decode", "--save", ""], ["m.quelm", "sub"]),
                (["quelm-decode", ""], ["b.wav", "c.FLAC", "sub"]),
                (["quelm-decode", "--", "-"], []),
            ]
            for words, expected in cases:
                with self.subTest(words=words):
                    self.assertEqual(self.complete(words[0], words, folder), expected)
            keys = self.complete("quelm", ["quelm", "--keys", ""], folder)
            self.assertIn("-", keys)
            self.assertIn("notes.txt", keys)


class EditorOnlyBuild(unittest.TestCase):
    def test_has_the_two_programs_and_no_test_binary(self):
        with tempfile.TemporaryDirectory(prefix="quelm-editor-only-") as build:
            configured = run(["cmake", "-S", SOURCE, "-B", build, "-G", "Ninja",
                              "-C", os.path.join(SOURCE, "scripts", "editor-only.cmake")])
            self.assertEqual(configured.returncode, 0, configured.stderr)
            targets = run(["ninja", "-C", build, "-t", "targets", "all"]).stdout
            executables = set(re.findall(r"^(\S+): CXX_EXECUTABLE_LINKER", targets, re.M))
            executables = {os.path.basename(e) for e in executables}
            self.assertTrue({"quelm", "quelm-decode"} <= executables, executables)
            extra = executables - {"quelm", "quelm-decode", "quelm-icon"}
            self.assertEqual(extra, set(), "scripts/quelm would build more than the programs")


if __name__ == "__main__":
    if BUILD is None:
        print(__doc__, file=sys.stderr)
        sys.exit(2)
    unittest.main(argv=sys.argv[:1], verbosity=2)

#!/usr/bin/env python3
"""Installs a build into a temporary prefix as `cmake --install` does for a user, and checks what
was installed: every file in place, both programs running from the prefix, the man pages
rendering without a warning, the desktop entry and the AppStream metainfo valid, the icons of the
right sizes, the help texts alike and within 80 columns, and every option that a program's --help
prints present in its man page and in its bash, zsh and fish completion, with each shell's
completion offering what it should. Also checks that the build of the two programs alone
(scripts/quelm) has no test binary and never turns off what a full build turned on; and the
Debian package: lintian finds nothing in it, and a second build of one commit, of the programs
alone in another folder, gives the same package byte for byte.

usage: install_test.py BUILD_DIR SOURCE_DIR [TEST...]   (TEST: a class or Class.test_name)"""
import glob
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import unittest
import xml.etree.ElementTree as ElementTree

BUILD, SOURCE = (os.path.abspath(p) for p in sys.argv[1:3]) if len(sys.argv) >= 3 else (None, None)
PROGRAMS = ("quelm", "quelm-decode", "quelmd")
ICON_SIZES = (48, 128, 256)
HERE = os.path.dirname(os.path.abspath(__file__))


def cache_value(build, name):
    """A value of a build folder's CMake cache ("" when it has none)."""
    with open(os.path.join(build, "CMakeCache.txt")) as f:
        for line in f:
            if line.startswith(name + ":"):
                return line.split("=", 1)[1].strip()
    return ""


def expected_files():
    return [
        "bin/quelm",
        "bin/quelm-decode",
        "bin/quelmd",
        "lib/systemd/system/quelmd.service",
        "lib/systemd/user/quelmd.service",
        "share/man/man1/quelmd.1.gz",
        "share/bash-completion/completions/quelmd",
        "share/zsh/vendor-completions/_quelmd",
        "share/fish/vendor_completions.d/quelmd.fish",
        cache_value(BUILD, "QUELM_MODULE_DIR") + "/quelm-desktop.so",
        "share/man/man1/quelm.1.gz",
        "share/man/man1/quelm-decode.1.gz",
        "share/applications/quelm.desktop",
        "share/metainfo/org.example.quelm.metainfo.xml",
        "share/mime/packages/quelm.xml",
        "share/icons/hicolor/scalable/apps/quelm.svg",
        "share/bash-completion/completions/quelm",
        "share/bash-completion/completions/quelm-decode",
        "share/zsh/vendor-completions/_quelm",
        "share/zsh/vendor-completions/_quelm-decode",
        "share/fish/vendor_completions.d/quelm.fish",
        "share/fish/vendor_completions.d/quelm-decode.fish",
        "share/fish/vendor_functions.d/__quelm_files.fish",
        "share/doc/quelm/copyright",
        "share/doc/quelm/changelog.gz",
    ] + [f"share/icons/hicolor/{n}x{n}/apps/quelm.png" for n in ICON_SIZES]


def run(args, timeout=120, **kwargs):
    return subprocess.run(args, capture_output=True, text=True, timeout=timeout, **kwargs)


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
        cls.install_output = result.stdout

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.prefix, ignore_errors=True)

    def path(self, relative):
        return os.path.join(self.prefix, relative)

    def test_every_file_is_installed(self):
        for relative in expected_files():
            with self.subTest(file=relative):
                self.assertTrue(os.path.isfile(self.path(relative)), relative)
                self.assertGreater(os.path.getsize(self.path(relative)), 0, relative)
        for program in PROGRAMS:
            self.assertTrue(os.access(self.path("bin/" + program), os.X_OK), program)

    def test_the_units_start_the_service_where_it_is_installed(self):
        for unit in ("lib/systemd/system/quelmd.service", "lib/systemd/user/quelmd.service"):
            with open(self.path(unit), encoding="utf-8") as f:
                self.assertIn("\nExecStart=" + self.path("bin/quelmd") + "\n", f.read(), unit)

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
        # Nothing a library prints comes before what quelm says (Wayland's client library
        # complains of a missing XDG_RUNTIME_DIR).
        # A state folder of its own, so that no recovery copy of the user's takes part.
        state = os.path.join(self.prefix, "state")
        window = run([self.path("bin/quelm")],
                     env={k: v for k, v in os.environ.items()
                          if k not in ("DISPLAY", "WAYLAND_DISPLAY", "XDG_RUNTIME_DIR")} |
                         {"XDG_STATE_HOME": state})
        self.assertEqual(window.returncode, 2)
        self.assertTrue(window.stderr.startswith("quelm: no display to open a window on"),
                        window.stderr)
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

    def test_install_ends_by_saying_how_to_register_the_message_type(self):
        last = self.install_output.rstrip("\n").split("\n")[-1]
        self.assertIn(f"update-mime-database {self.prefix}/share/mime", last)

    def test_install_says_the_fpath_line_that_has_zsh_complete_from_the_prefix(self):
        folder = self.path("share/zsh/vendor-completions")
        line = f"fpath=({folder} $fpath)"
        self.assertIn(f"add this line to ~/.zshrc before compinit: {line}", self.install_output)
        with tempfile.TemporaryDirectory(prefix="quelm-zsh-") as home:
            result = run(["zsh", "-fc", f"{line}; autoload -U compinit; compinit -u -d {home}/dump; "
                          "print -r -- $_comps[quelm] $_comps[quelm-decode]"])
            self.assertEqual(result.stdout.strip(), "_quelm _quelm-decode", result.stderr)

    def test_metainfo_is_valid_and_names_what_is_installed(self):
        metainfo = self.path("share/metainfo/org.example.quelm.metainfo.xml")
        result = run(["appstreamcli", "validate", "--no-net", "--pedantic", metainfo])
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        component = ElementTree.parse(metainfo).getroot()
        self.assertEqual(component.find("launchable").text, "quelm.desktop")
        self.assertTrue(os.path.isfile(self.path("share/applications/quelm.desktop")))
        self.assertEqual(sorted(b.text for b in component.iter("binary")), sorted(PROGRAMS))
        version = run([self.path("bin/quelm"), "--version"]).stdout.split()[-1]
        self.assertEqual(component.find("releases/release").get("version"), version)

    def test_help_texts_are_alike_and_fit_80_columns(self):
        for program in PROGRAMS:
            with self.subTest(program=program):
                text = run([self.path("bin/" + program), "--help"]).stdout
                lines = text.rstrip("\n").split("\n")
                self.assertTrue(lines[0].startswith(f"usage: {program} "), lines[0])
                # Further forms of the command line stand under the first, after "usage: ".
                forms = [l for l in lines[1:] if l.startswith("       " + program + " ")]
                self.assertGreaterEqual(len(forms), 1)
                self.assertRegex(text, r"\n\nexit status: ")
                wide = [l for l in lines if len(l) > 80]
                self.assertEqual(wide, [], f"{program} --help has lines over 80 columns")

    # What each shell's installed completion offers for a command line, in `folder`, sorted,
    # folders without their trailing /.
    def complete_bash(self, line, folder):
        # bash splits --option=value at "=" into three words.
        words = [w for word in line.split(" ") for w in re.split(r"(=)", word) if w != ""]
        if line.endswith(" ") or line.endswith("="):
            words.append("")
        program = words[0]
        script = self.path(f"share/bash-completion/completions/{program}")
        quoted = " ".join(f"'{w}'" for w in words)
        command = f"""source '{script}'
COMP_WORDS=({quoted}); COMP_CWORD=$(( ${{#COMP_WORDS[@]}} - 1 ))
$(complete -p {program} | sed -E 's/.*-F ([^ ]+).*/\\1/')
printf '%s\\n' "${{COMPREPLY[@]}}" """
        result = run(["bash", "-c", command], cwd=folder)
        self.assertEqual(result.returncode, 0, result.stderr)
        return sorted(w for w in result.stdout.split("\n") if w)

    def shell_env(self):
        # The installed programs on the PATH (fish completes only commands it finds), and a home
        # of the test's own, so that no user configuration takes part.
        home = os.path.join(self.prefix, "home")
        return {k: v for k, v in os.environ.items() if not k.startswith("XDG_")} | {
            "PATH": self.path("bin") + os.pathsep + os.environ["PATH"], "HOME": home,
            "XDG_DATA_DIRS": self.path("share") + ":/usr/share"}

    def complete_zsh(self, line, folder):
        result = run([os.path.join(HERE, "zsh_complete.zsh"),
                      self.path("share/zsh/vendor-completions"), line],
                     cwd=folder, env=self.shell_env())
        self.assertEqual(result.returncode, 0, result.stderr)
        return sorted(w for w in result.stdout.split("\n") if w)

    def complete_fish(self, line, folder):
        result = run(["fish", "-c", 'complete -C "$argv[1]"', line], cwd=folder,
                     env=self.shell_env())
        self.assertEqual(result.returncode, 0, result.stderr)
        # fish prints each match with its description after a tab, and a match for
        # --option=value with the option before it.
        matches = [w.split("\t")[0] for w in result.stdout.split("\n") if w]
        last = line.split(" ")[-1]
        if "=" in last:
            option = last[:last.index("=") + 1]
            matches = [m[len(option):] if m.startswith(option) else m for m in matches]
        return sorted(m.rstrip("/") if len(m) > 1 else m for m in matches)

    SHELLS = ("bash", "zsh", "fish")

    def complete(self, shell, line, folder):
        return getattr(self, "complete_" + shell)(line, folder)

    def test_completion_knows_every_option_and_offers_the_right_files(self):
        folder = tempfile.mkdtemp(prefix="quelm-complete-")
        self.addCleanup(shutil.rmtree, folder, True)
        for program in PROGRAMS:
            for shell in self.SHELLS:
                offered = self.complete(shell, program + " -", folder)
                for option in options_in_help(self.path("bin/" + program)):
                    with self.subTest(shell=shell, program=program, option=option):
                        self.assertIn(option, offered)
        for name in ("a.png", "b.wav", "c.FLAC", "notes.txt", "m.quelm"):
            open(os.path.join(folder, name), "w").close()
        os.mkdir(os.path.join(folder, "sub"))
        cases = [
            ("quelm --screenshot ", ["a.png", "sub"]),
            ("quelm --wav ", ["b.wav", "sub"]),
            ("quelm --sound-card ", ["0x220", "0x240", "0x260", "0x280", "none"]),
            ("quelm --sound-card=n", ["none"]),
            ("quelm --sc", ["--scale", "--screenshot"]),
            ("quelm --load ", ["a.png", "m.quelm", "sub"]),
            ("quelm --insert ", ["a.png", "sub"]),
            ("quelm-decode --sign-picture ", ["a.png", "sub"]),
            ("quelm ", ["m.quelm", "sub"]),
            ("quelm-decode --save ", ["m.quelm", "sub"]),
            ("quelm-decode ", ["b.wav", "c.FLAC", "sub"]),
            ("quelm-decode --channel ", ["1", "2"]),
            ("quelm-decode -- -", []),
        ]
        for shell in self.SHELLS:
            for line, expected in cases:
                with self.subTest(shell=shell, line=line):
                    self.assertEqual(self.complete(shell, line, folder), expected)
            with self.subTest(shell=shell, line="quelm --keys "):
                keys = self.complete(shell, "quelm --keys ", folder)
                self.assertIn("-", keys)
                self.assertIn("notes.txt", keys)


class EditorOnlyBuild(unittest.TestCase):
    def configure(self, build, *args):
        result = run(["cmake", "-S", SOURCE, "-B", build, "-G", "Ninja", *args])
        self.assertEqual(result.returncode, 0, result.stderr)

    def test_has_the_two_programs_and_no_test_binary(self):
        with tempfile.TemporaryDirectory(prefix="quelm-editor-only-") as build:
            self.configure(build, "-C", os.path.join(SOURCE, "scripts", "editor-only.cmake"))
            targets = run(["ninja", "-C", build, "-t", "targets", "all"]).stdout
            executables = set(re.findall(r"^(\S+): CXX_EXECUTABLE_LINKER", targets, re.M))
            executables = {os.path.basename(e) for e in executables}
            self.assertTrue({"quelm", "quelm-decode"} <= executables, executables)
            extra = executables - {"quelm", "quelm-decode", "quelm-icon"}
            self.assertEqual(extra, set(), "scripts/quelm would build more than the programs")

    def test_full_build_stays_full_in_either_order(self):
        full = {"QUELM_TESTS": "ON", "QUELM_BENCH": "ON", "QUELM_TOOLS": "ON", "QUELM_MAN": "ON"}
        editor_only = ["-C", os.path.join(SOURCE, "scripts", "editor-only.cmake")]
        with tempfile.TemporaryDirectory(prefix="quelm-full-") as folder:
            # scripts/build first, then the start command's configuration of the same folder.
            build = os.path.join(folder, "a")
            self.configure(build)
            self.configure(build, *editor_only)
            self.assertEqual({k: cache_value(build, k) for k in full}, full)
            # The start command first, then scripts/build (its ninja stood in for: what is
            # tested is the configuration it makes).
            build = os.path.join(folder, "b")
            self.configure(build, *editor_only)
            self.assertEqual(cache_value(build, "QUELM_TESTS"), "OFF")
            stub = os.path.join(folder, "bin")
            os.mkdir(stub)
            with open(os.path.join(stub, "ninja"), "w") as f:
                f.write("#!/bin/sh\nexit 0\n")
            os.chmod(os.path.join(stub, "ninja"), 0o755)
            result = run([os.path.join(SOURCE, "scripts", "build")],
                         env=dict(os.environ, BUILD_DIR=build,
                                  PATH=stub + os.pathsep + os.environ["PATH"]))
            self.assertEqual(result.returncode, 0, result.stderr)
            self.assertEqual({k: cache_value(build, k) for k in full}, full)


def make_package(build, into):
    """The Debian package of a build folder, made by cpack into `into`; its path."""
    result = run(["cpack", "-G", "DEB", "-B", into], cwd=build, timeout=600)
    assert result.returncode == 0, result.stdout + result.stderr
    return glob.glob(os.path.join(into, "quelm_*.deb"))[0]


class DebianPackage(unittest.TestCase):
    def test_lintian_finds_nothing(self):
        with tempfile.TemporaryDirectory(prefix="quelm-lintian-") as folder:
            deb = make_package(BUILD, folder)
            # No error and no warning (an override in the package, with its reason, would hold).
            result = run(["lintian", "--fail-on", "error,warning", deb], timeout=600)
            hints = [l for l in result.stdout.split("\n") if re.match(r"^[EW]: ", l)]
            self.assertEqual(hints, [], result.stdout + result.stderr)
            self.assertEqual(result.returncode, 0, result.stdout + result.stderr)

    def test_two_builds_of_one_commit_give_the_same_package(self):
        # The build under test found the commit's time itself; a second build of the two programs
        # alone, in another folder and with SOURCE_DATE_EPOCH set from the last commit, must give
        # the same package. It takes the first one's compiler and flags: what is built besides the
        # programs (tests, benchmarks, tools) must not change what is packaged.
        jobs = os.environ.get("CMAKE_BUILD_PARALLEL_LEVEL", "4")
        commit_time = run(["git", "-C", SOURCE, "log", "-1", "--format=%ct"]).stdout.strip()
        if not commit_time:
            self.skipTest("not a git checkout: the build took its date from when it was configured")
        build_type = cache_value(BUILD, "CMAKE_BUILD_TYPE")
        same_as_build = ["CMAKE_BUILD_TYPE", "CMAKE_CXX_COMPILER", "CMAKE_CXX_FLAGS",
                         "CMAKE_CXX_FLAGS_" + build_type.upper(), "CMAKE_EXE_LINKER_FLAGS",
                         "CMAKE_SHARED_LINKER_FLAGS", "CMAKE_MODULE_LINKER_FLAGS",
                         "CMAKE_INSTALL_PREFIX", "QUELM_DESKTOP", "QUELM_MAN", "QUELM_SERVICE",
                         "QUELM_MAINTAINER"]
        with tempfile.TemporaryDirectory(prefix="quelm-reproducible-") as folder:
            build = os.path.join(folder, "build")
            env = dict(os.environ, SOURCE_DATE_EPOCH=commit_time)
            settings = ["-D%s=%s" % (name, cache_value(BUILD, name)) for name in same_as_build]
            configured = run(["cmake", "-S", SOURCE, "-B", build, "-G", "Ninja", *settings, "-C",
                              os.path.join(SOURCE, "scripts", "editor-only.cmake")], env=env)
            self.assertEqual(configured.returncode, 0, configured.stderr)
            built = run(["ninja", "-C", build, "-j", jobs], env=env, timeout=1200)
            self.assertEqual(built.returncode, 0, built.stdout[-3000:])
            packages = [make_package(BUILD, os.path.join(folder, "package-of-the-build")),
                        make_package(build, os.path.join(folder, "package-of-the-programs"))]
            with open(packages[0], "rb") as a, open(packages[1], "rb") as b:
                same = a.read() == b.read()
            if not same:
                diff = run(["cmp", *packages]).stdout
                self.fail("the two packages differ: " + diff)

if __name__ == "__main__":
    if BUILD is None:
        print(__doc__, file=sys.stderr)
        sys.exit(2)
    unittest.main(argv=sys.argv[:1] + sys.argv[3:], verbosity=2)

"""The installed Python module pix against the installed programs.

Run with Debian's interpreter, the module's folder in PYTHONPATH and
PIX_PREFIX naming the prefix whose bin/ holds the programs:
    PIX_PREFIX=... PYTHONPATH=... /usr/bin/python3 test_pix.py
"""
import os
import subprocess
import threading
import unittest

import pix

PREFIX = os.environ["PIX_PREFIX"]
ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")
with open(os.path.join(ROOT, "examples", "cottage.pix"), "rb") as f:
    COTTAGE = f.read()


def program(name, args, data):
    """The program's standard output and status for the input."""
    run = subprocess.run([os.path.join(PREFIX, "bin", name)] + args, input=data,
                         stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    return run.stdout, run.returncode


class Programs(unittest.TestCase):
    def test_the_module_is_the_installed_one(self):
        self.assertTrue(pix.__file__.startswith(PREFIX), pix.__file__)

    def test_assemble_list_and_render_as_the_programs(self):
        code, status = program("pixasm", ["-Bit8"], COTTAGE)
        self.assertEqual(status, 0)
        self.assertEqual(pix.assemble(COTTAGE, "-Bit8"), code)
        self.assertEqual(pix.assemble(COTTAGE.decode("ascii")), program("pixasm", [], COTTAGE)[0])
        for switches in ([], ["-r"]):
            listing, _ = program("pixdis", switches + ["-"], code)
            self.assertEqual(pix.listing(code, " ".join(switches)), listing.decode("shift_jis"))
        for kwargs, args in (({}, []),
                             ({"width": 320, "format": "svg", "animate": True}, ["-w", "320", "-f", "svg", "-a"]),
                             ({"width": 320, "terminal": "prodigy"}, ["-w", "320", "-t", "prodigy"])):
            picture, _ = program("pixrender", ["-o", "-"] + args + ["-"], code)
            self.assertEqual(pix.render(code, **kwargs), picture)
            self.assertEqual(pix.render(bytearray(code), **kwargs), picture)

    def test_str_sources_are_shift_jis_to_the_assembler(self):
        # 日 is JIS X 0208 row 0x46 cell 0x7C, 本 0x4B 0x5C; ｱ is katakana 0xB1.
        text = 'type "日本 ｱ"\n'
        sjis = text.encode("shift_jis")
        self.assertEqual(sjis, b'type "\x93\xfa\x96{ \xb1"\n')
        code = pix.assemble(text)
        self.assertEqual(code, pix.assemble(sjis))
        self.assertEqual(code, program("pixasm", [], sjis)[0])
        self.assertEqual(code, program("pixasm", ["-Utf8"], text.encode("utf-8"))[0])
        self.assertIn(b"\x46\x7c\x4b\x5c", code)
        # The listing comes back as str, kanji included, and assembles to the code again.
        listing = pix.listing(code, "-r")
        self.assertIn("日本", listing)
        self.assertEqual(pix.assemble(listing, "-Ignorecase"), code)


class Errors(unittest.TestCase):
    def assertFails(self, call, status, message):
        with self.assertRaises(pix.Error) as caught:
            call()
        self.assertEqual(caught.exception.status, status)
        self.assertIn(message, caught.exception.messages)
        self.assertIn(message, str(caught.exception))

    def test_failing_calls_raise_pix_error(self):
        code = pix.assemble(COTTAGE)
        _, status = program("pixasm", [], b"nosuch 1 2\n")
        self.assertNotEqual(status, 0)
        self.assertFails(lambda: pix.assemble("nosuch 1 2\n"), status, "nosuch")
        self.assertFails(lambda: pix.assemble('type "\U0001F600"\n'), 2, "U+1F600 has no Shift-JIS code")
        self.assertFails(lambda: pix.listing(code, "-s3"), 1, "-S option number error [3]")
        self.assertFails(lambda: pix.render(code, width=15), 1, "not '15'")
        self.assertFails(lambda: pix.render(code, format="gif"), 1, "unknown format 'gif'")
        self.assertFails(lambda: pix.assemble(COTTAGE, "-Outfile x.nap"), 1, "'-Outfile' refused")
        self.assertFails(lambda: pix.listing(code, "-o x.lst"), 1, "'-o' refused")
        with self.assertRaises(ValueError):
            pix.render(code, format="png -d .")
        with self.assertRaises(TypeError):
            pix.listing("not bytes")
        self.assertTrue(issubclass(pix.Error, Exception))


class Threads(unittest.TestCase):
    def test_two_threads_render_at_once(self):
        code = pix.assemble(COTTAGE)
        wanted = [pix.render(code, width=512), pix.render(code, width=512, format="svg")]
        start = threading.Barrier(2)
        got = [[], []]

        def draw(k):
            start.wait()
            for _ in range(3):
                got[k].append(pix.render(code, width=512, format=["png", "svg"][k]))

        threads = [threading.Thread(target=draw, args=(k,)) for k in range(2)]
        for t in threads:
            t.start()
        for t in threads:
            t.join()
        for k in range(2):
            self.assertEqual(got[k], [wanted[k]] * 3)


if __name__ == "__main__":
    unittest.main()

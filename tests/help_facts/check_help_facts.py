#!/usr/bin/env python3
"""The facts that the help texts repeat from the code and from the README.

The thread rule's numbers are constants of the whole-array layer, and the
README, the MATLAB help of cosfwd_blocks/cosinv_blocks and the Python
docstrings say them in words; the accuracy paragraph stands in the README and in
cosfwd_reals' help. Each text must say what its source says: a figure
changed in one place only fails here, naming both.
  check_help_facts.py SOURCE_DIR
"""
import re
import sys
from pathlib import Path

root = Path(sys.argv[1])
failures = []


def read(path):
    return (root / path).read_text(encoding="utf-8")


def constant(path, name):
    found = re.search(r"\b%s\s*=\s*(\d+)\s*;" % name, read(path))
    if not found:
        sys.exit(f"FAILED: no constant {name} in {path}")
    return int(found.group(1))


def prose(text):
    """Text with comment markers, string quotes and line breaks folded away."""
    return re.sub(r"\s+", " ", text).strip()


def help_prose(path):
    return prose(re.sub(r"(?m)^%!?", "", read(path)))


def docstring_prose(path):
    literals = re.findall(r'"((?:[^"\\\n]|\\.)*)"', read(path))
    return prose("".join(literals).replace("\\n", " "))


def expect(where, text, phrase):
    if phrase not in text:
        failures.append(f"{where} does not say {phrase!r}")


# The thread rule: threadsFor in tiling/worker_pool.cpp, maxThreads in
# tiling/block_array.hpp. With a count given, two threads' worth of tiles is
# the least that runs on more than one.
per_thread = constant("tiling/worker_pool.cpp", "minTilesPerThread")
for_default = constant("tiling/worker_pool.cpp", "minTilesForDefaultThreads")
most = constant("tiling/block_array.hpp", "maxThreads")
blocks_help = help_prose("gateways/help/cos_blocks.m.in")
docstrings = docstring_prose("python/src/docstrings.hpp")
for where, text, phrases in [
    ("gateways/help/cos_blocks.m.in", blocks_help,
     [f"from 0 to {most} ", f"fewer than {for_default:,} tiles", f"fewer than {2 * per_thread:,} tiles",
      f"give each {per_thread:,} tiles", f"a whole number from 0 to {most}"]),
    ("README.md", prose(read("README.md")),
     [f"fewer than {for_default:,} tiles", f"fewer than {2 * per_thread:,} tiles",
      f"give each {per_thread:,} tiles"]),
    ("python/src/docstrings.hpp", docstrings,
     [f"fewer than {for_default:,} tiles", f"fewer than {2 * per_thread:,};",
      f"give each {per_thread:,} tiles", f"outside 0..{most};"]),
]:
    for phrase in phrases:
        expect(where, text, phrase)

# The accuracy paragraph: the README's "Accuracy" item, from "Those 64
# doubles" to the end of its sentence on Octave's own product, is the
# forward help of cosfwd_reals in the help's ASCII.
readme = read("README.md")
item = re.search(r"\*\*Accuracy\.\*\*(.*?)(?=\n- \*\*|\n\n)", readme, re.S)
if not item:
    sys.exit("FAILED: no **Accuracy.** item in README.md")
ascii_of = {"·": "*", "ᵀ": "'", "⁶": "^6", "`": ""}
readme_text = prose(item.group(1))
for glyph, ascii_form in ascii_of.items():
    readme_text = readme_text.replace(glyph, ascii_form)
reals_help = help_prose("gateways/help/cos_reals.m.in")


def fixed_set_paragraph(text, where):
    found = re.search(r"Those 64 doubles are a fixed set, the definition.*?C'\*X\*C\)\.", text)
    if not found:
        failures.append(f"{where}: no paragraph from 'Those 64 doubles are a fixed set, the definition' to \"C'*X*C).\"")
        return None
    return found.group(0)


from_readme = fixed_set_paragraph(readme_text, "README.md")
from_help = fixed_set_paragraph(reals_help, "gateways/help/cos_reals.m.in")
if from_readme and from_help and from_readme != from_help:
    failures.append(f"the accuracy paragraph differs:\n  README.md:   {from_readme}\n  cos_reals.m.in: {from_help}")

for failure in failures:
    print("FAILED:", failure)
sys.exit(1 if failures else 0)

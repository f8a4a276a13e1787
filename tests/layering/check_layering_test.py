#!/usr/bin/env python3
"""The layering check (scripts/check-layering) catches faults planted in a
small tree of our own, lets the allowed includes through, follows the table
of cmake/layers.txt, and passes the real tree; the build's check of each
library's links against the same table fails on a link against it.

The check runs in this process, once per case, on a tree written anew for
the case: a process per case (and a shell tool per file) made the test the
slowest of the suite on a busy machine.

Usage: check_layering_test.py <repository root>
"""

import contextlib
import io
import os
import re
import shutil
import subprocess
import sys
import tempfile
import types

ROOT = os.path.abspath(sys.argv[1])
CHECK = os.path.join(ROOT, "scripts", "check-layering")


def load_check():
    module = types.ModuleType("check_layering")
    module.__file__ = CHECK
    sys.modules["check_layering"] = module
    with open(CHECK, encoding="utf-8") as source:
        exec(compile(source.read(), CHECK, "exec"), module.__dict__)
    return module


check = load_check()
fake = tempfile.mkdtemp()
failures = []

# A tree with one file per layer, each including only what it may, and the
# real table of layers.
TREE = {
    "platform/ui/View.h": "",
    "platform/ui/Image.h": "",
    "platform/foundation/Values.h": '#include "platform/ui/View.h"\n',
    "imkit/Kit.h": '#include "platform/foundation/Values.h"\n',
    "voice/Clip.h": '#include "platform/foundation/Values.h"\n',
    "app/base/globinfo.h": '#include "platform/ui/Image.h"\n#include <QImage>\n',
    "services/Client.cpp": '#include "Client.h"\n#include "app/base/globinfo.h"\n',
    "services/Client.h": "",
    "app/screens/Base.h": '#include "services/Client.h"\n#include "platform/ui/View.h"\n',
    "im/Talk.h": '#include "app/screens/Base.h"\n#include "imkit/Kit.h"\n#include "voice/Clip.h"\n',
    "emoji/Rich.h": '#include "app/screens/Base.h"\n',
    "chat/Chat.h": '#include "im/Talk.h"\n#include "emoji/Rich.h"\n',
    "feed/Feed.h": '#include "chat/Chat.h"\n#include "im/Talk.h"\n',
    "news/News.h": "",
    "app/shell/Tabs.h": '#include "feed/Feed.h"\n#include "news/News.h"\n',
    "app/main.cpp": '#include "app/shell/Tabs.h"\n',
    "tests/support/AppTest.h": '#include "platform/ui/View.h"\n',
    "tests/kitsupport/KitTest.h": '#include "imkit/Kit.h"\n#include "tests/support/AppTest.h"\n',
    "tests/appsupport/SignIn.h": '#include "app/screens/Base.h"\n#include "tests/support/AppTest.h"\n',
    "tests/services/ClientTest.cpp": '#include "services/Client.h"\n#include "tests/support/AppTest.h"\n',
    "tests/services/Helper.h": "",
    "tests/im/TalkTest.cpp":
        '#include "tests/im/Helper.h"\n#include "tests/appsupport/SignIn.h"\n#include "app/shell/Tabs.h"\n',
    "tests/im/Helper.h": "",
    "tests/fuzz/fuzz_client.cpp": '#include "services/Client.h"\n#include "tests/kitsupport/KitTest.h"\n',
    "bench/stores/Bench.cpp": '#include "services/Client.h"\n#include "tests/support/AppTest.h"\n',
    "tools/gen/gen.cpp": "#include <cstdio>\n",
}


# Files a case added or changed, put back before the next case (cheaper
# than a new tree: making and removing folders is slow on some file systems).
touched = set()


def write(path, text, mode="w"):
    full = os.path.join(fake, path)
    os.makedirs(os.path.dirname(full), exist_ok=True)
    with open(full, mode, encoding="utf-8") as file:
        file.write(text)
    touched.add(path)


def make_tree():
    """The tree as the table above gives it, with the real table of layers."""
    if not touched:
        os.makedirs(os.path.join(fake, "cmake"), exist_ok=True)
        touched.update(TREE)
        touched.add("cmake/layers.txt")
    for path in list(touched):
        if path in TREE:
            write(path, TREE[path])
        elif path != "cmake/layers.txt":
            os.remove(os.path.join(fake, path))
    touched.clear()
    shutil.copy(os.path.join(ROOT, "cmake", "layers.txt"), os.path.join(fake, "cmake", "layers.txt"))


def run_check(*arguments):
    """The check's exit status and everything it printed."""
    output = io.StringIO()
    with contextlib.redirect_stdout(output), contextlib.redirect_stderr(output):
        status = check.main(["--root", fake, *arguments])
    return status, output.getvalue()


def fail(message, output):
    failures.append(f"FAIL: {message}\n{output}")


def expect(want, path, line, message=""):
    """The file (made when missing) gets the line; the check passes, or fails
    naming the file and the message."""
    make_tree()
    write(path, line + "\n", mode="a")
    status, output = run_check()
    if want == "pass" and status != 0:
        fail(f"{path} with '{line}' should pass:", output)
    elif want == "fail" and (status == 0 or f"{path}:" not in output or message not in output):
        fail(f"{path} with '{line}' should fail with '{message}':", output)


# The tree as made passes.
expect("pass", "services/Client.cpp", "")

# Includes against the order of the layers.
expect("fail", "platform/ui/View.h", '#include "services/Client.h"', "platform/ may not include from services/")
expect("fail", "imkit/Kit.h", '#include "app/base/globinfo.h"', "imkit/ may not include from app/base/")
expect("fail", "imkit/Kit.h", '#include "voice/Clip.h"', "imkit/ may not use voice/")
expect("fail", "app/base/globinfo.h", '#include "services/Client.h"', "app/base/ may not include from services/")
expect("fail", "services/Client.cpp", '#include "app/screens/Base.h"', "services/ may not include from app/screens/")
expect("fail", "app/screens/Base.h", '#include "im/Talk.h"', "app/screens/ may not include from im/")
expect("fail", "im/Talk.h", '#include "chat/Chat.h"', "im/ may not use chat/")
expect("fail", "news/News.h", '#include "feed/Feed.h"', "news/ may not use feed/")
expect("fail", "chat/Chat.h", '#include "app/shell/Tabs.h"', "chat/ may not include from app/shell/")
expect("fail", "emoji/Rich.h", '#include "chat/Chat.h"', "emoji/ may not include from chat/")
expect("pass", "chat/Chat.h", '#include "im/Talk.h"')
expect("pass", "im/Talk.h", '#include "emoji/Rich.h"')
expect("pass", "feed/Feed.h", '#include "platform/ui/View.h"')
expect("pass", "app/main.cpp", '#include "chat/Chat.h"')

# Paths: plain, from the root, normalised before they are judged.
expect("fail", "services/Client.cpp", '#include "globinfo.h"', "a bare name is only for a header in the same folder")
expect("fail", "services/Client.cpp", '#include "../app/base/globinfo.h"', "a path outside the repository")
expect("fail", "services/Client.cpp", '#include "services/../chat/Chat.h"', "services/ may not include from chat/")
expect("fail", "services/Client.cpp", '#include "services/../chat/Chat.h"', "not a plain path")
expect("fail", "im/Talk.h", '#include "app/screens/../shell/Tabs.h"', "im/ may not include from app/shell/")
expect("fail", "im/Talk.h", '#include "./emoji/Rich.h"', "not a plain path")
expect("fail", "services/Client.cpp", "#include <app/screens/Base.h>", "services/ may not include from app/screens/")

# No widget below the screens.
expect("fail", "app/base/globinfo.h", '#include "platform/ui/View.h"', "app/base/ holds no widget")
expect("fail", "services/Client.h", "#include <QWidget>", "services/ holds no widget")

# A source in a folder the check does not know.
expect("fail", "extras/Thing.cpp", "", "extras/ is not a folder of cmake/layers.txt")
expect("fail", "app/helpers/Glue.cpp", "", "app/helpers/ is not a library folder")
expect("fail", "tests/whatever/SomeTest.cpp", "", "tests/whatever/ tests no library")
expect("fail", "tests/Loose.cpp", "", "a source directly in tests/")
expect("fail", "bench/Loose.cpp", "", "a source directly in bench/")
expect("pass", "platform/ui/newpart/Widget.h", '#include "platform/foundation/Values.h"')
expect("pass", "app/Other.cpp", '#include "app/shell/Tabs.h"')

# Tests, benchmarks and tools.
expect("fail", "tests/services/ClientTest.cpp", '#include "tests/im/Helper.h"',
       "of another test, benchmark or tool folder")
expect("fail", "tests/services/ClientTest.cpp", '#include "tests/app_shell/Other.h"',
       "not a path from the repository root")
expect("pass", "tests/services/ClientTest.cpp", '#include "tests/services/Helper.h"')
expect("pass", "tests/services/ClientTest.cpp", '#include "tests/kitsupport/KitTest.h"')
expect("fail", "tests/services/ClientTest.cpp", '#include "tests/appsupport/SignIn.h"',
       "tests/services/ stands below tests/appsupport/")
expect("fail", "tests/support/AppTest.h", '#include "services/Client.h"',
       "tests/support/ stands on platform/ and below only")
expect("fail", "tests/support/AppTest.h", '#include "tests/kitsupport/KitTest.h"',
       "tests/support/ stands below tests/kitsupport/")
expect("fail", "tests/kitsupport/KitTest.h", '#include "app/base/globinfo.h"',
       "tests/kitsupport/ stands on imkit/ and below only")
expect("fail", "tests/appsupport/SignIn.h", '#include "im/Talk.h"',
       "tests/appsupport/ stands on app/screens/ and below only")
expect("pass", "tests/fuzz/fuzz_client.cpp", '#include "app/shell/Tabs.h"')
expect("fail", "tests/fuzz/fuzz_client.cpp", '#include "tests/im/Helper.h"',
       "of another test, benchmark or tool folder")
expect("pass", "bench/stores/Bench.cpp", '#include "tests/appsupport/SignIn.h"')
expect("fail", "services/Client.cpp", '#include "tests/support/AppTest.h"',
       "services/ is a library and includes no file of tests/")
expect("fail", "tools/gen/gen.cpp", '#include "app/base/globinfo.h"', "a program under tools/ is built on its own")


def edit_table(pattern, replacement):
    touched.add("cmake/layers.txt")
    path = os.path.join(fake, "cmake", "layers.txt")
    with open(path, encoding="utf-8") as table:
        text = table.read()
    with open(path, "w", encoding="utf-8") as table:
        table.write(re.sub(pattern, replacement, text, flags=re.MULTILINE))


# The ranks and needs come from the table: a new need lets the include
# through, a folder moved up the table turns an include into a fault.
make_tree()
write("im/Talk.h", '#include "chat/Chat.h"\n', mode="a")
edit_table(r"^(im .*) familyschool news$", r"\1 familyschool news chat")
status, output = run_check()
if status != 0:
    fail("a need added to the table is not followed:", output)
make_tree()
edit_table(r"^emoji( *)emoji( *)5", r"emoji\1emoji\2 7")
status, output = run_check()
if "chat/ may not include from emoji/" not in output:
    fail("a rank changed in the table is not followed:", output)

# Files named on the command line are the only ones checked.
make_tree()
write("im/Talk.h", '#include "chat/Chat.h"\n', mode="a")
here = os.getcwd()
os.chdir(fake)
try:
    status, output = run_check("services/Client.cpp")
finally:
    os.chdir(here)
if status != 0:
    fail("a file list checks other files", output)

# The build checks each library's links against the same table.
make_tree()
write("links.cmake", f"""cmake_minimum_required(VERSION 3.25)
include("{ROOT}/cmake/VariZidu.cmake")
vz_read_layers(folders)
vz_check_deps(${{library}} ${{deps}})
""")


def links(library, deps):
    run = subprocess.run(["cmake", f"-DPROJECT_SOURCE_DIR={fake}", f"-Dlibrary={library}", f"-Ddeps={deps}",
                          "-P", os.path.join(fake, "links.cmake")], capture_output=True, text=True)
    return run.returncode, run.stdout + run.stderr


status, output = links("chat", "app_screens;emoji;im;familyschool;news;voice")
if status != 0:
    fail("allowed links fail the build:", output)
status, output = links("albums", "familyschool;Qt6::Widgets;voice")
if status != 0:
    fail("a link along the closed needs fails the build:", output)
for library, dep in (("im", "chat"), ("services", "app_screens"), ("emoji", "familyschool")):
    status, output = links(library, dep)
    if status == 0 or f"{library} (rank" not in output:
        fail(f"{library} linking {dep} passes the build:", output)

# The real tree passes.
output = io.StringIO()
with contextlib.redirect_stdout(output), contextlib.redirect_stderr(output):
    status = check.main(["--root", ROOT])
if status != 0:
    fail("the repository has faults against the layer order", output.getvalue())

shutil.rmtree(fake, ignore_errors=True)
for failure in failures:
    print(failure)
if not failures:
    print("check-layering: all cases as expected")
sys.exit(1 if failures else 0)

#!/usr/bin/env python3
"""The programs check (scripts/check-programs) passes the real tree, and in
a small tree of our own finds each program started the ways the tests, the
scripts and the local service start them, failing on one whose package
scripts/deps does not install, one that the table lacks and a table row
nothing starts.

Usage: check_programs_test.py <repository root>
"""

import atexit
import os
import shutil
import sys
import tempfile
import types

ROOT = os.path.abspath(sys.argv[1])
CHECK = os.path.join(ROOT, "scripts", "check-programs")


def load_check():
    module = types.ModuleType("check_programs")
    module.__file__ = CHECK
    with open(CHECK, encoding="utf-8") as source:
        exec(compile(source.read(), CHECK, "exec"), module.__dict__)
    return module


check = load_check()
failures = []


def write(root, path, text):
    full = os.path.join(root, path)
    os.makedirs(os.path.dirname(full), exist_ok=True)
    with open(full, "w", encoding="utf-8") as out:
        out.write(text)


def tree(files):
    root = tempfile.mkdtemp()
    atexit.register(shutil.rmtree, root, True)
    for path, text in files.items():
        write(root, path, text)
    return root


def expect(name, faults, wanted):
    """Each text of `wanted` starts one fault, and no other fault."""
    unmatched = list(faults)
    for text in wanted:
        found = [f for f in unmatched if f.startswith(text)]
        if not found:
            failures.append(f"{name}: no fault starting {text!r} in {faults}")
        else:
            unmatched.remove(found[0])
    if unmatched:
        failures.append(f"{name}: unexpected faults {unmatched}")


# The real tree: every program started is in the table and installed.
expect("the real tree", check.check(ROOT), [])

# One way of starting a program in each language; the table's other rows
# are started by a script of their own so that only the planted faults show.
DEPS = "#!/usr/bin/env bash\npackages=(\n  %s\n)\necho done\n"
ALL_PACKAGES = " ".join(sorted({p for p in check.PROGRAMS.values() if p}))
base_files = {
    "scripts/others": "#!/usr/bin/env bash\n" + "\n".join(
        f"command -v {p} >/dev/null" for p in check.PROGRAMS if p not in ("xprop", "curl", "mosquitto", "git")),
    "tests/support/XDesktop.cpp": 'const ToolRun xprop = runTool(QStringLiteral("xprop"),\n    {"-root"});\n'
                                  'runTool("PeerTest.Own", {});\n',
    "tools/standin/broker.py": 'program = shutil.which("mosquitto")\n',
    "scripts/check-format": "#!/usr/bin/env bash\n# git is asked here\n"
                            "mapfile -t files < <(git ls-files | grep -E \"$pattern\")\n",
    "bench/netdisk/NetDiskBench.cpp": 'startChild(\n    QStringLiteral("curl"), arguments);\n',
}

expect("every package listed", check.check(tree(dict(base_files, **{"scripts/deps": DEPS % ALL_PACKAGES}))), [])

without = " ".join(sorted({p for p in check.PROGRAMS.values() if p} - {"x11-utils", "curl"}))
expect("xprop and curl not installed", check.check(tree(dict(base_files, **{"scripts/deps": DEPS % without}))),
       ["xprop (started by tests/support/XDesktop.cpp) comes from x11-utils",
        "curl (started by bench/netdisk/NetDiskBench.cpp) comes from curl"])

planted = dict(base_files, **{
    "scripts/deps": DEPS % ALL_PACKAGES,
    "scripts/newtool": "#!/bin/sh\nset -e\nout=$(vz-unknown-tool --version | cut -d' ' -f1)\n"
                       "helper() { echo \"$1\"; }\nhelper 'not a command; vz-quoted'\n"
                       "case $1 in\n  run) VAR=1 \"$root/build/app\" ;;\nesac\n",
    "tests/x/ProbeTest.cpp": 'runTool("vz-other-tool", {});\n',
    "tests/standin/helper.py": 'subprocess.run(["vz-python-tool", "-x"])\n',
})
expect("programs outside the table", check.check(tree(planted)),
       ["vz-unknown-tool (started by scripts/newtool)", "vz-other-tool (started by tests/x/ProbeTest.cpp)",
        "vz-python-tool (started by tests/standin/helper.py)"])

# Every way the tree starts a program, or may: each plants a program of its
# own, which the check must find (and the wrapper before it, where the table
# lacks that).
WAYS_SHELL = """#!/usr/bin/env bash
set -euo pipefail
nice -n 19 vz-way-nice --x
timeout -k 5 30 vz-way-timeout
env -u HOME A=1 vz-way-env
find . -name '*.txt' -print0 | xargs -0 -n 1 vz-way-xargs
sh -c 'vz-way-shell-string --x | cut -f1'
taskset -c 0 vz-way-taskset
find . -type f -exec vz-way-find-exec {} +
"""
WAYS_PYTHON = """import asyncio, os, subprocess
os.system("vz-way-os-system --x")
subprocess.run("vz-way-shell-true -x", shell=True, check=True)
for program, argument in (("vz-way-python-table", "-x"), ("cat", "-")):
    subprocess.run([program, argument])
subprocess.run(["env", "A=1", "vz-way-python-env"])
command = ["vz-way-python-variable", "-x"]
subprocess.Popen(command)
asyncio.create_subprocess_exec("vz-way-asyncio", "-x")
"""
WAYS_CPP = """
void ways()
{
    QProcess::execute(QStringLiteral("vz-way-qprocess-execute"), {});
    std::system("vz-way-std-system --x >/dev/null");
    struct Case {
        const char* name;
        QString program;
        QStringList arguments;
    };
    const QList<Case> cases{
        {"one", "vz-way-cpp-table", {}},
        {"two", "cat", {"-"}},
    };
    for (const Case& c : cases)
        runTool(c.program, c.arguments);
    runTool("env", {"-u", "HOME", "vz-way-cpp-wrapped"});
    QProcess process;
    process.setProgram(QStringLiteral("vz-way-set-program"));
    FILE* pipe = popen("vz-way-popen -x", "r");
    execlp("vz-way-execlp", "vz-way-execlp", nullptr);
    std::vector<QByteArray> argv{QByteArray("/usr/bin/vz-way-system-path"), QByteArray("-x")};
    db.execute("COMMIT");
}
"""
WAYS_CMAKE = """add_executable(own_tests OwnTest.cpp)
add_test(NAME Own COMMAND own_tests)
add_test(NAME Ways COMMAND vz-way-add-test --x)
add_custom_command(OUTPUT x.txt COMMAND ${CMAKE_COMMAND} -E env A=1 vz-way-custom-command)
execute_process(COMMAND vz-way-execute-process OUTPUT_VARIABLE out)
"""
ways = dict(base_files, **{"scripts/deps": DEPS % ALL_PACKAGES, "scripts/ways": WAYS_SHELL,
                           "tools/ways.py": WAYS_PYTHON, "tests/x/WaysTest.cpp": WAYS_CPP,
                           "tests/x/CMakeLists.txt": WAYS_CMAKE})
expect("every way of starting a program", check.check(tree(ways)),
       [f"{program} (started by {path})" for path, programs in {
           "scripts/ways": ["nice", "timeout", "vz-way-nice", "vz-way-timeout", "vz-way-env", "vz-way-xargs",
                            "vz-way-shell-string", "taskset", "vz-way-taskset", "find", "vz-way-find-exec"],
           "tools/ways.py": ["vz-way-os-system", "vz-way-shell-true", "vz-way-python-table", "vz-way-python-env",
                             "vz-way-python-variable", "vz-way-asyncio"],
           "tests/x/WaysTest.cpp": ["vz-way-qprocess-execute", "vz-way-std-system", "vz-way-cpp-table",
                                    "vz-way-cpp-wrapped", "vz-way-set-program", "vz-way-popen", "vz-way-execlp",
                                    "vz-way-system-path"],
           "tests/x/CMakeLists.txt": ["vz-way-add-test", "vz-way-custom-command", "vz-way-execute-process"],
       }.items() for program in programs])

gone = dict(base_files, **{"scripts/deps": DEPS % ALL_PACKAGES})
del gone["bench/netdisk/NetDiskBench.cpp"]
expect("a row nothing starts", check.check(tree(gone)), ["curl is in scripts/check-programs' table but nothing starts it"])

for failure in failures:
    print(failure)
sys.exit(1 if failures else 0)

#!/usr/bin/env python3
# Checks that scripts/run installs, before it calls a program, the Debian package of every program it calls
# that a fresh Debian system lacks (packages neither essential nor required), counting the build's packages
# from the line that runs scripts/build. Prints each fault, then the programs it checked.
# Usage: run_packages.py TOP
import re, shutil, subprocess, sys
top = sys.argv[1]
lines = open(top + "/scripts/run", encoding="utf-8").read().split("\n")
def array(name):
    out = subprocess.run(["bash", "-c", 'source "$1"; eval "echo \\${$2[@]}"', "-", top + "/scripts/lib/common.sh", name],
                         capture_output=True, text=True, check=True).stdout
    return out.split()
# What the script has installed by each line: the build's packages once scripts/build ran, and every need_packages.
installed_at = []
installed = set()
for line in lines:
    if re.search(r'scripts/build"?\s*$', line.strip()):
        installed |= set(array("BUILD_PACKAGES"))
    m = re.match(r'\s*need_packages\s+(.*)', line)
    if m:
        for word in m.group(1).split():
            a = re.fullmatch(r'"?\$\{(\w+)\[@\]\}"?', word)
            installed |= set(array(a.group(1))) if a else {word}
    installed_at.append(set(installed))
command = re.compile(r'(?:^|[|;&(]|\$\(|\bthen\b|\bdo\b|\belse\b)\s*([a-z][\w.+-]*)')
builtins = set(subprocess.run(["bash", "-c", "compgen -bk"], capture_output=True, text=True).stdout.split())
functions = {m.group(1) for m in re.finditer(r'^\s*([\w-]+)\(\)\s*\{', "\n".join(lines), re.M)}
packages = {}
def package(program):
    if program not in packages:
        packages[program] = find_package(program)
    return packages[program]
def find_package(program):
    path = shutil.which(program, path="/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin")
    if not path:
        return None
    for candidate in (path, subprocess.run(["realpath", path], capture_output=True, text=True).stdout.strip()):
        out = subprocess.run(["dpkg", "-S", candidate], capture_output=True, text=True)
        if out.returncode == 0:
            return out.stdout.split(":")[0]
    return None
def essential(pkg):
    out = subprocess.run(["dpkg-query", "-W", "-f=${Essential}|${Priority}", pkg], capture_output=True, text=True).stdout
    return out.startswith("yes|") or out.endswith("|required")
# Packages come with those they depend on.
depends = {}
for row in subprocess.run(["dpkg-query", "-W", "-f=${Package}\t${Depends}, ${Pre-Depends}\n"],
                          capture_output=True, text=True).stdout.splitlines():
    name, _, rest = row.partition("\t")
    depends[name] = [p.strip().split(" ")[0].split(":")[0] for p in re.split(r"[,|]", rest) if p.strip()]
def closure(packages):
    done, todo = set(), list(packages)
    while todo:
        pkg = todo.pop()
        if pkg not in done:
            done.add(pkg)
            todo.extend(depends.get(pkg, []))
    return done
installed_at = [closure(s) for s in installed_at]
seen = set()
for number, line in enumerate(lines):
    if line.lstrip().startswith("#"):
        continue
    for m in command.finditer(line):
        word = m.group(1)
        if word in builtins or word in functions or word in seen:
            continue
        pkg = package(word)
        if not pkg or essential(pkg):
            continue
        seen.add(word)
        if pkg not in installed_at[number]:
            print(f"line {number + 1}: {word} ({pkg}) is not installed before it is called")
print("checked " + " ".join(sorted(seen)))

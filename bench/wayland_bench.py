#!/usr/bin/python3
"""Launch, memory, libraries and idle processor time of the program on
Wayland, in a private headless sway. Usage: bench/wayland_bench.py
[BUILD_DIR] [RUNS]. As root, sway and the program run as `nobody`.

Launch is from spawn to the program's first commit of a surface with a buffer
attached, read from the Wayland library's own message log (WAYLAND_DEBUG),
whose printing adds a little to it."""
import glob
import os
import re
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

IDLE_SECONDS = 10
build_dir = sys.argv[1] if len(sys.argv) > 1 else "build"
runs = int(sys.argv[2]) if len(sys.argv) > 2 else 9
program = os.path.abspath(os.path.join(build_dir, "kestrum"))
as_account = ["setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "--"] \
    if os.geteuid() == 0 else []


def wayland_clock_ms():
    """The log's clock: microseconds of the real-time clock, cut to 32 bits."""
    return (int(time.time() * 1e6) % 2**32) / 1000.0


def first_picture_ms(log_path, started, deadline):
    pattern = re.compile(r"\[ *([0-9.]+)\]  -> wl_surface@\d+\.commit\(\)")
    while time.time() < deadline:
        text = open(log_path, "rb").read().decode("utf-8", "replace")
        attach = text.find("attach(wl_buffer")
        match = pattern.search(text, attach) if attach >= 0 else None
        if match:
            return (float(match.group(1)) - started) % (2**32 / 1000.0)
        time.sleep(0.01)
    return None


def processor_seconds(pid):
    fields = open(f"/proc/{pid}/stat").read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def status_value(pid, key):
    return int(re.search(rf"^{key}:\s+(\d+)", open(f"/proc/{pid}/status").read(), re.M).group(1))


def libraries(pid):
    return len({line.split()[5] for line in open(f"/proc/{pid}/maps")
                if len(line.split()) > 5 and ".so" in line.split()[5]})


def main():
    runtime = tempfile.mkdtemp(prefix="kestrum-bench-sway-")
    os.chmod(runtime, 0o700)
    config = os.path.join(runtime, "config")
    with open(config, "w") as file:
        file.write("output HEADLESS-1 resolution 1280x1024\nxwayland disable\n")
    if as_account:
        os.chown(runtime, 65534, 65534)
        os.chown(config, 65534, 65534)
    environment = {key: value for key, value in os.environ.items()
                   if key not in ("DISPLAY", "WAYLAND_DISPLAY", "SWAYSOCK")}
    environment.update(XDG_RUNTIME_DIR=runtime, HOME=runtime, WLR_BACKENDS="headless",
                       WLR_RENDERER="pixman", WLR_LIBINPUT_NO_DEVICES="1")
    sway = subprocess.Popen(as_account + ["sway", "-c", config], env=environment,
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    figures = {"launch ms": [], "VmHWM kB": [], "threads": [], "libraries mapped": [],
               "idle CPU %": []}
    try:
        deadline = time.time() + 10
        while not glob.glob(os.path.join(runtime, "wayland-[0-9]")) and time.time() < deadline:
            time.sleep(0.01)
        environment["WAYLAND_DISPLAY"] = os.path.basename(
            glob.glob(os.path.join(runtime, "wayland-[0-9]"))[0])
        for run in range(runs):
            log_path = os.path.join(tempfile.gettempdir(), f"kestrum-bench-wayland-{os.getpid()}.log")
            with open(log_path, "wb") as log:
                started = wayland_clock_ms()
                child = subprocess.Popen(as_account + [program],
                                         env=dict(environment, WAYLAND_DEBUG="client"),
                                         stdout=log, stderr=log)
            launch = first_picture_ms(log_path, started, time.time() + 10)
            # The log's own writing would be counted as idle work.
            child.kill()
            child.wait()
            child = subprocess.Popen(as_account + [program], env=environment,
                                     stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            time.sleep(1)
            before = processor_seconds(child.pid)
            time.sleep(IDLE_SECONDS)
            idle = 100 * (processor_seconds(child.pid) - before) / IDLE_SECONDS
            figures["launch ms"].append(launch)
            figures["VmHWM kB"].append(status_value(child.pid, "VmHWM"))
            figures["threads"].append(status_value(child.pid, "Threads"))
            figures["libraries mapped"].append(libraries(child.pid))
            figures["idle CPU %"].append(idle)
            child.kill()
            child.wait()
            os.unlink(log_path)
    finally:
        sway.kill()
        sway.wait()
        shutil.rmtree(runtime, ignore_errors=True)
    print(f"kestrum on Wayland (headless sway, pixman): {program}; {runs} runs, median (min-max)")
    for name, values in figures.items():
        values = [value for value in values if value is not None]
        print(f"  {name:18} {statistics.median(values):10.2f}  ({min(values):.2f}-{max(values):.2f})")


main()

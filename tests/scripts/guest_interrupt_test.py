#!/usr/bin/env python3
"""An interrupt of the test command ends the emulated computer with its step: QEMU, run by
quelmar_guest_run_qemu (scripts/guest.sh), is ended when the step's process group gets INT
(Ctrl-C), TERM or HUP (a CI's stop), or KILL, and the step goes no further. A real QEMU that
boots nothing stands in for the guest (it would sit in its firmware for ever). Also: the
status file of the guest counts only with this run's token.
"""
import os
import signal
import subprocess
import sys
import tempfile
import time

from script_checks import Checks

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
GUEST = os.path.join(ROOT, "scripts", "guest.sh")
CHECKS = Checks("guest_interrupt_test")
check = CHECKS.check


def qemu_pids(name):
    out = subprocess.run(["pgrep", "-f", f"qemu-system-x86_64 .*-name {name}"], capture_output=True, text=True)
    return [int(p) for p in out.stdout.split()]


def wait_until(condition, seconds):
    # A bound on a condition, not a pause: the check returns as soon as it holds.
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        if condition():
            return True
        time.sleep(0.1)
    return condition()


def interrupt_case(sig, scratch, to_group=True):
    """`sig` to the step's whole process group (Ctrl-C, a CI's stop), or to the step alone."""
    name = f"quelmar-interrupt-test-{os.getpid()}-{sig.name}-{'group' if to_group else 'step'}"
    log = os.path.join(scratch, f"{name}.log")
    out = os.path.join(scratch, f"{name}.out")
    # Under set -e, as the emulated step runs.
    step = (f"set -euo pipefail; source '{GUEST}'; quelmar_guest_run_qemu 600 '{log}' '{scratch}/{name}.qmp' "
            f"-display none -monitor none -serial stdio -nodefaults -no-reboot -nic none -name {name}; "
            f"echo \"the step went on after the guest (status $?)\"")
    with open(out, "w") as f:
        # Its own process group, as the test command's; signals at their defaults, as in a
        # terminal (a background job of a script would start with INT ignored).
        step_process = subprocess.Popen(["bash", "-c", step], stdout=f, stderr=subprocess.STDOUT,
                                        start_new_session=True,
                                        preexec_fn=lambda: signal.signal(signal.SIGINT, signal.SIG_DFL))
    print(f"[guest_interrupt_test] {sig.name} to the step's {'process group' if to_group else 'own process'}")
    started = wait_until(lambda: qemu_pids(name), 60)
    check(f"{sig.name}: QEMU started", bool(started))
    if to_group:
        os.killpg(step_process.pid, sig)
    else:
        os.kill(step_process.pid, sig)
    try:
        step_process.wait(timeout=30)
        step_ended = True
    except subprocess.TimeoutExpired:
        step_ended = False
    check(f"{sig.name}: the step ended within 30 s", step_ended)
    check(f"{sig.name}: no QEMU is left running", wait_until(lambda: not qemu_pids(name), 30))
    with open(out) as f:
        said = f.read()
    check(f"{sig.name}: the step went no further", "went on after the guest" not in said)
    # It ends as a step killed by that signal does, so that whatever runs it sees why.
    check(f"{sig.name}: the step died of the signal (status {step_process.returncode})",
          not step_ended or step_process.returncode == -sig)
    for pid in qemu_pids(name):
        os.kill(pid, signal.SIGKILL)
    if not step_ended:
        os.killpg(step_process.pid, signal.SIGKILL)


def status_cases(scratch):
    print("[guest_interrupt_test] a status file counts only with this run's token")
    path = os.path.join(scratch, "status")
    # what the file holds | what this run reads (None: not this run's)
    cases = [("run-1 0\n", "0"), ("run-1 3\n", "3"), ("run-2 0\n", None), ("0\n", None),
             ("run-1\n", None), ("", None), ("run-1 x\n", None)]
    for content, expect in cases:
        with open(path, "w") as f:
            f.write(content)
        r = subprocess.run(["bash", "-c", f"source '{GUEST}'; quelmar_guest_read_status '{path}' run-1"],
                           capture_output=True, text=True)
        got = r.stdout.strip() if r.returncode == 0 else None
        check(f"status {content.strip()!r} reads as {expect!r} (got {got!r})", got == expect)


def main():
    with tempfile.TemporaryDirectory() as scratch:
        status_cases(scratch)
        for sig in (signal.SIGINT, signal.SIGTERM, signal.SIGHUP, signal.SIGKILL):
            interrupt_case(sig, scratch)
        # Only the step is told (kill PID): QEMU hears nothing itself and is ended by the step.
        interrupt_case(signal.SIGTERM, scratch, to_group=False)
    return CHECKS.verdict()


if __name__ == "__main__":
    sys.exit(main())

"""What the test command's script tests share: named checks, and their verdict at the end."""


class Checks:
    def __init__(self, test_name):
        self.test_name = test_name
        self.failures = []

    def check(self, what, ok, detail=""):
        print(f"  {'ok' if ok else 'FAILED'}: {what}" + (f" ({detail})" if not ok and detail else ""))
        if not ok:
            self.failures.append(what)

    def verdict(self):
        """Prints the verdict; the exit status for it."""
        if self.failures:
            print(f"[{self.test_name}] FAILED: {len(self.failures)} check(s)")
            return 1
        print(f"[{self.test_name}] passed")
        return 0


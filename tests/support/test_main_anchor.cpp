// Keeps the test binary buildable while a layer has no suites of its own yet.

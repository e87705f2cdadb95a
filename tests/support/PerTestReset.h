#pragma once
// What every test of an executable must find as a fresh process has it, though earlier tests of the
// same run leave it otherwise as the program itself would (a finished file operation joins the
// shared undo list; a view option set stays in its store). An executable registers how to put such
// state back, once, at file scope in one of its test files:
//
//   static const PerTestReset emptyUndoList([] { ... });
//
// The test main runs every registered reset before each test, after it has put the environment back
// as it set it up (a test that changes XDG_DATA_DIRS and forgets it cannot mislead the next one) and
// removed the trash of the tests' home folder.

#include <functional>

class PerTestReset {
public:
    explicit PerTestReset(std::function<void()> reset);
    // Puts the environment back and runs the registered resets; the test main calls it.
    static void runAll();
    // Takes the environment as it is now as the one every test starts from; the test main calls it.
    static void keepEnvironment();
};

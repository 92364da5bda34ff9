// test_front_end.h -- the tests' front end of the run: answers that stand in for a user, a
// capture of the lines, and counters of the questions asked. Every test binary installs it
// before its tests run (test_main.cpp).
#pragma once

#include <cstdint>

struct TestAnswers {
    // One letter per replace question, taken in order: Y yes, A yes to all, N no, L no to all,
    // R rename (to renameTo), C cancel. Null, or used up: no.
    const char* replaceReplies;
    const char* renameTo;
    // The text typed at the password question; null (with cancelPassword clear): an empty text.
    const char* typedPassword;
    bool cancelPassword;
    // Cancel, as a click arriving while the call pumps, on the Nth call of ShowFileStatus or
    // ShowProgress; 0 never.
    int cancelAtStatus;
    int cancelAtProgress;
    // Receives every line instead of standard error when set.
    void (*lineSink)(bool isError, const char* text);
    // The error exits' finishing step calls this when set (the fuzz targets jump back to their
    // next input from it).
    void (*onFatalError)();
    // Counters: questions actually asked (remembered answers do not count) and calls.
    int replaceQuestions;
    int passwordQuestions;
    int statusCalls;
    int progressCalls;
    uint32_t lastPercent;  // what ShowProgress last put on the bar
};

extern TestAnswers gTestAnswers;

// Back to no test answers, no capture and zero counters.
void ResetTestAnswers();
// Makes the run use the test front end.
void InstallTestFrontEnd();

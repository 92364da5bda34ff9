// console_ui.h -- the console front end's test hook: answers that stand in for a user at the
// terminal, a capture of the lines, and counters of the questions asked.
#pragma once

#include <cstdint>

struct ConsoleAnswers {
    // One letter per replace question, taken in order: Y yes, A yes to all, N no, L no to all,
    // R rename (to renameTo), C cancel. Null: no test answers, ask the terminal.
    const char* replaceReplies;
    const char* renameTo;
    // The text typed at the password question; null (with cancelPassword clear): ask the
    // terminal.
    const char* typedPassword;
    bool cancelPassword;
    // Cancel, as a click arriving while the call pumps, on the Nth call of ShowFileStatus or
    // ShowProgress; 0 never.
    int cancelAtStatus;
    int cancelAtProgress;
    // Receives every line instead of standard error when set.
    void (*lineSink)(bool isError, const char* text);
    // Counters: questions actually asked (remembered answers do not count) and calls.
    int replaceQuestions;
    int passwordQuestions;
    int statusCalls;
    int progressCalls;
    uint32_t lastPercent;  // what ShowProgress last put on the bar
};

extern ConsoleAnswers gConsoleAnswers;

// Back to no test answers, no capture and zero counters.
void ResetConsoleAnswers();

// test_front_end.h -- the tests' front end of the run: answers that stand in for a user, a
// capture of the lines, and counters of the questions asked. Every test binary above the
// platform installs it before its tests run (test_main.cpp), in one of two ways: below the front
// ends the questions are answered at the engine's own interface, from the ui layer up through
// its remembered answers.
#pragma once

#include <cstddef>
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
    // The end of a stopped run (FinishStoppedRun) calls this when set.
    void (*onFatalError)();
    // FrontEnd::settledReplace of the test front end (null: every replace question is asked).
    char (*settledReplace)();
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
// Makes the run use the test front end with its questions answered at the engine's interface
// (run/ui_hooks.h), for the binaries of the layers below the front ends: each reply letter is
// the reply itself and nothing is remembered for later questions, so A counts as Y and L as N,
// and the run's records of answers for all (-y, -p, Overwrite) are not looked at.
void InstallEngineTestFrontEnd();
// Makes the run use the test front end with its questions asked through the ui layer's
// remembered answers (ui/prompt_answers.h), as the program's front ends ask them. Defined in
// test_prompts.cpp, which only the binaries of the ui layer and above link.
void InstallTestFrontEnd();

// The pieces both ways share. Each call of NextReplaceLetter and TypedPasswordAnswer counts as a
// question asked.
using TestReplaceQuestion = void (*)(char* reply, char* nameBuffer, uint64_t newSize,
                                     uint32_t newDosDateTime);
using TestPasswordQuestion = bool (*)(const char* memberName, char* buffer, int length);
void InstallTestFrontEndWith(TestReplaceQuestion askReplace, TestPasswordQuestion askPassword);
// The next letter of replaceReplies; 0 once they are used up or when there are none.
char NextReplaceLetter();
// renameTo into nameBuffer (size bytes, cut to fit); false when there is none or it is empty.
bool TestNewName(char* nameBuffer, size_t size);
// The text typed at the password question ("" for none); null when it is cancelled.
const char* TypedPasswordAnswer();

// console_ui.h -- the console front end: the engine's questions asked at the terminal (or
// answered "keep the existing file" when there is none), its lines on standard error.
#pragma once

void InstallConsoleFrontEnd();

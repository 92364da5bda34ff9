// console_ui.cpp -- the console front end of the engine's questions and lines.
